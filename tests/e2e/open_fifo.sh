#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A FIFO chosen as a show in the real open dialog is refused at once with the error box;
# once the box is dismissed the window answers a click within a second.
source "$(dirname "$0")/lib.bash"
program=$1
capture=$2
use_layout "$3"

start_xvfb
start_capture "$capture" 60
start_program "$program"
wait_for_window
wait_for 50 test -s "$CAPTURE" || fail "no Art-Net packet after start-up"
find_client_area

fifo="$E2E_TMP/shows/waiting.lrt"
mkdir -p "$(dirname "$fifo")"
mkfifo "$fifo"

# The visible windows of the program other than the main window, one per line.
other_windows() {
    xdotool search --onlyvisible --pid "$PROGRAM_PID" --name . 2>/dev/null | grep -vx "$WINDOW_ID" || true
}
one_other_window() { [ "$(other_windows | wc -l)" -eq 1 ]; }

click_control BtnLaden
wait_for 100 one_other_window || fail "no open dialog"
dialog=$(other_windows)
sleep 0.5  # let the dialog settle before typing into it
xdotool windowfocus --sync "$dialog"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 5 "$fifo"
xdotool key --clearmodifiers Return
# The dialog goes and the error box comes; a program that blocked on the FIFO shows
# neither, and no longer ends on SIGTERM, so it is killed.
stuck() { kill -KILL "$PROGRAM_PID" 2>/dev/null; fail "$@"; }
box_shown() { one_other_window && [ "$(other_windows)" != "$dialog" ]; }
if ! wait_for 20 box_shown && [ "$(other_windows)" = "$dialog" ]; then
    xdotool key --clearmodifiers Return  # the first Return closed the completer's list
fi
wait_for 50 box_shown || stuck "no error box after choosing a FIFO"
box=$(other_windows)
[ "$(xdotool getwindowname "$box")" = "Lumiroute" ] || fail "not the error box: $(xdotool getwindowname "$box")"
screenshot fifo_refused
xdotool windowfocus --sync "$box" key Return
wait_for 50 bash -c "! xdotool search --onlyvisible --pid $PROGRAM_PID --name . | grep -qx $box" \
    || fail "the error box did not close"

# The window answers: a colour click reaches the wire within a second.
slots_are 5 5 "0" || fail "colour before the click: $(last_slots 5 5)"
click_control VFarbe3  # Tag 36
wait_for 10 slots_are 5 5 "36" || fail "no answer to a click within a second: $(last_slots 5 5)"
[ -p "$fifo" ] || fail "the FIFO was replaced"

stop_program
