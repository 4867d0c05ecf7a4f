#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The beat table per stimulus beside aubiotrack: every stimulus through beat_offline at
# full speed, and with --realtime each one also played in real time through a private
# PulseAudio into beat_listen (about 9 minutes of music) and, with --program, into the
# program itself, its steps read on the Art-Net wire (as long again, under Xvfb, as root).
#
#   bench/beat_table.sh [--realtime] [--program] [BUILD_DIR]     (default build/)
#
# Tools not built show as absent rows; nothing is asserted.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
realtime=false program=false build=$root/build
while [ $# -gt 0 ]; do
    case "$1" in
        --realtime) realtime=true ;;
        --program) program=true ;;
        *) build=$1 ;;
    esac
    shift
done
find_tool() { find "$build" -type f -name "$1" -perm -u+x 2>/dev/null | head -n 1; }
offline=${LUMIROUTE_BEAT_OFFLINE:-$(find_tool beat_offline)}
listen=${LUMIROUTE_BEAT_LISTEN:-$(find_tool beat_listen)}
out=$build/bench-logs/beat
rm -rf "$out"
mkdir -p "$out"
echo "## Offline, full speed (beat_offline: ${offline:-not built})"
bash "$root/tests/beat/beat_table.sh" "$out/offline" ${offline:+--beat-offline "$offline"}
all=$(/usr/bin/python3 "$root/tests/beat/stimuli.py" list | awk '{ print $1 }')
if $realtime; then
    echo
    echo "## Real time through the null sink: beat_listen (${listen:-not built})"
    # shellcheck disable=SC2086
    LUMIROUTE_BEAT_NO_FLOORS=1 bash "$root/tests/beat/null_sink_beat.sh" listen "$listen" $all || true
fi
if $program; then
    echo
    echo "## Real time through the null sink: the program's steps on the Art-Net wire"
    # shellcheck disable=SC2086
    LUMIROUTE_BEAT_NO_FLOORS=1 OWN_NETNS_SECONDS=900 bash "$root/tests/beat/null_sink_beat.sh" program "$build/lumiroute" \
        "$build/tests/artnet_capture" "$build/tests/layout_position" $all || true
fi
