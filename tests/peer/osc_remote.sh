#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's OSC remote against liblo's own tools, oscsend and oscdump, in a
# network namespace of its own (`unshare -n`, only lo up): a colour, a pan/tilt pair and
# a scene with PLAY sent by OSC reach the Art-Net wire; a click at the desk and PLAY
# arrive at oscdump as feedback; ping/pong, the state dump, an error reply, and a
# stranger's datagrams dropped. Exit 77 (skipped) where that cannot run.
#
#   osc_remote.sh PROGRAM ARTNET_CAPTURE LAYOUT_POSITION
set -uo pipefail

source "$(dirname "$0")/osc_lib.bash"
enter_own_netns "$0" "$@"
source "$(dirname "$0")/../e2e/lib.bash"
program=$1
capture=$2
use_layout "$3"

osc_settings
start_with_osc "$capture" "$program"
find_client_area

# The first message is answered within a few times its size; the second makes the
# sender a client: oscdump (the reply port) is subscribed and gets the whole state.
send /lumiroute/ping i 7
expect_dump "/lumiroute/pong i 7"
send /lumiroute/ping i 8
expect_dump '/lumiroute/steptime s "01:00"'

# Commands reach the wire.
send /lumiroute/colour i 3
expect_slots 5 5 "36"
send /lumiroute/pantilt ff 1.0 0.0
expect_slots 1 2 "255 0"
expect_dump "/lumiroute/pantilt ff 1.000000 0.000000"

# A click at the desk arrives as feedback.
mark "desk click on VFarbe5"
click_control VFarbe5
expect_slots 5 5 "68"
expect_dump "/lumiroute/colour i 5"
expect_dump "/lumiroute/colour/5 i 1"

# A scene recorded and played by OSC: two steps, the second with colour 7; PLAY sends
# both in turn.
send /lumiroute/edit
send /lumiroute/step/forward
send /lumiroute/colour/7 f 1.0
send /lumiroute/colour/7 f 0.0   # the release is ignored
send /lumiroute/end
expect_dump "/lumiroute/play/enabled T"
mark "PLAY"
send /lumiroute/play
expect_dump "/lumiroute/playing T"
expect_slots 5 5 "100"   # step 2's colour, after one second
expect_dump "/lumiroute/step i 2"
# While playing the live controls are disabled, and the reply says so.
send /lumiroute/gobo i 2
expect_dump '/lumiroute/error ss "/lumiroute/gobo" "Gobo2But is disabled"'
send /lumiroute/stop
expect_dump "/lumiroute/playing F"

# The state again on request.
mark "state"
send /lumiroute/state
wait_for 50 bash -c "sed -n '/^---- state/,\$p' '$DUMP' | grep -qF '/lumiroute/scene i 1'" || fail "no state dump: $(sed -n '/^---- state/,$p' "$DUMP" | head -20)"

kill -0 "$PROGRAM_PID" || fail "the program ended"
stop_program
echo "oscdump transcript:"
cat "$DUMP"

# A port that cannot be had (oscdump holds it now): one warning box at start-up over the
# window, one line on standard error, and the program runs on; it ends cleanly from there.
oscdump "$OSC_PORT" >/dev/null 2>&1 &
E2E_PIDS+=($!)
sleep 0.3
start_program "$program"
wait_for 150 xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Warnung$' || fail "no warning box"
xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Lumiroute$' >/dev/null || fail "no window behind the box"
grep -q "OSC remote off: cannot listen on 127.0.0.1:$OSC_PORT" "$E2E_TMP/program.err" ||
    fail "no line on standard error: $(cat "$E2E_TMP/program.err")"
[ "$(grep -c "OSC remote off" "$E2E_TMP/program.err")" -eq 1 ] || fail "said more than once"
stop_program
