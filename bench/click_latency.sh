#!/usr/bin/env bash
# Click to wire through a real X server, the program beside the bare Qt widget in one run.
# A private Xvfb (the first free display of :60-:69), the program sending Art-Net to
# 127.0.0.1, click_floor beside it, and click_driver clicking both in turn with XTest
# and printing the figures (see bench/click_driver.cpp for what is timed).
#
#   bench/click_latency.sh [BUILD_DIR] [CLICKS]     (defaults: build, 1000)
#
# BUILD_DIR must be configured with -DLUMIROUTE_BENCHMARKS=ON and libxtst-dev installed.
# LUMIROUTE_PROGRAM=path measures another build of the program against the same floor.
set -euo pipefail
build=${1:-build}
clicks=${2:-1000}
program=${LUMIROUTE_PROGRAM:-$build/lumiroute}
driver=$build/bench/click_driver
floor=$build/bench/click_floor
for f in "$program" "$driver" "$floor"; do
    [ -x "$f" ] || { echo "click_latency: $f missing; build with -DLUMIROUTE_BENCHMARKS=ON (needs libxtst-dev)" >&2; exit 2; }
done

tmp=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

wait_for() {  # tenths of a second, then the command
    local tenths=$1; shift
    for ((i = 0; i < tenths; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

display=""
for d in 60 61 62 63 64 65 66 67 68 69; do
    [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] && continue
    Xvfb ":$d" -screen 0 1600x900x24 -nolisten tcp 2>"$tmp/xvfb.log" &
    pid=$!
    if wait_for 50 test -e "/tmp/.X11-unix/X$d" && kill -0 "$pid" 2>/dev/null; then
        pids+=("$pid")
        display=":$d"
        break
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
[ -n "$display" ] || { echo "click_latency: no free display in :60-:69" >&2; exit 1; }
export DISPLAY=$display
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

# The driver's round trip through the X server after each input tells a stall of the
# server from a slow program; run it ahead of everything else when allowed, so that its
# own late wake-up does not pass for one.
realtime=()
chrt -f 1 true 2>/dev/null && realtime=(chrt -f 1)
"${realtime[@]}" "$driver" "$tmp/ports" "$tmp/go" "$clicks" >"$tmp/driver.out" &
driver_pid=$!
pids+=("$driver_pid")
wait_for 50 test -s "$tmp/ports" || { echo "click_latency: driver did not start" >&2; exit 1; }
read -r program_port floor_port <"$tmp/ports"

LUMIROUTE_DMX="artnet:127.0.0.1:$program_port" "$program" >"$tmp/program.out" 2>&1 &
program_pid=$!
pids+=("$program_pid")
"$floor" "$floor_port" 1100 200 >"$tmp/floor.out" 2>&1 &
floor_pid=$!
pids+=("$floor_pid")

window_of() { xdotool search --onlyvisible --pid "$1" --name "$2" | head -n1; }
wait_for 150 window_of "$program_pid" '^Lumiroute$' || { echo "click_latency: no program window" >&2; exit 1; }
wait_for 150 window_of "$floor_pid" '^click-floor$' || { echo "click_latency: no floor window" >&2; exit 1; }
sleep 0.5  # first paints

# The client area lies below the menu bar inside a 5-pixel border (the menu bar takes
# what the window has above 679). VFarbe3 (colour 36) and VFarbe4 (colour 52), 28 x 28,
# sit at 66,16 and 94,16 in the group box at 48,296.
eval "$(xdotool getwindowgeometry --shell "$(window_of "$program_pid" '^Lumiroute$')")"
client_x=$((X + 5))
client_y=$((Y + HEIGHT - 679 + 5))
a="$((client_x + 48 + 66 + 14)) $((client_y + 296 + 16 + 14))"
b="$((client_x + 48 + 94 + 14)) $((client_y + 296 + 16 + 14))"
eval "$(xdotool getwindowgeometry --shell "$(window_of "$floor_pid" '^click-floor$')")"
f="$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
echo "$a $b $f" >"$tmp/go.tmp" && mv "$tmp/go.tmp" "$tmp/go"

echo "display $display, load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) CPUs, driver ${realtime[*]:-not} real-time, program $program"
# 1000 clicks of each kind take about four minutes; give up after half an hour.
rc=0
wait_for $((18000)) bash -c "! kill -0 $driver_pid" || { echo "click_latency: driver timed out" >&2; exit 1; }
wait "$driver_pid" || rc=$?
cat "$tmp/driver.out"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$rc"
