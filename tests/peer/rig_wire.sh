#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Four scanners from one set of controls, on the Art-Net wire of the real program: a rig
# file read at start (one line of it wrong, and said so) mounts slots 2..4 at their
# default addresses 9, 17, 25 inverted, swapped and with step offsets; the first frame
# already carries them, a live move reaches each through its mounting, an OSC press on a
# slot's toggle takes it off the wire and back, and a three-step scene recorded and
# played by OSC shows every follower its own step, frame by frame. In a network namespace
# of its own (`unshare -n`, only lo up), so that the OSC port is ours. Exit 77 (skipped)
# where that cannot run.
#
#   rig_wire.sh PROGRAM ARTNET_CAPTURE LAYOUT_POSITION
set -uo pipefail

source "$(dirname "$0")/osc_lib.bash"
OWN_NETNS_TOOLS=python3
enter_own_netns "$0" "$@"
source "$(dirname "$0")/../e2e/lib.bash"
source "$(dirname "$0")/rig_lib.bash"
program=$1
capture=$2

osc_settings
RIG="$XDG_CONFIG_HOME/lumiroute/rig.conf"
write_truss_rig "$RIG"
start_with_osc "$capture" "$program"

# The rig file read at start: the line it cannot take is named, once; the first frame
# carries the followers.
grep -q "rig.conf:6: unknown word 'sideways'" "$E2E_TMP/program.err" ||
    fail "the wrong line is not named: $(cat "$E2E_TMP/program.err")"
[ "$(grep -c "rig.conf" "$E2E_TMP/program.err")" -eq 1 ] || fail "more than the one line: $(cat "$E2E_TMP/program.err")"
check_rig 1 1 || fail "the first frame"

# A client (the second message subscribes it) is told the rig.
send /lumiroute/ping i 1
send /lumiroute/ping i 2
expect_dump "/lumiroute/rig/follow i 1"
expect_dump '/lumiroute/slot/3/mount s "invert-tilt swap offset 1"'
expect_dump "/lumiroute/slot/4 i 1"
expect_dump "/lumiroute/slot/5 i 0"

rig_live_move

# Slot 4's toggle pressed by OSC: off the wire, and its line in the rig file follows no
# more; pressed again, back at once.
send /lumiroute/slot/4
expect_dump "/lumiroute/slot/4 i 0"
expect_slots 25 32 "0 0 0 0 0 0 0 0"
wait_for 50 grep -qx "slot 4 = swap offset 2" "$RIG" || fail "rig file after the toggle: $(cat "$RIG")"
send /lumiroute/slot/4
expect_slots 25 26 "220 40"
expect_dump "/lumiroute/slot/4 i 1"

record_three_steps

start_playing
# The toggles lock with their group while a scene plays, and the reply says so.
send /lumiroute/slot/2
expect_dump '/lumiroute/error ss "/lumiroute/slot/2" "SpeedButton19 is disabled"'
check_played_rounds

kill -0 "$PROGRAM_PID" || fail "the program ended"
stop_program
echo "ok: the rig on the wire"
