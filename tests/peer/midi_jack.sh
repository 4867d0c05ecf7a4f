#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's MIDI controller on a private JACK server (dummy back end, no sound
# hardware) against a virtual pad controller (python3-rtmidi): notes and a CC reach the
# Art-Net wire, the pads are lit at connect, on a desk click and while a scene plays,
# a controller that goes away costs one line and is taken up again when it comes back.
# Prints note -> ArtDmx beside click -> ArtDmx. Exit 77 (skipped) where JACK cannot run.
#
#   midi_jack.sh PROGRAM ARTNET_CAPTURE LAYOUT_POSITION
#
# With --beats, the MIDI clock as the beat source instead (`beat_source = midi`, JACK's
# period 64 frames = 1.3 ms, in a network namespace of its own for the OSC remote's fixed
# ports): a show of one-beat steps (01:00) played in beats ("beat" 1, then PLAY over OSC)
# while the controller sends Start and a 128 BPM clock, printing each beat's time. Every
# step change after PLAY must fall within 25 ms of a clock beat, every beat must have its
# step, the beat source must show 128 BPM, and a Start sent mid-playback (just after step
# 2) must put step 1 on that Start's beat (within 50 ms: it answers the clock's word,
# which comes with that beat, and may follow that beat's own step by a frame interval),
# step 2 on the beat after. Prints figure: lines.
# Exit 77 also without root or a network namespace, or without oscsend and oscdump.
#
#   midi_jack.sh --beats PROGRAM ARTNET_CAPTURE LAYOUT_POSITION
set -uo pipefail

# JACK keeps its servers in a table of eight in /dev/shm, and an entry of a server that
# was killed hard stays there for good: a machine on which eight such servers ended
# starts no JACK under a new name. With root, our JACK gets a /dev/shm of its own (a
# mount namespace of the test's), so that neither others' leftovers nor ours count.
own_shm() {
    if [ -z "${MIDI_JACK_OWN_SHM:-}" ] && [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
        exec unshare -m --propagation private -- env MIDI_JACK_OWN_SHM=1 bash "$0" "$@"
    fi
    if [ -n "${MIDI_JACK_OWN_SHM:-}" ]; then
        mount -t tmpfs -o mode=1777,size=512m lumiroute-jack /dev/shm || { echo "FAIL: no /dev/shm of our own" >&2; exit 1; }
    fi
}

mode=pads
if [ "${1:-}" = --beats ]; then
    mode=beats
    export OWN_NETNS_SECONDS=90
    source "$(dirname "$0")/osc_lib.bash"
    enter_own_netns "$0" "$@"
    own_shm "$@"
    shift
else
    own_shm "$@"
fi

skip() { echo "SKIP: $*"; exit 77; }
PY=/usr/bin/python3
for tool in jackd jack_lsp Xvfb xdotool timeout; do
    command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages jackd2, xvfb, xdotool)"
done
"$PY" -c 'import rtmidi' 2>/dev/null || skip "python3-rtmidi is missing"
"$PY" -c 'import rtmidi, sys; sys.exit(rtmidi.API_UNIX_JACK not in rtmidi.get_compiled_api())' ||
    skip "python3-rtmidi has no JACK"

source "$(dirname "$0")/../e2e/lib.bash"
program=$1
capture=$2
use_layout "$3"

# JACK of the test's own: its server name, home and runtime folder, no D-Bus, no
# reservation of sound cards (jackd, not jackdbus: no session bus here).
export HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$E2E_TMP/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export JACK_DEFAULT_SERVER="lumiroute_test_$$" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
unset DBUS_SESSION_BUS_ADDRESS
period=256
[ "$mode" = beats ] && period=64
timeout -k 5 170 jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" \
    >"$E2E_TMP/jackd.log" 2>&1 &
E2E_PIDS+=($!)
JACKD_PID=$!
jack_up() { jack_lsp 2>/dev/null | grep -q '^system:'; }
wait_for 100 jack_up || skip "JACK does not start here: $(tail -n3 "$E2E_TMP/jackd.log" | tr '\n' ' ')"

