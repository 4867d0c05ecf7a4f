#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The made music played in real time into a null sink of a private PulseAudio, and what
# a listener of its monitor makes of it, scored against the true beats:
#
#   null_sink_beat.sh listen BEAT_LISTEN [STIMULUS...]
#       the audio module's own listener: its beat reports are the detected beats
#   null_sink_beat.sh program LUMIROUTE ARTNET_CAPTURE LAYOUT_POSITION [STIMULUS...]
#       the real program under its own Xvfb, in a network namespace of its own, hearing
#       the monitor (beat_source = audio), playing a scene of one-beat steps in beats;
#       each step's arrival on the Art-Net wire is a detected beat
#
# Default stimuli: click_120 and house_128_30s (30 s each). LUMIROUTE_BEAT_LISTEN wins
# over the listener given. The floor is loose (no beats or a wrong tempo fail it;
# LUMIROUTE_BEAT_NO_FLOORS=1 leaves it out); the table shows the figures. Exit 77 where the sound server, the listener or the program's word `beat` is
# not there.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
mode=${1:-}
skip() { echo "SKIP: $*"; exit 77; }
case "$mode" in
    listen)
        listener=${LUMIROUTE_BEAT_LISTEN:-${2:-}}
        shift 2 2>/dev/null || shift $#
        ;;
    program)
        if [ -z "${LUMIROUTE_OSC_NETNS:-}" ]; then
            [ $# -ge 4 ] || { echo "usage: null_sink_beat.sh program LUMIROUTE ARTNET_CAPTURE LAYOUT_POSITION [STIMULUS...]" >&2; exit 2; }
        fi
        ;;
    *) echo "usage: null_sink_beat.sh listen BEAT_LISTEN [STIMULUS...] | program LUMIROUTE ARTNET_CAPTURE LAYOUT_POSITION [STIMULUS...]" >&2; exit 2 ;;
esac
for tool in pulseaudio paplay parec pactl timeout; do
    command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages pulseaudio, pulseaudio-utils)"
done
"$py" -c "import numpy, scipy, mir_eval" 2>/dev/null || skip "/usr/bin/python3 lacks numpy, scipy or mir_eval (python3-mir-eval)"

if [ "$mode" = program ]; then
    # Two stimuli of 30 s in real time, the program's start, and the file dialog.
    export OWN_NETNS_SECONDS=${OWN_NETNS_SECONDS:-170}
    source "$here/../peer/osc_lib.bash"
    enter_own_netns "$0" "$@"
    source "$here/../e2e/lib.bash"
    source "$here/../e2e/playback_lib.bash"
    set +e
    program=$2 capture_tool=$3
    use_layout "$4"
    shift 4
    tmp=$E2E_TMP
    pids=()
else
    [ -n "$listener" ] && [ -x "$listener" ] || skip "beat_listen is not built here (${listener:-no path given})"
    tmp=$(mktemp -d)
    pids=()
    # shellcheck disable=SC2154 # p is the trap's own loop variable
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done; [ -n "${LUMIROUTE_BEAT_KEEP:-}" ] && cp -r "$tmp" "$LUMIROUTE_BEAT_KEEP"; rm -rf "$tmp"' EXIT
    fail() { echo "FAIL: $*" >&2; exit 1; }
