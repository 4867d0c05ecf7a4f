#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the running program costs while nobody uses it, and its memory, under a private
# Xvfb with its Art-Net output running to a catcher on 127.0.0.1:
#   - after start-up: resident and private memory (smaps_rollup: Rss, Private_Dirty);
#   - idle for IDLE_S seconds: the CPU time of all its threads (schedstat, so that a
#     figure far below one clock tick still shows) as % of one core, and packets/s;
#   - a left-button drag on the pad for INPUT_S seconds, a move every 20 ms: packets/s
#     during it and whether the last position reached the wire;
#   - after that input: resident and private memory again.
#
#   bench/idle_memory.sh [BUILD_DIR [IDLE_S [INPUT_S]]]    (defaults: build, 300, 60)
#
# Prints "NAME VALUE" lines: rss_start_mb private_start_mb idle_cpu_pct idle_pps
# drag_pps drag_last_sent rss_input_mb private_input_mb.
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/lib.bash"
source "$root/bench/idle_counts.bash"
build=${1:-$root/build}
idle_s=${2:-300}
input_s=${3:-60}
program=$build/lumiroute
capture=$build/tests/artnet_capture
[ -x "$program" ] && [ -x "$capture" ] || fail "build first: $program, $capture"

memory() {
    awk -v at="$1" '/^Rss:/ { r = $2 } /^Private_Dirty:/ { p = $2 }
        END { printf "rss_%s_mb %.1f\nprivate_%s_mb %.1f\n", at, r / 1024, at, p / 1024 }' \
        "/proc/$PROGRAM_PID/smaps_rollup"
}
packets() { wc -l <"$CAPTURE"; }
now_ns() { date +%s%N; }

# A program just built has its pages in the page cache still unwritten, and those count
# as its own dirty memory until the kernel writes them back; an installed one has none.
sync "$program"
start_xvfb
start_capture "$capture" $((idle_s + input_s + 60))
start_program "$program"
wait_for_window
wait_for 50 test -s "$CAPTURE" || fail "no Art-Net packet after start-up"
sleep 1
memory start

cpu0=$(cpu_ns) packets0=$(packets) t0=$(now_ns)
sleep "$idle_s"
cpu1=$(cpu_ns) packets1=$(packets) t1=$(now_ns)
awk -v c=$((cpu1 - cpu0)) -v t=$((t1 - t0)) -v p=$((packets1 - packets0)) \
    'BEGIN { printf "idle_cpu_pct %.4f\nidle_pps %.2f\n", 100 * c / t, p * 1e9 / t }'

# The pad Image1 lies at 20,45 in the group box PanTiltMove at 504,298; pan and tilt
# follow the pointer's place on it.
find_client_area
moves=$((input_s * 50))
path=()
for ((i = 0; i < moves; i++)); do
    x=$((10 + i * 7 % 230)) y=$((10 + i * 3 % 230))
    path+=(mousemove $((client_x + 524 + x)) $((client_y + 343 + y)) sleep 0.02)
done
xdotool mousemove $((client_x + 524 + 5)) $((client_y + 343 + 5)) mousedown 1
packets0=$(packets) t0=$(now_ns)
xdotool "${path[@]}"
packets1=$(packets) t1=$(now_ns)
xdotool mouseup 1
awk -v t=$((t1 - t0)) -v p=$((packets1 - packets0)) 'BEGIN { printf "drag_pps %.1f\n", p * 1e9 / t }'
if wait_for 20 slots_are 1 2 "$x $y"; then echo "drag_last_sent yes"; else echo "drag_last_sent no"; fi
sleep 1
memory input
stop_program