start_xvfb  # first: the controller's clicks go to its display

# The controller reads its commands from a FIFO held open by this shell.
CONTROLLER_LOG="$E2E_TMP/controller.log"
: >"$CONTROLLER_LOG"
mkfifo "$E2E_TMP/commands"
"$PY" "$(dirname "$0")/midi_controller.py" "Virtual APC" "$E2E_TMP/commands" "$CONTROLLER_LOG" \
    >"$E2E_TMP/controller.out" 2>"$E2E_TMP/controller.err" &
E2E_PIDS+=($!)
exec 7>"$E2E_TMP/commands"
wait_for 100 grep -q ready "$E2E_TMP/controller.out" || fail "no controller: $(cat "$E2E_TMP/controller.err")"
say() { echo "$*" >&7; }
# Waits for the controller to have received the hex bytes $1 since the mark's line $2.
received_since() { tail -n "+$2" "$CONTROLLER_LOG" | grep -Eq "^in [0-9]* $1\$"; }
expect_led() { wait_for 50 received_since "$1" "$2" || fail "controller never got '$1': $(tail -n 8 "$CONTROLLER_LOG")"; }
log_line() { echo $(($(wc -l <"$CONTROLLER_LOG") + 1)); }

if [ "$mode" = beats ]; then
    source "$(dirname "$0")/../e2e/playback_lib.bash"
    osc_settings
    printf 'midi = Virtual APC\nmidi_api = jack\nbeat_source = midi\n' >>"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
    start_oscdump
    start_capture "$capture" 60 --stamp
    start_program "$program"
    wait_for_window
    find_client_area
    wait_for 50 grep -q "MIDI controller Virtual APC" "$E2E_TMP/program.err" || fail "not connected: $(cat "$E2E_TMP/program.err")"
    show="$E2E_TMP/beats.lrt"
    write_show "$show" 1000:10 1000:20 1000:30 1000:40
    open_show "$show"
    send /lumiroute/beat i 1
    # 28 beats, 13 s: five to lock, PLAY, two rounds of the scene, a Start, two more.
    say "clockbg 128 28"
    sleep 2.5
    mark "tempo"
    send /lumiroute/state
    wait_for 50 bash -c "sed -n '/^---- tempo/,\$p' '$DUMP' | grep -q ' /lumiroute/bpm f 128'" ||
        fail "the beat source shows no 128 BPM: $(grep '/lumiroute/bpm ' "$DUMP" | tail -n 3) $(grep 'beat/source' "$DUMP" | tail -n 1)"
    bpm_shown=$(sed -n '/^---- tempo/,$p' "$DUMP" | grep ' /lumiroute/bpm f' | tail -n1 | awk '{print $NF}')
    send /lumiroute/play
    expect_slots 6 6 "255"
    sleep 3.5
    # Just after a step 2 begins: its next beat would be step 3, the Start makes it step 1.
    wait_for 30 bash -c "tail -n 30 '$CAPTURE' | awk '{print \$4}' | uniq | tail -n 2 | tr '\n' ' ' | grep -qx '10 20 '" ||
        fail "no step 2 after step 1: $(step_changes "$CAPTURE" | tail -n 4 | tr '\n' ' ')"
    say "restart"
    sleep 2.5
    send /lumiroute/stop
    expect_slots 6 6 "0"
    step_changes "$CAPTURE" >"$E2E_TMP/steps.txt"
    wait_for 100 grep -q "MIDI clock stopped at" "$E2E_TMP/program.err" || fail "the clock did not stop"
    heard=$(grep -o "MIDI clock stopped at [0-9.]*" "$E2E_TMP/program.err" | tail -n1 | awk '{print $5}')
    "$PY" - "$CONTROLLER_LOG" "$E2E_TMP/steps.txt" "$bpm_shown" "$heard" <<'PY' || fail "steps off the MIDI clock's beats"
import statistics
import sys

