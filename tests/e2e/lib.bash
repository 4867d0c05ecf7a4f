# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end tests: a private Xvfb, the program under test, bounded waits,
# and cleanup of exactly the processes started here.
set -euo pipefail

E2E_TMP=$(mktemp -d)
E2E_PIDS=()

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# Ends the test with its message and, when the test's X server has gone or does not
# answer, what became of it: a test ends its server only in the cleanup, so a server
# gone before that points at something outside the test.
fail() {
    echo "FAIL: $*" >&2
    x_server_gone >&2
    exit 1
}

# Waits up to $1 tenths of a second for the command in the remaining arguments.
wait_for() {
    local tenths=$1 i; shift
    for ((i = 0; i < tenths; i++)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

# Starts Xvfb on a display number it picks itself, with the screen $1 (default
# 1280x800x24); exports DISPLAY. The number arrives once the server listens, so every
# client started after this finds it. -noreset: an X server left by its last client
# resets and drops each connection that arrives meanwhile, and the waits here poll with
# short-lived xdotool clients, so the program's own first connection could be dropped
# ("could not connect to display") whenever it came just as a poll ended.
XVFB_PID=
start_xvfb() {
    : >"$E2E_TMP/display"
    Xvfb -displayfd 5 -screen 0 "${1:-1280x800x24}" -nolisten tcp -noreset 5>"$E2E_TMP/display" 2>"$E2E_TMP/xvfb.log" &
    XVFB_PID=$!
    E2E_PIDS+=($XVFB_PID)
    wait_for 100 test -s "$E2E_TMP/display" || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
    export DISPLAY=":$(head -n1 "$E2E_TMP/display")"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
}

# Prints what became of the test's X server when it has ended or does not answer;
# nothing while it serves. Not in a subshell: only this shell can collect its status.
x_server_gone() {
    [ -n "$XVFB_PID" ] || return 0
    local rc=0 how
    if kill -0 "$XVFB_PID" 2>/dev/null; then
        timeout 5 xdpyinfo >/dev/null 2>&1 && return 0
        echo "the X server (pid $XVFB_PID) runs but does not answer on $DISPLAY"
    else
        wait "$XVFB_PID" 2>/dev/null || rc=$?
        how="exit status $rc"
        ((rc > 128)) && how="signal $(kill -l $((rc - 128)))"
        echo "the X server (pid $XVFB_PID, $DISPLAY) has ended ($how), not by this test"
    fi
    echo "its log: $(tail -n5 "$E2E_TMP/xvfb.log" | tr '\n' ' ')"
}

# Starts the program given as $1 with the remaining arguments; sets PROGRAM_PID.
start_program() {
    "$@" >"$E2E_TMP/program.out" 2>"$E2E_TMP/program.err" &
    PROGRAM_PID=$!
    E2E_PIDS+=($PROGRAM_PID)
}

# True once the program shows its main window or has ended.
window_or_end() {
    xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Lumiroute$' || ! kill -0 "$PROGRAM_PID"
}

# Waits for the visible main window; sets WINDOW_ID.
wait_for_window() {
    wait_for 150 window_or_end || fail "no window: $(cat "$E2E_TMP/program.err")"
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "program ended before its window: $(cat "$E2E_TMP/program.err")"
    WINDOW_ID=$(xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Lumiroute$' | head -n1)
    sleep 0.5  # let the first paint finish
}

# Saves a screenshot of the whole screen where LUMIROUTE_SHOTS names a folder.
screenshot() {
    if [ -n "${LUMIROUTE_SHOTS:-}" ]; then
        mkdir -p "$LUMIROUTE_SHOTS"
        import -window root "$LUMIROUTE_SHOTS/$1.png"
    fi
}

# Ends the program by its process id and checks that it left cleanly.
stop_program() {
    kill -TERM "$PROGRAM_PID"
    local rc=0
    wait_for 100 bash -c "! kill -0 $PROGRAM_PID" || fail "program did not end"
    wait "$PROGRAM_PID" || rc=$?
    [ "$rc" -eq 0 ] || fail "program exit code $rc: $(cat "$E2E_TMP/program.err")"
}

# Starts the Art-Net catcher ($1: its binary) for $2 seconds; exports LUMIROUTE_DMX
# so that the program sends to it, CAPTURE, the file of caught packets, and CAPTURE_PID.
# With a third argument "--stamp" each line starts with its receive time in
# microseconds. Starting another catcher gives it a file of its own.
CAPTURE_LEAD=2  # fields before slot 1 on a line
start_capture() {
    CAPTURE="$E2E_TMP/capture${E2E_CAPTURES:-}.txt"
    E2E_CAPTURES=$((${E2E_CAPTURES:-0} + 1))
    CAPTURE_LEAD=2
    if [ "${3:-}" = --stamp ]; then CAPTURE_LEAD=3; fi
    rm -f "$E2E_TMP/port"
    "$1" "$E2E_TMP/port" "$2" ${3:+"$3"} >"$CAPTURE" &
    CAPTURE_PID=$!
    E2E_PIDS+=($CAPTURE_PID)
    wait_for 50 test -s "$E2E_TMP/port" || fail "capture did not start"
    export LUMIROUTE_DMX="artnet:127.0.0.1:$(cat "$E2E_TMP/port")"
}

# Prints slots $1..$2 of the last caught packet: the last state on the wire.
last_slots() {
    tail -n1 "$CAPTURE" | awk -v from="$1" -v to="$2" -v lead="$CAPTURE_LEAD" \
        '{ s = ""; for (i = from; i <= to; i++) s = s (i > from ? " " : "") $(i + lead); print s }'
}

# Sets client_x and client_y, the screen position of the main window's client area.
# Below the menu bar it lies inside a 5-pixel border; the menu bar takes what the
# window has above 679.
find_client_area() {
    eval "$(xdotool getwindowgeometry --shell "$WINDOW_ID")"
    local menu_bar=$((HEIGHT - 679))
    [ "$menu_bar" -gt 0 ] && [ "$menu_bar" -lt 46 ] || fail "window height $HEIGHT"
    client_x=$((X + 5))
    client_y=$((Y + menu_bar + 5))
}

# Reads where the window's layout table puts each control, from the layout tool $1
# (layout_position), so that the clicks below aim where the table says.
declare -A LAYOUT_PLACE=()
use_layout() {
    local out name place
    out=$("$1") || fail "layout tool $1 did not run"
    while read -r name place; do LAYOUT_PLACE[$name]=$place; done <<<"$out"
}

# Prints the screen position of the point $2,$3 of control $1 (default: its middle),
# once find_client_area has run; the point may lie outside the control.
at_control() {
    local left top width height
    [ -n "${LAYOUT_PLACE[$1]:-}" ] || fail "no control $1 in the layout"
    read -r left top width height <<<"${LAYOUT_PLACE[$1]}"
    echo "$((client_x + left + ${2:-width / 2})) $((client_y + top + ${3:-height / 2}))"
}

# Clicks the middle of control $1.
click_control() {
    local at
    at=$(at_control "$1") || exit 1
    xdotool mousemove $at click 1
}

slots_are() { [ "$(last_slots "$1" "$2")" = "$3" ]; }
# Waits for the last packet on the wire to carry $3 on slots $1..$2.
expect_slots() {
    wait_for 50 slots_are "$1" "$2" "$3" \
        || fail "slots $1..$2: expected '$3', last packet has '$(last_slots "$1" "$2")'"
}
