#!/usr/bin/env bash
# The real program driven with the real mouse under X: a colour button's value and a drag
# on the pan/tilt pad (past its edges, released outside it) reach an Art-Net receiver.
source "$(dirname "$0")/lib.bash"
program=$1
capture=$2

start_xvfb
start_capture "$capture" 60
start_program "$program"
wait_for_window
wait_for 50 test -s "$CAPTURE" || fail "no Art-Net packet after start-up"

find_client_area
# Screen position of a point of the client area.
at_client() { echo "$((client_x + $1)) $((client_y + $2))"; }
# The pad Image1 lies at 20,45 in the group box PanTiltMove at 504,298.
at_pad() { at_client $((524 + $1)) $((343 + $2)); }

# VFarbe3 (28 x 28, Tag 36) at 66,16 in the group box "Color" at 48,296.
xdotool mousemove $(at_client $((48 + 66 + 14)) $((296 + 16 + 14))) click 1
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