log, steps_path, shown, heard = sys.argv[1:5]
beats, starts = [], []
for line in open(log):
    f = line.split()
    if f[0] == "beat":
        beats.append((int(f[1]) * 1e-3, int(f[2])))
    elif f[0] == "sent" and f[2] == "start":
        starts.append(int(f[1]) * 1e-3)
steps = [(int(r.split()[0]) * 1e-3, int(r.split()[1])) for r in open(steps_path) if r.strip()]
problems = []
if len(starts) != 2:
    problems.append("the controller sent %d Starts, not 2" % len(starts))
restart = next(t for t, n in beats if n == 0 and t > starts[-1]) if len(starts) == 2 else None
# The first change is PLAY itself, off the beat; each later one is a step on a beat.
play, changes = steps[0][0], steps[1:]
# The Start's step 1 is an answer to the clock's word, not a step the clock timed: JACK
# hands the Start over with that beat's clock, so the step the beat had may reach the
# wire first, and step 1 then waits out the wire's frame interval (22.7 ms, 44 frames a
# second). Its own bound below.
near = [(t, pan) for t, pan in changes if restart is not None and abs(t - restart) <= 50.0]
answer = near[-1] if near and near[-1][1] == 10 and near[-1][0] > restart else None
errors = sorted(min(abs(t - b) for b, _ in beats) for t, p in changes if (t, p) != answer)
if len(errors) < 8:
    problems.append("only %d step changes: %s" % (len(errors), steps))
else:
    p95 = errors[min(len(errors) - 1, int(round(0.95 * (len(errors) - 1))))]
    print("figure: MIDI clock (JACK period 1.3 ms) steps against the clock's beats over %d steps: "
          "median %.2f ms, p95 %.2f ms, max %.2f ms; tempo shown %s BPM, heard %s BPM"
          % (len(errors), statistics.median(errors), p95, errors[-1], shown, heard))
    if errors[-1] > 25.0:
        problems.append("a step %.2f ms off the clock's beats" % errors[-1])
# No beat between PLAY and the last step goes without its step.
last = changes[-1][0] if changes else play
missed = [b for b, _ in beats if play + 25.0 < b < last - 25.0 and b != restart and min(abs(t - b) for t, _ in changes) > 25.0]
if missed:
    problems.append("%d beats without a step, the first at %.0f ms after PLAY" % (len(missed), missed[0] - play))
if restart is not None:
    after = [(t, pan) for t, pan in changes if t > restart + 50.0]
    if not near or near[-1][1] != 10:
        problems.append("the Start's beat shows %s, not step 1 (pan 10)" % near)
    else:
        print("figure: MIDI Start mid-playback: step 1 %.2f ms after the Start's beat%s"
              % (near[-1][0] - restart, "" if len(near) == 1 else ", after %s" % [p for _, p in near[:-1]]))
    if not after or after[0][1] != 20 or abs(after[0][0] - restart - 60000.0 / 128) > 25.0:
        problems.append("after the Start's step 1 came %s, not step 2 a beat later" % after[:1])
if not 127.5 < float(shown) < 128.5:
    problems.append("the beat source shows %s BPM" % shown)
for p in problems:
    print("FAIL:", p, file=sys.stderr)
if problems:
    print("steps (ms after PLAY, pan):", [(round(t - play, 1), p) for t, p in steps], file=sys.stderr)
    print("beats (ms after PLAY, n):", [(round(b - play, 1), n) for b, n in beats if b > play - 500], file=sys.stderr)
sys.exit(1 if problems else 0)
PY
    kill -0 "$PROGRAM_PID" || fail "the program ended"
    stop_program
    say quit
    echo "PASS: the MIDI clock drives playback in beats"
    exit 0
fi

export XDG_CONFIG_HOME="$E2E_TMP/config"
mkdir -p "$XDG_CONFIG_HOME/lumiroute"
printf 'midi = Virtual APC\nmidi_api = jack\n' >"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
cat >"$XDG_CONFIG_HOME/lumiroute/midi.conf" <<'CONF'
note 1 56 = colour/3
note 1 57 = colour/5
cc 1 48 = speed
note 1 60 = edit
note 1 61 = step/forward
note 1 62 = end
note 1 63 = play
note 1 64 = stop
bogus line
CONF

