#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whether a rig or the stage view costs anything while nothing moves: the program idles
# for IDLE_S seconds under a private Xvfb, its Art-Net output caught on 127.0.0.1, once
# with a rig file without followers and once with slots 2..8 following slot 1 (see
# bench/rig_conf.bash); each time with the stage view closed, then open (DMX menu,
# "Bühnenansicht...", by its keys) with the shutter open as at start-up, then open with
# the shutter closed. The wake-ups of all the program's threads (context switches, from
# /proc) and their CPU time are counted over each stretch.
#
#   bench/rig_idle.sh [BUILD_DIR [IDLE_S]]    (defaults: build, 30)
#
# Prints "NAME VALUE" lines, wakeups_per_s_RIG_VIEW and cpu_pct_RIG_VIEW for RIG 1 and 8
# and VIEW closed, open and open_dark.
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/lib.bash"
source "$root/bench/idle_counts.bash"
source "$root/bench/rig_conf.bash"
build=${1:-$root/build}
idle_s=${2:-30}
program=$build/lumiroute
capture=$build/tests/artnet_capture
[ -x "$program" ] && [ -x "$capture" ] && [ -x "$build/tests/layout_position" ] ||
    fail "build first: $program, $capture, $build/tests/layout_position"
use_layout "$build/tests/layout_position"

# Counts over IDLE_S seconds from now; prints the two lines for $1.
idle() {
    local c0 c1 woken
    sleep 2  # the last paints and the short timers are over
    task_switches >"$E2E_TMP/switches" && c0=$(cpu_ns)
    sleep "$idle_s"
    woken=$(wakeups_since "$E2E_TMP/switches") c1=$(cpu_ns)
    echo "wakeups_per_s_$1 $(awk -v d="$woken" -v t="$idle_s" 'BEGIN { printf "%.2f", d / t }')"
    echo "cpu_pct_$1 $(awk -v d=$((c1 - c0)) -v t="$idle_s" 'BEGIN { printf "%.4f", d / t / 1e7 }')"
}
view_shown() { xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^Bühnenansicht$'; }

start_xvfb 1920x1080x24
for rig in 1 8; do
    export XDG_CONFIG_HOME="$E2E_TMP/config-$rig"
    write_rig_conf "$XDG_CONFIG_HOME/lumiroute/rig.conf" "$rig"
    : >"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
    start_capture "$capture" $((3 * idle_s + 60))
    start_program "$program"
    wait_for_window
    grep -q rig.conf "$E2E_TMP/program.err" && fail "rig file not taken: $(cat "$E2E_TMP/program.err")"
    # Slot 6 follows without a mounting: slot 1's channels, or dark without the rig.
    want=$(last_slots 1 8)
    [ "$rig" = 1 ] && want="0 0 0 0 0 0 0 0"
    wait_for 50 slots_are 41 48 "$want" || fail "slot 6 shows $(last_slots 41 48), not $want"
    idle "${rig}_closed"
    # Hilfe by its mnemonic, one menu to the left (DMX), and its entry &Bühnenansicht.
    xdotool windowfocus --sync "$WINDOW_ID" key --clearmodifiers alt+h Left b
    wait_for 50 view_shown || fail "the stage view did not open"
    # Beside the main window, so that the click on the shutter reaches it.
    xdotool windowmove --sync "$(view_shown | head -n1)" 1000 0
    idle "${rig}_open"
    find_client_area
    click_control ShutCloseBut
    wait_for 50 slots_are 6 6 0 || fail "the shutter did not close"
    idle "${rig}_open_dark"
    stop_program
    kill "$CAPTURE_PID" 2>/dev/null || true
done
