#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The audio input against a real sound server: a private pulseaudio (its own HOME and
# runtime folder, no system or user configuration, no sound card: a null sink) hears a
# 120 BPM click track played into its null sink, and beat_listen, which loads the audio
# module as the program does, listens to that sink's monitor. Checked: beats come, at
# 120 BPM, close to the true clicks (whose times the player takes from its own
# stream's latency); an input that does not exist and a missing server are one failure
# each; a server that hangs, or goes away, and comes back is failed and then heard
# again, and a device destroyed while the server hangs still ends.
# Exit 77 (skipped) where that cannot run.
#
#   audio_null_sink.sh BEAT_LISTEN CLICK_PLAY
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

listen=${1:-}
play=${2:-}
[ -n "$listen" ] && [ -x "$listen" ] && [ -n "$play" ] && [ -x "$play" ] ||
    skip "this build has no audio input (libaubio-dev or libpulse-dev missing)"
for tool in pulseaudio pactl timeout; do
    command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages pulseaudio, pulseaudio-utils)"
done
py=/usr/bin/python3
[ -x $py ] || skip "no /usr/bin/python3"

dir=$(mktemp -d)
pa_pid=""
listen_pid=""
stop_server() {
    if [ -n "$pa_pid" ]; then
        kill "$pa_pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pa_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pa_pid" 2>/dev/null
        wait "$pa_pid" 2>/dev/null
        pa_pid=""
    fi
}
cleanup() {
    [ -n "$listen_pid" ] && kill "$listen_pid" 2>/dev/null
    stop_server
    rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir/home" "$dir/run" "$dir/config"
chmod 700 "$dir/run"
export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run XDG_CONFIG_HOME=$dir/config
export PULSE_SERVER=unix:$dir/run/native
# Only the null sink and the socket: no card, no system configuration (-n), no D-Bus.
cat > "$dir/server.pa" <<CONF
load-module module-null-sink sink_name=lumiroute_test
load-module module-native-protocol-unix socket=$dir/run/native auth-anonymous=1
CONF
start_server() {
    # As root it warns that it is meant for users, and runs.
    pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no \
        -F "$dir/server.pa" --log-target=stderr >> "$dir/pulseaudio.log" 2>&1 &
    pa_pid=$!
    for _ in $(seq 50); do
        pactl info >/dev/null 2>&1 && return 0
        kill -0 "$pa_pid" 2>/dev/null || break
        sleep 0.1
    done
    return 1
}

# Waits (bounded) until FILE has a line matching PATTERN. An idle null sink renders its
# monitor only every two seconds or so until a stream asks for less, so a listener's
# first sound may take that long: the steps below start from its word, not a guess.
wait_for() {
    for _ in $(seq 100); do
        grep -q "$2" "$1" && return 0
        sleep 0.1
    done
    fail "no line '$2' in $1: $(cat "$1")"
}

# No server at all: one failure that says so, and nothing else.
PULSE_SERVER=unix:$dir/run/none timeout 20 "$listen" --seconds 2.5 > "$dir/none.txt" 2>&1 ||
    fail "beat_listen without a server: $(cat "$dir/none.txt")"
grep -q ' status 0 no sound server' "$dir/none.txt" || fail "no server, no failure: $(cat "$dir/none.txt")"
[ "$(grep -c ' status ' "$dir/none.txt")" -eq 1 ] || fail "no server, not one status: $(cat "$dir/none.txt")"
echo "ok: no server: $(grep ' status ' "$dir/none.txt" | cut -d' ' -f3-)"

start_server || { cat "$dir/pulseaudio.log"; skip "the private pulseaudio does not start here"; }

# An input the server does not have: one failure (retried, not repeated), no beat, no level.
timeout 20 "$listen" --input lumiroute_no_such_input --seconds 4.5 > "$dir/missing.txt" 2>&1 ||
    fail "beat_listen on a missing input: $(cat "$dir/missing.txt")"
grep -q ' status 0 the sound server has no input lumiroute_no_such_input' "$dir/missing.txt" ||
    fail "a missing input, no failure: $(cat "$dir/missing.txt")"
[ "$(grep -c ' status ' "$dir/missing.txt")" -eq 1 ] || fail "a missing input, not one status: $(cat "$dir/missing.txt")"
grep -qE ' (beat|level) ' "$dir/missing.txt" && fail "a missing input reported: $(cat "$dir/missing.txt")"
echo "ok: missing input: $(grep ' status ' "$dir/missing.txt" | cut -d' ' -f3-)"

# The clicks, heard.
timeout 40 "$listen" --input lumiroute_test.monitor --seconds 17 > "$dir/listen.txt" 2> "$dir/listen.err" &
listen_pid=$!
sleep 0.5
timeout 30 "$play" lumiroute_test 120 15 > "$dir/clicks.txt" || fail "click_play failed"
wait "$listen_pid" || fail "beat_listen failed: $(cat "$dir/listen.err")"
listen_pid=""
$py - "$dir/clicks.txt" "$dir/listen.txt" "$dir/listen.err" <<'PY' || fail "the clicks were not heard as they should be"
import re, sys
clicks = [float(l.split()[1]) for l in open(sys.argv[1]) if l.startswith("click ")]
lines = [l.split(None, 2) for l in open(sys.argv[2])]
beats = [(float(t), [float(x) for x in rest.split()]) for t, kind, rest in lines if kind == "beat"]
status = [rest.strip() for t, kind, rest in lines if kind == "status"]
levels = [float(rest) for t, kind, rest in lines if kind == "level"]
ok = True
def check(cond, what):
    global ok
    print(("ok: " if cond else "FAIL: ") + what)
    ok = ok and cond
check(status == ["1 listening to lumiroute_test.monitor (44100 Hz)"], "one status, working: %s" % status)
check(len(levels) > 100 and max(levels) > -40, "levels: %d, loudest %.1f dBFS" % (len(levels), max(levels) if levels else -999))
check(len(beats) >= 20, "%d beats for %d clicks" % (len(beats), len(clicks)))
start = clicks[0]
def error(t):
    return min((t - c for c in clicks), key=abs) * 1000.0
# Locked: from the first of five beats in a row within 70 ms of a click.
lock = None
for i in range(len(beats) - 4):
    if all(abs(error(b[0])) < 70 for b in beats[i:i + 5]):
        lock = beats[i][0] - start
        break
check(lock is not None, "locked")
if lock is not None:
    print("figure: lock after %.2f s of clicks" % lock)
after = [b for b in beats if b[0] > start + max(lock or 0, 5.0) and b[0] < clicks[-1] + 0.1]
check(len(after) >= 10, "%d beats after lock" % len(after))
if after:
    bpm = [b[1][0] for b in after]
    check(all(abs(x - 120) < 1 for x in bpm), "aubio's tempo after lock %.2f..%.2f BPM" % (min(bpm), max(bpm)))
    gaps = sorted(b[0] - a[0] for a, b in zip(after, after[1:]))
    fit = 60.0 / gaps[len(gaps) // 2]
    check(abs(fit - 120) < 1, "tempo of the beats' times %.2f BPM" % fit)
    errs = sorted(abs(error(b[0])) for b in after)
    med, p95 = errs[len(errs) // 2], errs[min(len(errs) - 1, int(len(errs) * 0.95))]
    print("figure: click to beat |error| median %.1f ms, p95 %.1f ms, signed median %.1f ms"
          % (med, p95, sorted(error(b[0]) for b in after)[len(after) // 2]))
    check(med < 25 and p95 < 50, "beats close to the clicks")
    late = sorted(b[1][2] for b in after)
    print("figure: beat reported %.1f ms (median) after it sounded, p95 %.1f ms"
          % (late[len(late) // 2], late[min(len(late) - 1, int(len(late) * 0.95))]))
    missed = sum(1 for c in clicks if c > start + max(lock or 0, 5.0) and min(abs(b[0] - c) for b in beats) > 0.07)
    check(missed <= 1, "%d clicks after lock without a beat" % missed)
m = re.search(r"stopped in ([0-9.]+) ms", open(sys.argv[3]).read())
if m: print("figure: device stopped in %s ms" % m.group(1))
sys.exit(0 if ok else 1)
PY

# The server hangs (stopped) mid-stream: the device says so, and says when sound comes
# again; a device destroyed while its read hangs still ends.
timeout 40 "$listen" --input lumiroute_test.monitor --seconds 10 > "$dir/hang.txt" 2>&1 &
listen_pid=$!
wait_for "$dir/hang.txt" ' status 1 '
sleep 0.5
kill -STOP "$pa_pid"
sleep 3
kill -CONT "$pa_pid"
wait "$listen_pid" || fail "beat_listen failed: $(cat "$dir/hang.txt")"
listen_pid=""
got=$(grep ' status ' "$dir/hang.txt" | cut -d' ' -f3- | paste -sd'|')
[ "$got" = "1 listening to lumiroute_test.monitor (44100 Hz)|0 the sound server stopped sending lumiroute_test.monitor|1 listening to lumiroute_test.monitor (44100 Hz)" ] ||
    fail "a hung server: $got"
echo "ok: hung server: $got"
timeout 20 "$listen" --input lumiroute_test.monitor --seconds 4 > "$dir/hung.txt" 2>&1 &
listen_pid=$!
wait_for "$dir/hung.txt" ' status 1 '
kill -STOP "$pa_pid"
wait "$listen_pid"
rc=$?
listen_pid=""
kill -CONT "$pa_pid"
[ "$rc" -eq 0 ] || fail "beat_listen did not end while the server hung (exit $rc): $(cat "$dir/hung.txt")"
echo "figure: device destroyed while its read hangs stopped in $(sed -n 's/.*stopped in \([0-9.]*\) ms/\1/p' "$dir/hung.txt") ms"

# The server goes away mid-stream, and comes back: failed once, then heard again by itself.
timeout 40 "$listen" --input lumiroute_test.monitor --seconds 9 > "$dir/away.txt" 2>&1 &
listen_pid=$!
wait_for "$dir/away.txt" ' status 1 '
stop_server
sleep 1.5
start_server || fail "the private pulseaudio does not start again"
wait "$listen_pid" || fail "beat_listen failed: $(cat "$dir/away.txt")"
listen_pid=""
got=$(grep ' status ' "$dir/away.txt" | cut -d' ' -f3 | tr -d '\n')
[[ $got =~ ^10+1$ ]] || fail "server away and back: statuses $got, wanted 1, 0 (one a reason), 1: $(grep ' status ' "$dir/away.txt")"
echo "ok: server away and back: $(grep ' status ' "$dir/away.txt" | cut -d' ' -f3- | paste -sd'|')"
echo "PASS"
