#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A stand-in for beat_listen with its interface (--input SOURCE --seconds N; a line per
# report, those of beats as "SECONDS beat BPM CONFIDENCE"), for working on the sound-server path
# where the tool is not built: it records the input and runs aubiotrack afterwards, so
# its beats are aubiotrack's, on the monitor's timeline.
set -euo pipefail
input="" seconds=""
while [ $# -gt 0 ]; do
    case "$1" in
        --input) input=$2; shift ;;
        --seconds) seconds=$2; shift ;;
    esac
    shift
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
origin=$(/usr/bin/python3 "$(dirname "$0")/realtime.py" record "$input" "$seconds" "$tmp/heard.wav")
aubiotrack -i "$tmp/heard.wav" | awk -v o="$origin" '{ printf "%.6f beat 0 0\n", o / 1e9 + $1 }'
