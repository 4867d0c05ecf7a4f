#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Click to wire through a real X server, the program beside the bare Qt widget in one run.
# A private Xvfb (the first free display of :60-:69), the program sending Art-Net to
# 127.0.0.1, click_floor beside it, and click_driver clicking both in turn with XTest
# and printing the figures (see bench/click_driver.cpp for what is timed).
#
#   bench/click_latency.sh [BUILD_DIR] [CLICKS]     (defaults: build, 1000)
#
# BUILD_DIR must be configured with -DLUMIROUTE_BENCHMARKS=ON and libxtst-dev installed.
# LUMIROUTE_PROGRAM=path measures another build of the program against the same floor.
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/lib.bash"
build=${1:-build}
clicks=${2:-1000}
program=${LUMIROUTE_PROGRAM:-$build/lumiroute}
driver=$build/bench/click_driver
floor=$build/bench/click_floor
for f in "$program" "$driver" "$floor" "$build/tests/layout_position"; do
    [ -x "$f" ] || fail "$f missing; build with -DLUMIROUTE_BENCHMARKS=ON (needs libxtst-dev)"
done
use_layout "$build/tests/layout_position"
tmp=$E2E_TMP

# Wide enough for the program and the bare widget side by side.
start_xvfb 1600x900x24
display=$DISPLAY

# The driver's round trip through the X server after each input tells a stall of the
# server from a slow program; run it ahead of everything else when allowed, so that its
# own late wake-up does not pass for one.
realtime=()
chrt -f 1 true 2>/dev/null && realtime=(chrt -f 1)
"${realtime[@]}" "$driver" "$tmp/ports" "$tmp/go" "$clicks" >"$tmp/driver.out" &
driver_pid=$!
E2E_PIDS+=("$driver_pid")
wait_for 50 test -s "$tmp/ports" || fail "driver did not start"
read -r program_port floor_port <"$tmp/ports"

LUMIROUTE_DMX="artnet:127.0.0.1:$program_port" start_program "$program"
"$floor" "$floor_port" 1100 200 >"$tmp/floor.out" 2>&1 &
floor_pid=$!
E2E_PIDS+=("$floor_pid")

wait_for_window
wait_for 150 xdotool search --onlyvisible --pid "$floor_pid" --name '^click-floor$' || fail "no floor window"

# VFarbe3 (colour 36) and VFarbe4 (colour 52).
find_client_area
a=$(at_control VFarbe3)
b=$(at_control VFarbe4)
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --pid "$floor_pid" --name '^click-floor$' | head -n1)")"
f="$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
echo "$a $b $f" >"$tmp/go.tmp" && mv "$tmp/go.tmp" "$tmp/go"

echo "display $display, load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) CPUs, driver ${realtime[*]:-not} real-time, program $program"
# 1000 clicks of each kind take about four minutes; give up after half an hour.
rc=0
wait_for 18000 bash -c "! kill -0 $driver_pid" || fail "driver timed out"
wait "$driver_pid" || rc=$?
cat "$tmp/driver.out"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$rc"
