#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program opens its window under X (title, fixed size), its start-up reaches
# an Art-Net receiver as one complete frame with the shutter closed, and it ends cleanly.
source "$(dirname "$0")/lib.bash"
program=$1
capture=$2

start_xvfb
start_capture "$capture" 60
start_program "$program"
wait_for_window
screenshot startup

geometry=$(xwininfo -id "$WINDOW_ID")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
# The client area of 872 x 669 sits in a 5-pixel border; the menu bar adds height.
[ "$width" -eq 882 ] || fail "window width $width"
[ "$height" -gt 679 ] && [ "$height" -lt 725 ] || fail "window height $height"

wait_for 50 test -s "$CAPTURE" || fail "no Art-Net packet after start-up"
[ "$(last_slots 1 9)" = "128 128 232 0 0 0 124 76 0" ] || fail "start-up frame: $(last_slots 1 9)"
[ "$(head -n1 "$CAPTURE" | cut -d' ' -f1-2)" = "1 0" ] || fail "first packet: $(head -n1 "$CAPTURE" | cut -c1-20)"

stop_program
