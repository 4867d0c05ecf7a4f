#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Started as from the desktop menu, with no LUMIROUTE_DMX, the program takes its output
# from the settings file: its start-up frame reaches the Art-Net receiver the file names.
# A wrong line in the file stops the start at the usual warning, and standard error
# names the file and the line; a key that no part of the program reads is named once.
source "$(dirname "$0")/lib.bash"
program=$1
capture=$2

start_xvfb
start_capture "$capture" 60
port=${LUMIROUTE_DMX##*:}
unset LUMIROUTE_DMX
export XDG_CONFIG_HOME="$E2E_TMP/config"
conf="$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
mkdir -p "$(dirname "$conf")"
printf '# the test receiver\noutput = artnet:127.0.0.1:%s\n' "$port" >"$conf"

start_program "$program"
wait_for_window
wait_for 50 test -s "$CAPTURE" || fail "no Art-Net packet after start-up: $(cat "$E2E_TMP/program.err")"
[ "$(last_slots 1 9)" = "128 128 232 0 0 0 124 76 0" ] || fail "start-up frame: $(last_slots 1 9)"
stop_program
! grep -qF -e "$conf" -e "DMX output" "$E2E_TMP/program.err" || fail "unexpected messages: $(cat "$E2E_TMP/program.err")"

# The remotes' keys are known though they stay off; only colour is unknown.
printf 'output = artnet:127.0.0.1:%s\nweb_code = 12345678\ncolour = blue\nosc_allow = localhost\noutput artnet\n' \
    "$port" >"$conf"
start_program "$program"
wait_for 150 xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Warnung$' \
    || fail "no warning box: $(cat "$E2E_TMP/program.err")"
grep -qF "$conf:3: unknown key \"colour\" ignored" "$E2E_TMP/program.err" || fail "unknown key not named"
grep -qF "DMX output not available: $conf:5: \"output artnet\" is not of the form \"key = value\"" \
    "$E2E_TMP/program.err" || fail "wrong line not named: $(cat "$E2E_TMP/program.err")"
[ "$(grep -cF "$conf" "$E2E_TMP/program.err")" -eq 2 ] || fail "not one line each: $(cat "$E2E_TMP/program.err")"
kill -TERM "$PROGRAM_PID"
wait_for 50 bash -c "! kill -0 $PROGRAM_PID" || fail "program did not end on SIGTERM"