fi
stimuli=("$@")
[ ${#stimuli[@]} -gt 0 ] || stimuli=(click_120 house_128_30s)

# The sound server: a runtime folder and home of its own, no configuration but ours
# (-n), one null sink and the native protocol on a socket here, and no autospawn of
# anyone else's by a client.
mkdir -p "$tmp/run" "$tmp/home"
chmod 700 "$tmp/run"
export XDG_RUNTIME_DIR=$tmp/run HOME=$tmp/home PULSE_RUNTIME_PATH=$tmp/run/pulse
export PULSE_SERVER=unix:$tmp/run/native
printf 'autospawn = no\n' >"$tmp/client.conf"
export PULSE_CLIENTCONFIG=$tmp/client.conf
unset PULSE_SINK PULSE_SOURCE
# As root pulseaudio warns that it is meant for a user, and runs.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=lumiroute_test rate=44100 channels=1" \
    -L "module-native-protocol-unix socket=$tmp/run/native auth-anonymous=1" 2>"$tmp/pulse.log" &
pulse_pid=$!
pids+=("$pulse_pid")
[ "$mode" = program ] && E2E_PIDS+=("$pulse_pid")
up=false
for _ in $(seq 50); do
    pactl list short sources 2>/dev/null | grep -q lumiroute_test.monitor && { up=true; break; }
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.1
done
$up || skip "the sound server does not run here: $(tail -n 3 "$tmp/pulse.log" | tr '\n' ' ')"

"$py" "$here/stimuli.py" make "$tmp/stim" "${stimuli[@]}" || exit 2
seconds_of() { "$py" -c "import json,sys; print(json.load(open(sys.argv[1]))['seconds'])" "$tmp/stim/$1.json"; }

if [ "$mode" = program ]; then
    osc_settings
    printf 'beat_source = audio\naudio_input = lumiroute_test.monitor\n' >>"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
    total=0
    for s in "${stimuli[@]}"; do total=$((total + $(seconds_of "$s") + 5)); done
    start_oscdump
    start_xvfb
    start_capture "$capture_tool" $((total + 40)) --stamp
    start_program "$program"
    wait_for_window
    find_client_area
    # Four steps of 01:00 (one beat each in beats), each with its own pan.
    write_show "$tmp/beats.lrt" 1000:10 1000:80 1000:150 1000:220
    open_show "$tmp/beats.lrt"
    send /lumiroute/ping i 1
    send /lumiroute/ping i 2
    mark "beat on"
    send /lumiroute/beat i 1
    wait_for 50 bash -c "sed -n '/^---- beat on/,\$p' '$DUMP' | grep -q '^/lumiroute/beat \\|lumiroute/beat [TiF]'" ||
        skip "the program does not know the word beat yet: $(tail -n 3 "$DUMP" | tr '\n' ' ')"
    send /lumiroute/play
    expect_dump "/lumiroute/playing T"
fi

status=0
for s in "${stimuli[@]}"; do
    secs=$(seconds_of "$s")
    if [ "$mode" = listen ]; then
        # Its own bound beside --seconds: a listener that hangs fails here, not CTest.
        timeout -k 2 $((secs + 15)) "$listener" --input lumiroute_test.monitor --seconds $((secs + 3)) \
            >"$tmp/$s.listen.log" 2>"$tmp/$s.listen.err" &
        lpid=$!
        pids+=("$lpid")
        sleep 1  # the listener's stream open before the music: its first beats count
    fi
    "$py" "$here/realtime.py" play "$tmp/stim/$s.wav" lumiroute_test "$tmp/$s.t0" || fail "playing $s"
    if [ "$mode" = listen ]; then
        wait "$lpid"
        rc=$?
        [ "$rc" -eq 0 ] || fail "beat_listen ended with status $rc: $(tail -n 3 "$tmp/$s.listen.err")"
        "$py" "$here/realtime.py" beats "$tmp/$s.t0" listen "$tmp/$s.listen.log" >"$tmp/stim/$s.beat_listen.txt"
        tool=beat_listen
    else
        sleep 2  # the last steps reach the wire
        "$py" "$here/realtime.py" beats "$tmp/$s.t0" artnet "$CAPTURE" |
            awk -v end="$secs" '$1 <= end' >"$tmp/stim/$s.lumiroute_wire.txt"
        tool=lumiroute_wire
    fi
done
if [ "$mode" = program ]; then
    send /lumiroute/stop
    stop_program
fi

expects=()
for s in "${stimuli[@]}"; do
    [ -n "${LUMIROUTE_BEAT_NO_FLOORS:-}" ] && break  # the bench: figures only
    # In real time the same music does not give the same run twice: the clock may start
    # on the off-beats and take a while to leave them, and the input's time stamps can be
    # tens of ms off for a run when the machine is busy at the stream's start. So only the
    # beat at some metrical level is held here (no beats, a wrong or stalled tempo fail
    # it); the deterministic offline table holds F, lock and error, and this table shows
    # them.
    expects+=(--expect "$s.$tool.amlt>=0.4")
done
"$py" "$here/score.py" --table "$tmp/stim" --tools "$tool" "${expects[@]}" || status=1
exit $status
