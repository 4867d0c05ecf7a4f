#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every way the program ends. SIGHUP (its terminal closed) ends it as SIGTERM does, idle
# and with a modal dialog open, and closes the output, which sACN shows on the wire as
# the end of its stream. Without a display, with one where nothing listens and with one
# that takes the connection and never answers, it says so in one line on standard error
# and exits with status 1 within a bounded time.
#
# sACN's port is fixed, so that part runs in a network namespace of its own; where one
# cannot be made, the output is Art-Net and only the exit is checked.
if [ -z "${LUMIROUTE_E2E_NETNS:-}" ] && unshare -n true 2>/dev/null && command -v ip >/dev/null; then
    exec env LUMIROUTE_E2E_NETNS=1 unshare -n bash "$0" "$@"
fi
source "$(dirname "$0")/lib.bash"
program=$1
capture=$2
use_layout "$3"
netns=false
if [ -n "${LUMIROUTE_E2E_NETNS:-}" ]; then
    ip link set lo up || fail "no loopback in the namespace"
    netns=true
fi

# Runs the program with the environment changes given as arguments (for env), bounded
# in time; sets RC and ERR_LINES (its standard error).
run_without_window() {
    RC=0
    ERR_LINES=$(env "$@" timeout -k 5 30 "$program" 2>&1 >/dev/null) || RC=$?
}
# Checks one run that could not reach its display ($1 names the case).
expect_one_line_and_status_1() {
    [ "$RC" -eq 1 ] || fail "$1: exit status $RC, expected 1: $ERR_LINES"
    [ "$(wc -l <<<"$ERR_LINES")" -eq 1 ] || fail "$1: more than one line on stderr: $ERR_LINES"
    grep -q 'lumiroute: .*display' <<<"$ERR_LINES" || fail "$1: unclear line: $ERR_LINES"
}

run_without_window -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
expect_one_line_and_status_1 "no DISPLAY"

free_display=
for ((n = 300; n < 400; n++)); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        free_display=$n
        break
    fi
done
[ -n "$free_display" ] || fail "no free display number"
run_without_window -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$free_display"
expect_one_line_and_status_1 "display :$free_display where nothing listens"

# A stopped X server: the kernel takes the connection, nobody answers it.
start_xvfb
kill -STOP "$XVFB_PID"
run_without_window -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
kill -CONT "$XVFB_PID"
expect_one_line_and_status_1 "a display that never answers"
grep -q 'did not answer' <<<"$ERR_LINES" || fail "the silent display: $ERR_LINES"

if $netns; then
    start_capture "$capture" 60 --sacn
    export LUMIROUTE_DMX=sacn:127.0.0.1
else
    echo "no network namespace here: the output's close is not checked on the wire" >&2
    start_capture "$capture" 60
fi
# The last frame before the stream ended, slots 1..8.
last_frame_before_end() { grep -v '^terminated' "$CAPTURE" | tail -n1 | cut -d' ' -f3-10; }
stream_ended_after() { tail -n +"$(($1 + 1))" "$CAPTURE" | grep -q '^terminated [0-9]* 1$'; }

# The first frame leaves before the display is reached, so a start that cannot reach
# it still ends the stream it began.
if $netns; then
    before=$(wc -l <"$CAPTURE")
    run_without_window -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
    expect_one_line_and_status_1 "no DISPLAY, sACN"
    wait_for 20 stream_ended_after "$before" || fail "no DISPLAY: the output was not closed"

    # A signal while the display does not answer ends it at once, as a signal does.
    kill -STOP "$XVFB_PID"
    before=$(wc -l <"$CAPTURE")
    start_program env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
    frames_after() { [ "$(wc -l <"$CAPTURE")" -gt "$1" ]; }
    # The server stays stopped only as long as the program is watched.
    sent=true ended=true
    wait_for 50 frames_after "$before" || sent=false
    kill -TERM "$PROGRAM_PID"
    wait_for 30 bash -c "! kill -0 $PROGRAM_PID" || ended=false
    kill -CONT "$XVFB_PID"
    $sent || fail "a silent display: no frame before the display answered"
    $ended || fail "a silent display: the program did not end on SIGTERM"
    rc=0
    wait "$PROGRAM_PID" || rc=$?
    [ "$rc" -eq 143 ] || fail "a silent display: exit status $rc after SIGTERM: $(cat "$E2E_TMP/program.err")"
    wait_for 20 stream_ended_after "$before" || fail "a silent display: the output was not closed on SIGTERM"
fi

# Sends SIGHUP and checks that the program ended as on SIGTERM, with the output closed
# after line $1 of the capture ($2 names the case).
hang_up() {
    kill -HUP "$PROGRAM_PID"
    wait_for 50 bash -c "! kill -0 $PROGRAM_PID" || fail "$2: the program did not end on SIGHUP"
    local rc=0
    wait "$PROGRAM_PID" || rc=$?
    [ "$rc" -eq 0 ] || fail "$2: exit status $rc after SIGHUP: $(cat "$E2E_TMP/program.err")"
    if $netns; then
        wait_for 20 stream_ended_after "$1" || fail "$2: the output was not closed"
        [ "$(last_frame_before_end)" = "128 128 232 0 0 0 124 76" ] || fail "$2: last frame $(last_frame_before_end)"
    fi
}

start_program "$program"
wait_for_window
wait_for 50 test -s "$CAPTURE" || fail "no frame after start-up"
hang_up 0 "idle"

start_program "$program"
wait_for_window
find_client_area
before=$(wc -l <"$CAPTURE")
other_window_shown() { xdotool search --onlyvisible --pid "$PROGRAM_PID" --name . | grep -qvx "$WINDOW_ID"; }
click_control BtnLaden
wait_for 100 other_window_shown || fail "no open dialog"
hang_up "$before" "open dialog"
