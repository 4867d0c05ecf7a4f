#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How closely played steps keep their time on the wire.
#
#   ./scripts/build && bench/step_timing.sh [PROGRAM [CAPTURE_TOOL [LAYOUT_TOOL]]] [-- HOLD...]
#
# PROGRAM, CAPTURE_TOOL and LAYOUT_TOOL default to build/lumiroute,
# build/tests/artnet_capture and build/tests/layout_position; the holds default to
# 100 200 300 1000 100/150/250/1000. For each hold the program plays, under a private
# Xvfb, a scene of up to 100 steps with alternating pans: a hold of one time (e.g. 100)
# gives every step that time, a hold of several joined by "/" gives the steps those
# times in turn (100, 150, 250, 1000, 100, ...: a mixed scene as real shows have). It
# plays for STEP_TIMING_STEPS whole steps (100 unless set: about 4 minutes for the
# default holds in all), and the Art-Net frames are caught on loopback with their
# receive times. A step lasts from the frame that brought its pan to the frame that
# brought the next one. Printed per hold, in ms: the median, 99th percentile and
# maximum of (step duration - its time); the drift per 1000 steps, the least-squares
# slope of each step change's lateness against the ideal grid that the first tick sets
# (so one late step that the next ones make up for does not count, and a steady loss
# does); and the furthest any tick fell behind that grid. STEP_TIMING_RAW=1 also prints
# every step's error on stderr. The times are the kernel's arrival stamps, so the
# catcher waking late on a busy machine does not show; the program running late does.
#
# STEP_TIMING_USER=nobody runs the program as that user (through setpriv, so it must
# start as root), as an ordinary desktop user runs it: it gets no real-time scheduling
# from the kernel. Each hold's row ends with what the program's output thread said it
# got (its line on standard error).
#
# STEP_TIMING_RIG=N (1..8) starts the program with a settings folder of its own whose
# rig.conf makes slots 2..N follow slot 1 through mixed mountings and step offsets (1: a
# rig file without followers), for setting played steps with followers beside those
# without; unset, the program finds the user's settings as always.
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/lib.bash"
source "$root/tests/e2e/playback_lib.bash"
source "$root/bench/rig_conf.bash"

holds=(100 200 300 1000 100/150/250/1000)
positional=()
while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then
        shift
        holds=("$@")
        break
    fi
    positional+=("$1")
    shift
done
program=${positional[0]:-$root/build/lumiroute}
capture=${positional[1]:-$root/build/tests/artnet_capture}
layout=${positional[2]:-$root/build/tests/layout_position}
[ -x "$program" ] && [ -x "$capture" ] && [ -x "$layout" ] || fail "build first: $program, $capture, $layout"
use_layout "$layout"

readonly changes=$((${STEP_TIMING_STEPS:-100} + 1))  # step changes to catch

run_as=()
if [ -n "${STEP_TIMING_USER:-}" ]; then
    user_home=$(mktemp -d)
    trap 'e2e_cleanup; rm -rf "$user_home"' EXIT
    chown "$STEP_TIMING_USER" "$user_home"
    # The show files are written here and typed into the program's file dialog.
    chmod a+rx "$E2E_TMP"
    run_as=(setpriv --reuid="$STEP_TIMING_USER" --regid="$(id -gn "$STEP_TIMING_USER")" --clear-groups --
            env HOME="$user_home" XDG_CONFIG_HOME="$user_home/.config" XDG_RUNTIME_DIR="$user_home")
fi

if [ -n "${STEP_TIMING_RIG:-}" ]; then
    config=$E2E_TMP/config
    if [ -n "${STEP_TIMING_USER:-}" ]; then
        config=$user_home/.config
    else
        export XDG_CONFIG_HOME=$config
    fi
    write_rig_conf "$config/lumiroute/rig.conf" "$STEP_TIMING_RIG" || fail "STEP_TIMING_RIG=$STEP_TIMING_RIG"
    [ -n "${STEP_TIMING_USER:-}" ] && chown -R "$STEP_TIMING_USER" "$config"
fi

start_xvfb
printf '%-18s %10s %10s %10s %16s %12s %6s  %s\n' hold_ms median_ms p99_ms max_ms drift_ms/1000 max_lag_ms steps \
    output_thread
for hold in "${holds[@]}"; do
    times=(${hold//\// })
    # Whole rounds of the times, and an even count, so that pans and times both run on
    # unbroken when the scene wraps to its first step.
    round=${#times[@]}
    ((round % 2)) && round=$((round * 2))
    steps=$((100 / round * round))
    mean=0
    for t in "${times[@]}"; do mean=$((mean + t)); done
    mean=$(((mean + ${#times[@]} - 1) / ${#times[@]}))
    seconds=$((mean * (changes + 5) / 1000 + 30))
    start_capture "$capture" "$seconds" --stamp
    start_program "${run_as[@]}" "$program"
    wait_for_window
    find_client_area

    show="$E2E_TMP/hold${hold//\//-}.lrt"
    pans=()
    for ((s = 0; s < steps; s++)); do pans+=("${times[s % ${#times[@]}]}:$((s % 2 ? 200 : 40))"); done
    write_show "$show" "${pans[@]}"
    open_show "$show"
    expect_slots 1 1 "40"
    click_play
    expect_slots 6 6 "255"
    enough() { [ "$(step_changes "$CAPTURE" | wc -l)" -ge "$changes" ]; }
    wait_for $((mean * (changes + 5) / 100 + 50)) enough || fail "hold $hold: too few step changes"
    click_stop
    expect_slots 6 6 "0"
    stop_program
    kill "$CAPTURE_PID" 2>/dev/null || true
    thread=$(sed -n 's/^lumiroute: output thread: //p' "$E2E_TMP/program.err" | head -n1)

    step_changes "$CAPTURE" | head -n "$changes" | python3 -c '
import os, sys
label, thread = sys.argv[1], sys.argv[2] or "-"
holds = [int(t) for t in label.split("/")]
times = [int(line.split()[0]) / 1000 for line in sys.stdin]
# The k-th step on the wire (counted from the step PLAY shows) holds the k-th time in turn.
due = [holds[k % len(holds)] for k in range(len(times) - 1)]
raw = [b - a - d for a, b, d in zip(times, times[1:], due)]
if os.environ.get("STEP_TIMING_RAW"):
    print(label, " ".join(f"{e:.1f}" for e in raw), file=sys.stderr)
errors = sorted(raw)
n = len(errors)
median = (errors[(n - 1) // 2] + errors[n // 2]) / 2
p99 = errors[min(n - 1, -(-99 * n // 100) - 1)]  # nearest rank
# The grid is the one the first tick sets: the frame of PLAY leaves at the end of its
# handler, a little after the moment the step times count from.
ticks = times[1:]
grid = [0.0]
for d in due[1:]:
    grid.append(grid[-1] + d)
lateness = [t - ticks[0] - g for t, g in zip(ticks, grid)]
mean_k = (len(ticks) - 1) / 2
mean_l = sum(lateness) / len(lateness)
drift = 1000 * sum((k - mean_k) * (l - mean_l) for k, l in enumerate(lateness)) / sum(
    (k - mean_k) ** 2 for k in range(len(ticks)))
# How far a tick ever fell behind the grid the first one set: late steps that
# the next ones make up for show here, not in the drift.
lag = max(lateness)
print(f"{label:<18} {median:10.2f} {p99:10.2f} {errors[-1]:10.2f} {drift:16.2f} {lag:12.1f} {n:6d}  {thread}")
' "$hold" "$thread"
done
