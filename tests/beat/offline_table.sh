#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CI's share of the beat table: every stimulus through beat_offline at full speed beside
# aubiotrack, with loose floors that a real fault breaks (a doubled or halved tempo, no
# lock, a change never followed, beats a block late). The goals (F >= 0.9, lock within
# 4 s, a jump followed within 6 s) are printed in the table, not asserted here.
#
#   offline_table.sh [BEAT_OFFLINE]     (LUMIROUTE_BEAT_OFFLINE wins when set)
#
# Exit 77 without aubiotrack, mir_eval or beat_offline (after the aubiotrack table).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
offline=${LUMIROUTE_BEAT_OFFLINE:-${1:-}}
command -v aubiotrack >/dev/null || { echo "SKIP: aubiotrack is missing (Debian package aubio-tools)"; exit 77; }
/usr/bin/python3 -c "import numpy, mir_eval" 2>/dev/null ||
    { echo "SKIP: /usr/bin/python3 has no mir_eval (Debian package python3-mir-eval)"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if [ -z "$offline" ] || [ ! -x "$offline" ]; then
    bash "$here/beat_table.sh" "$out"
    echo "SKIP: beat_offline is not built here (${offline:-no path given})"
    exit 77
fi
floors=()
for stim in click_120 click_70 house_128 rock_100_swing house_128_snr10; do
    floors+=(--expect "$stim.beat_offline.f>=0.8" --expect "$stim.beat_offline.lock_s<=8")
done
# Aubiotrack itself halves the fastest tempi; ours folds into 70-180, so the beat
# (or every other one) is there.
floors+=(--expect "click_180.beat_offline.amlt>=0.7" --expect "house_174.beat_offline.amlt>=0.7")
floors+=(--expect "ramp_up_3.beat_offline.amlt>=0.7" --expect "house_128_snr3.beat_offline.amlt>=0.6")
floors+=(--expect "jump_30.beat_offline.follow1_s<=12" --expect "break_8.beat_offline.follow1_s<=10")
# Beats a hop or more late (no lag compensation, or compensation applied twice) show here.
floors+=(--expect "click_120.beat_offline.err_median_ms<=30" --expect "house_128.beat_offline.err_p95_ms<=70")
bash "$here/beat_table.sh" "$out" --beat-offline "$offline" "${floors[@]}"