start_capture "$capture" 160 --stamp
at_start=$(log_line)
start_program "$program"
wait_for_window
find_client_area
wait_for 50 test -s "$CAPTURE" || fail "no Art-Net packet after start-up"
grep -q "midi.conf:9: " "$E2E_TMP/program.err" || fail "bad line not named: $(cat "$E2E_TMP/program.err")"

# Found by the program's own scan and connected; every mapped pad's lamp at connect.
wait_for 50 grep -q "MIDI controller Virtual APC" "$E2E_TMP/program.err" || fail "not connected: $(cat "$E2E_TMP/program.err")"
expect_led "90 38 00" "$at_start"
expect_led "90 39 00" "$at_start"

# A note presses its colour; its pad is lit, the other's goes dark.
mark=$(log_line)
say "note 1 56 127"
say "note 1 56 0"
expect_slots 5 5 "36"
expect_led "90 38 7f" "$mark"
# A click at the desk: the wire and the pads follow.
mark=$(log_line)
click_control VFarbe5
expect_slots 5 5 "68"
expect_led "90 39 7f" "$mark"
expect_led "90 38 00" "$mark"

# A CC across the speed bar's range: both ends differ on the wire.
say "cc 1 48 0"
sleep 0.3
low=$(last_slots 3 3)
say "cc 1 48 127"
wait_for 50 bash -c "[ \"\$(tail -n1 '$CAPTURE' | awk '{print \$6}')\" != '$low' ]" || fail "CC 48 did not move speed ($low)"
high=$(last_slots 3 3)
echo "speed: CC 0 -> $low, CC 127 -> $high"

# A scene of two steps from the pads (colour 3, then colour 5), played: the lamps
# follow the steps.
say "note 1 60 127"
say "note 1 56 127"
say "note 1 61 127"
say "note 1 57 127"
say "note 1 62 127"
sleep 0.5
mark=$(log_line)
say "note 1 63 127"
expect_led "90 38 7f" "$mark"
expect_led "90 39 7f" "$mark"
mark=$(log_line)
wait_for 40 received_since "90 3[89] 7f" "$mark" || fail "no lamp changes while playing: $(tail -n 6 "$CONTROLLER_LOG")"
say "note 1 64 127"
sleep 0.5

# A clock at 128 BPM (JACK stamps each period's messages together: 5.3 ms of jitter);
# where no beat source takes it, the program says the tempo it heard.
say "clock 128 8"
wait_for 100 grep -q "MIDI clock stopped at" "$E2E_TMP/program.err" || fail "no MIDI clock: $(cat "$E2E_TMP/program.err")"
bpm=$(grep -o "MIDI clock stopped at [0-9.]*" "$E2E_TMP/program.err" | tail -n1 | awk '{print $5}')
echo "figure: MIDI clock at 128 BPM over 8 beats, JACK period 5.3 ms: heard $bpm BPM"
awk -v b="$bpm" 'BEGIN { exit !(b > 127.5 && b < 128.5) }' || fail "tempo $bpm"

# The controller goes away: one line; it comes back and is taken up again, lit anew.
say "close"
wait_for 50 grep -q "MIDI controller gone" "$E2E_TMP/program.err" || fail "loss not noticed"
[ "$(grep -c "MIDI controller gone" "$E2E_TMP/program.err")" -eq 1 ] || fail "said more than once"
sleep 1
mark=$(log_line)
say "open"
wait_for 60 bash -c "[ \$(grep -c 'MIDI controller Virtual APC' '$E2E_TMP/program.err') -ge 2 ]" || fail "not taken up again"
expect_led "90 38 (00|7f)" "$mark"
say "note 1 56 127"
expect_slots 5 5 "36"

