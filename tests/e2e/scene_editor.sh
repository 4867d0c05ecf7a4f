#!/usr/bin/env bash
# A scene recorded with the real mouse under X: EDIT, a colour and a gobo on step 1,
# step forward, END SCENE. Step 1 comes back onto the wire with the shutter closed.
source "$(dirname "$0")/lib.bash"
program=$1
capture=$2

start_xvfb
start_capture "$capture" 60
start_program "$program"
wait_for_window
wait_for 50 test -s "$CAPTURE" || fail "no Art-Net packet after start-up"

# Below the menu bar the client area lies inside a 5-pixel border; the menu bar takes
# what the window has above 679.
eval "$(xdotool getwindowgeometry --shell "$WINDOW_ID")"
menu_bar=$((HEIGHT - 679))
[ "$menu_bar" -gt 0 ] && [ "$menu_bar" -lt 46 ] || fail "window height $HEIGHT"
client_x=$((X + 5))
client_y=$((Y + menu_bar + 5))
# Clicks the middle of a control: $1,$2 its group box, $3,$4 its place in it, $5,$6 its size.
click_at() {
    xdotool mousemove $((client_x + $1 + $3 + $5 / 2)) $((client_y + $2 + $4 + $6 / 2)) click 1
}
# The Scene Setter group box lies at 48,56; "Color" at 48,296; the gobo group at 48,392.
click_edit() { click_at 48 56 168 48 40 26; }
click_step_forward() { click_at 48 56 434 34 80 40; }
click_end_scene() { click_at 48 56 256 48 66 26; }
click_vfarbe3() { click_at 48 296 66 16 28 28; }
click_gobo3() { click_at 48 392 66 30 28 28; }

slots_are() { [ "$(last_slots "$1" "$2")" = "$3" ]; }
expect_slots() {
    wait_for 50 slots_are "$1" "$2" "$3" \
        || fail "slots $1..$2: expected '$3', last packet has '$(last_slots "$1" "$2")'"
}

expect_slots 6 6 "0"  # start-up ends in the dark
click_edit
expect_slots 1 8 "128 128 232 0 0 245 124 76"  # step 1 of the start-up show, shutter open
click_vfarbe3
expect_slots 5 5 "36"
click_gobo3
expect_slots 4 5 "78 36"
screenshot step1_edited

click_step_forward
expect_slots 4 6 "0 0 245"  # step 2 still holds the start-up show
click_end_scene
expect_slots 1 8 "128 128 232 78 36 0 124 76"
screenshot scene_ended

stop_program
