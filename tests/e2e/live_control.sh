#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program driven with the real mouse under X: a colour button's value and a drag
# on the pan/tilt pad (past its edges, released outside it) reach an Art-Net receiver.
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
# Screen position of a point of the pad Image1, in the pad's own pixels.
at_pad() { at_control Image1 "$1" "$2"; }

click_control VFarbe3  # Tag 36
expect_slots 5 5 "36"
screenshot colour_pressed

# A left-button drag: pressed on the pad, moved in steps across it, then on past its
# right and top edges, released outside. Pan and tilt follow the pointer, clamped.
xdotool mousemove $(at_pad 30 40) mousedown 1
for step in 1 2 3 4 5; do
    xdotool mousemove $(at_pad $((30 + 24 * step)) $((40 + 10 * step)))
    sleep 0.05
done
expect_slots 1 2 "150 90"
screenshot pad_dragged
xdotool mousemove $(at_pad 200 20)
xdotool mousemove $(at_pad 310 -30)
expect_slots 1 2 "255 0"
xdotool mouseup 1

# Released: moves over the pad steer nothing, and the colour is untouched by the drag.
xdotool mousemove $(at_pad 60 60)
sleep 0.5
expect_slots 1 5 "255 0 232 0 36"

stop_program
