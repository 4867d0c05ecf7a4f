#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A two-step show opened through ÖFFNEN and played: on the wire the steps alternate,
# each for roughly its own time, and STOP closes the shutter on step 1.
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/playback_lib.bash"
program=$1
capture=$2
use_layout "$3"

start_xvfb
start_capture "$capture" 60 --stamp
start_program "$program"
wait_for_window
wait_for 50 test -s "$CAPTURE" || fail "no Art-Net packet after start-up"
find_client_area

show="$E2E_TMP/two steps.lrt"  # a space, as operators' file names have
write_show "$show" 300:40 500:200
open_show "$show"
expect_slots 1 1 "40"  # step 1 of the opened show, in the dark
expect_slots 6 6 "0"
screenshot opened

click_play
expect_slots 6 6 "255"
sleep 3.5  # four rounds of 0.8 s
screenshot playing
click_stop
expect_slots 6 6 "0"
expect_slots 1 1 "40"

changes=$(step_changes "$CAPTURE")
printf 'step changes (us, pan):\n%s\n' "$changes"
[ "$(wc -l <<<"$changes")" -ge 7 ] || fail "too few step changes on the wire: $changes"
# Each complete step: its pan alternates with the one before, and it lasted its own
# time within 40%. The last step was cut short by STOP.
awk '
    NR > 1 {
        want = prev_pan == 40 ? 300 : 500
        ms = ($1 - prev_t) / 1000
        if ($2 == prev_pan) { print "step " NR - 1 " repeats pan " $2; bad = 1 }
        if (ms < want * 0.6 || ms > want * 1.4) { print "step " NR - 1 " (pan " prev_pan ") lasted " ms " ms, not " want; bad = 1 }
    }
    NR == 1 && $2 != 40 { print "playback began with pan " $2; bad = 1 }
    { prev_t = $1; prev_pan = $2 }
    END { exit bad }
' <<<"$changes" || fail "step timing on the wire"

stop_program
