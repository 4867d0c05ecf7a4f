#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whether turning the OSC remote on costs anything while no client talks to it: the
# program idles for IDLE_S seconds under a private Xvfb, once with the remote off and
# once with it on (osc = 127.0.0.1:PORT), and the wake-ups of all its threads (context
# switches, from /proc) and their CPU time are counted over that time.
#
#   bench/osc_idle.sh [BUILD_DIR [IDLE_S]]    (defaults: build, 30)
#
# Prints "NAME VALUE" lines: wakeups_per_s_off wakeups_per_s_on cpu_pct_off cpu_pct_on.
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/lib.bash"
source "$root/bench/idle_counts.bash"
build=${1:-$root/build}
idle_s=${2:-30}
program=$build/lumiroute
[ -x "$program" ] || fail "build first: $program"


start_xvfb
for mode in off on; do
    export XDG_CONFIG_HOME="$E2E_TMP/config-$mode"
    mkdir -p "$XDG_CONFIG_HOME/lumiroute"
    if [ "$mode" = on ]; then
        echo "osc = 127.0.0.1:$((20000 + RANDOM % 20000))" >"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
    else
        : >"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
    fi
    start_program "$program"
    wait_for_window
    sleep 2  # the first paints and the start-up's timers are over
    s0=$(switches) c0=$(cpu_ns)
    sleep "$idle_s"
    s1=$(switches) c1=$(cpu_ns)
    echo "wakeups_per_s_$mode $(awk -v d=$((s1 - s0)) -v t="$idle_s" 'BEGIN { printf "%.2f", d / t }')"
    echo "cpu_pct_$mode $(awk -v d=$((c1 - c0)) -v t="$idle_s" 'BEGIN { printf "%.4f", d / t / 1e7 }')"
    stop_program
done
