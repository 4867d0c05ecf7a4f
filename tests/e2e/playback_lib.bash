# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for driving scene playback under X and timing it on the wire; sourced after
# lib.bash by the playback test and by bench/step_timing.sh.

# Writes a show file $1 whose scene 1 has one step per further argument, each given as
# "MS:PAN" (its time and its pan); every step has the shutter open (255), so the wire
# tells playing from stopped. Everything else in the show is 0.
write_show() {
    python3 - "$@" <<'EOF'
import struct, sys
path, *steps = sys.argv[1:]
image = bytearray(10 * 100 * 100 * 4)
def put(plane, step, scene, value):
    struct.pack_into("<i", image, plane * 40000 + (step - 1) * 400 + (scene - 1) * 4, value)
for step, text in enumerate(steps, 1):
    ms, pan = (int(v) for v in text.split(":"))
    # time, pan, tilt, speed, gobo, colour, shutter, rotation, effect
    for plane, value in enumerate((ms, pan, 128, 0, 0, 0, 255, 0, 0)):
        put(plane, step, 1, value)
put(9, 1, 1, len(steps))
with open(path, "wb") as f:
    f.write(image)
EOF
}

click_open() { click_control BtnLaden; }
click_stop() { click_control BtnStop; }
click_play() { click_control BtnPlay; }

# Prints the id of a visible window of the program other than the main window and $1.
other_window() {
    xdotool search --onlyvisible --pid "$PROGRAM_PID" --name . | grep -vx -e "$WINDOW_ID" -e "${1:-$WINDOW_ID}" \
        | head -n1 | grep .
}

window_gone() { ! xdotool search --onlyvisible --pid "$PROGRAM_PID" --name . | grep -qx "$1"; }

# Opens the show file $1 through ÖFFNEN: its full path typed into the file dialog's
# name field. With no window manager the keyboard goes where it is sent.
open_show() {
    click_open
    wait_for 150 other_window || fail "no file dialog"
    local dialog box attempt
    dialog=$(other_window)
    for attempt in 1 2 3; do
        xdotool windowfocus --sync "$dialog"
        xdotool key ctrl+a
        xdotool type --delay 5 "$1"
        xdotool key Return
        if wait_for 50 window_gone "$dialog"; then
            xdotool windowfocus --sync "$WINDOW_ID"
            return 0
        fi
        # Now and then Qt's dialog, its file list loading while the path is typed, takes
        # a prefix with the default suffix for the file and puts the bare file name in
        # the field, where typing goes on; it then reports that name as not found. Its
        # message closed, the path is typed again.
        screenshot "file_dialog_attempt$attempt"
        if box=$(other_window "$dialog"); then xdotool windowfocus --sync "$box" key Return; fi
        wait_for 50 bash -c "! xdotool search --onlyvisible --pid $PROGRAM_PID --name . | grep -vx -e $WINDOW_ID -e $dialog" || true
    done
    fail "the file dialog did not take $1"
}

# Prints "<microseconds> <pan>" for the step changes of a playback in a capture taken
# with --stamp ($1): the first frame with the shutter open (PLAY), then each frame whose
# pan differs from the frame before, up to the first frame with the shutter closed.
step_changes() {
    awk '
        !playing && $9 == 255 { playing = 1; print $1, $4; pan = $4; next }
        playing && $9 == 0 { exit }
        playing && $4 != pan { print $1, $4; pan = $4 }
    ' "$1"
}
