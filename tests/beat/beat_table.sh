#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The made music through the offline trackers at full speed, scored in one table:
#
#   beat_table.sh OUTDIR [--beat-offline PATH] [--only NAME]... [--expect STIM.TOOL.KEY>=V]...
#
# Debian's aubiotrack (defaults, as an operator would run it) is the reference line;
# beat_offline is ours, the same analysis and tempo rules as the listening module, and
# when it takes --clock its beat clock's beats are scored as a tool of their own
# (beat_offline_clock). OUTDIR keeps the stimuli and every tool's beats. Exit 1 when an
# --expect fails, 2 on bad use.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
out=${1:?usage: beat_table.sh OUTDIR [--beat-offline PATH] [--only NAME]... [--expect ...]}
shift
offline=""
only=()
expects=()
while [ $# -gt 0 ]; do
    case "$1" in
        --beat-offline) offline=${2:-}; shift ;;
        --only) only+=("${2:?--only needs a name}"); shift ;;
        --expect) expects+=(--expect "${2:?--expect needs STIM.TOOL.KEY>=VALUE}"); shift ;;
        *) echo "beat_table.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
mkdir -p "$out"
rm -f "$out"/*.txt
"$py" "$here/stimuli.py" make "$out" "${only[@]}" || exit 2

# run TOOL COMMAND...: the command's beats on each stimulus into NAME.TOOL.txt, bounded,
# and the time it took per minute of music.
run() {
    local tool=$1 wav name start end music=0
    shift
    start=$(date +%s.%N)
    for wav in "$out"/*.wav; do
        name=${wav%.wav}
        timeout 120 "$@" "$wav" >"$name.$tool.txt" 2>"$name.$tool.err" ||
            echo "beat_table.sh: $tool failed on $(basename "$wav"): $(tail -n 2 "$name.$tool.err" | tr "\n" " ")" >&2
        music=$("$py" -c "import json,sys; print($music + json.load(open(sys.argv[1]))['seconds'])" "$name.json")
    done
    end=$(date +%s.%N)
    awk -v t="$tool" -v s="$start" -v e="$end" -v m="$music" \
        'BEGIN { printf "figure: beat.offline.%s.seconds_per_music_minute %.3f\n", t, (e - s) / m * 60 }' >>"$out/speed.txt"
}
: >"$out/speed.txt"
tools=aubiotrack
run aubiotrack aubiotrack -i
if [ -n "$offline" ]; then
    tools+=,beat_offline
    run beat_offline "$offline"
    first=$(ls "$out"/*.wav | head -n 1)
    if timeout 120 "$offline" --clock "$first" >/dev/null 2>&1; then
        tools+=,beat_offline_clock
        run beat_offline_clock "$offline" --clock
    fi
fi
"$py" "$here/score.py" --table "$out" --tools "$tools" --json "$out/scores.json" "${expects[@]}"
status=$?
cat "$out/speed.txt"
exit $status