# Learn from the dialog (DMX menu, its last entry): Lernen, a click on VFarbe7 at the
# desk, then a pad the mapping did not know; midi.conf keeps it and the pad drives it.
xdotool windowactivate --sync "$WINDOW_ID" 2>/dev/null || true
xdotool key --window "$WINDOW_ID" alt+s Right Up Return
wait_for 50 xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^MIDI$' || fail "no MIDI dialog"
DIALOG_ID=$(xdotool search --onlyvisible --pid "$PROGRAM_PID" --name '^MIDI$' | head -n1)
xdotool windowactivate --sync "$DIALOG_ID" 2>/dev/null || true
xdotool key --window "$DIALOG_ID" alt+l
sleep 0.3
click_control VFarbe7
expect_slots 5 5 "100"
sleep 0.2
say "note 1 70 127"
wait_for 50 grep -q "^note 1 70 = colour/7$" "$XDG_CONFIG_HOME/lumiroute/midi.conf" ||
    fail "not learned: $(cat "$XDG_CONFIG_HOME/lumiroute/midi.conf")"
click_control VFarbe3
expect_slots 5 5 "36"
say "note 1 70 127"
expect_slots 5 5 "100"
say "note 1 56 127"
expect_slots 5 5 "36"

# A flood of CCs does not hold the window: a click in the middle of it reaches the
# wire, and the flood's last value is the speed the bar ends on.
say "cc 1 48 0"
expect_slots 3 3 "$low"
say "flood 20000"
sleep 0.2
flood_click=$(date +%s%N)
click_control VFarbe5
expect_slots 5 5 "68"
echo "figure: click -> ArtDmx during a flood of 20000 CCs: $((($(date +%s%N) - flood_click) / 1000000)) ms (upper bound, polled)"
wait_for 100 grep -q "^flooded" "$CONTROLLER_LOG" || fail "flood never ended"
expect_slots 3 3 "$high"
grep "^flooded" "$CONTROLLER_LOG" | awk '{ printf "flood: %d messages in %.0f ms\n", $4, ($3 - $2) / 1000 }'
click_control VFarbe3
expect_slots 5 5 "36"

# Latency: a note and a click each turn colours 3 and 5 in turn; from the moment each
# left to the first ArtDmx carrying it.
for round in 1 2 3 4 5 6 7 8 9 10; do
    say "note 1 57 127"; expect_slots 5 5 "68"; sleep 0.15
    say "note 1 56 127"; expect_slots 5 5 "36"; sleep 0.15
done
for round in 1 2 3 4 5 6 7 8 9 10; do
    say "click $(at_control VFarbe5)"; expect_slots 5 5 "68"; sleep 0.15
    say "click $(at_control VFarbe3)"; expect_slots 5 5 "36"; sleep 0.15
done
"$PY" - "$CONTROLLER_LOG" "$CAPTURE" <<'PY'
import sys
log, capture = sys.argv[1:3]
wire = []
for line in open(capture):
    f = line.split()
    wire.append((int(f[0]), f[3 + 4]))  # stamp, slot 5
value = {"56": "36", "57": "68", "VFarbe3": "36", "VFarbe5": "68"}
sent = {"note": [], "click": []}
for line in open(log):
    f = line.split()
    if f[0] != "sent":
        continue
    if f[2] == "note" and f[4] in ("56", "57") and f[5] == "127":
        sent["note"].append((int(f[1]), value[f[4]]))
    elif f[2] == "click":
        sent["click"].append((int(f[1]), None, f[3], f[4]))
# Clicks alternate colour 5 and 3, starting with 5.
sent["click"] = [(t, "68" if i % 2 == 0 else "36") for i, (t, *_r) in enumerate(sent["click"])]
for kind in ("note", "click"):
    lat = []
    for t, want in sent[kind][-20:]:
        later = [s for s, v in wire if s >= t and v == want]
        if later:
            lat.append((later[0] - t) / 1000.0)
    lat.sort()
    if lat:
        print("figure: %s -> ArtDmx median %.2f ms, max %.2f ms over %d" % (kind, lat[len(lat) // 2], lat[-1], len(lat)))
PY

kill -0 "$PROGRAM_PID" || fail "the program ended"
stop_program
say quit
echo "PASS"
