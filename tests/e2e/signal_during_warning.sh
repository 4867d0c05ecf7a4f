#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A signal ends the program cleanly even while the start-up warning holds it before the
# main loop, and the program does not spin meanwhile.
source "$(dirname "$0")/lib.bash"
program=$1

start_xvfb
# An output that cannot open: start-up stops at its warning box.
export LUMIROUTE_DMX=nonsense
start_program "$program"
wait_for 150 xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Warnung$' \
    || fail "no warning box: $(cat "$E2E_TMP/program.err")"

# CPU time (user + system, in clock ticks) that the program uses in one second.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$PROGRAM_PID/stat"; }
before=$(cpu_ticks)
sleep 1
used=$(( $(cpu_ticks) - before ))
[ "$used" -lt 20 ] || fail "busy while the warning is open: $used ticks in one second"

kill -TERM "$PROGRAM_PID"
wait_for 50 bash -c "! kill -0 $PROGRAM_PID" || fail "program did not end on SIGTERM"
rc=0
wait "$PROGRAM_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$E2E_TMP/program.err")"
grep -q 'LUMIROUTE_DMX="nonsense"' "$E2E_TMP/program.err" || fail "no reason on stderr"

# SIGINT, the same way, once the box has been answered and the main loop runs.
start_program "$program"
wait_for 150 xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Warnung$' || fail "no second warning box"
box=$(xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Warnung$' | head -n1)
xdotool windowfocus --sync "$box" key Return
wait_for_window
kill -INT "$PROGRAM_PID"
wait_for 50 bash -c "! kill -0 $PROGRAM_PID" || fail "program did not end on SIGINT"
rc=0
wait "$PROGRAM_PID" || rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc after SIGINT"
