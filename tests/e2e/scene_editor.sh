#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A scene recorded with the real mouse under X: EDIT, a colour and a gobo on step 1,
# step forward, END SCENE. Step 1 comes back onto the wire with the shutter closed.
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
click_edit() { click_control BtnEdit; }
click_step_forward() { click_control BtnStepVor; }
click_end_scene() { click_control BtnEnd; }
click_vfarbe3() { click_control VFarbe3; }
click_gobo3() { click_control Gobo3But; }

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
