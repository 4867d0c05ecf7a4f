#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An Ableton Link session between a plain Link peer (link_peer, built from
# ableton-link-dev) and our Link module as the program loads it (link_listen). Link
# discovers its peers by UDP multicast (224.76.78.75:20808) on every interface that has
# an address, so both run in network namespaces of their own, made here: the peer in
# one, our side in the other, joined by a veth pair with TEST-NET-1 addresses
# (192.0.2.0/24) and a multicast route, and nothing else but loopback. Two namespaces
# rather than one, so that the session's messages and its clock measurements cross a
# real link instead of staying on one loopback.
#
# Checked: our side says when the peer has joined (Status "Link: 1 Teilnehmer") and
# when it has gone ("Link: kein Teilnehmer", ok 0); a tempo the peer sets (128 BPM)
# reaches our reports within 3 s; a tempo we set (100 BPM, with a beat half a beat off
# the session's) reaches the peer within 3 s and leaves the session's phase alone; our
# reports' beat phase (quantum 4, so beat 1 included) matches the beat times the peer
# prints within 2 ms throughout; once we are alone, a tempo we set with a beat of our
# own (110 BPM, again half a beat off) becomes the session's, phase and all; destroying
# our device ends within 2 s. Prints figure: lines.
# Exit 77 (skipped) where namespaces cannot be made.
#
#   link_session.sh LINK_PEER LINK_LISTEN LINK_MODULE
#
# With --program, the program itself instead of the listener: `link = on` and
# `beat_source = link` in a settings folder of its own, under its own Xvfb in our
# namespace, its Art-Net output caught on that namespace's loopback. The peer sets
# 128 BPM; a show of one-beat steps (01:00) is opened and played in beats ("beat" 1 over
# OSC, then PLAY); each step change on the wire must fall on one of the peer's beats
# (p95 within 15 ms). Exit 77 also where Xvfb, xdotool or oscsend are missing, or where
# the program does not know `link` yet.
#
#   link_session.sh LINK_PEER --program LUMIROUTE ARTNET_CAPTURE LAYOUT_POSITION
set -uo pipefail

# The program's side, run by the mode below inside our namespace.
if [ "${1:-}" = --inside ]; then
    shift
    source "$(dirname "$0")/../e2e/lib.bash"
    source "$(dirname "$0")/../e2e/playback_lib.bash"
    program=$1 catcher=$2 out=$4
    use_layout "$3"
    export XDG_CONFIG_HOME="$E2E_TMP/config"
    mkdir -p "$XDG_CONFIG_HOME/lumiroute"
    printf 'link = on\nbeat_source = link\nosc = 127.0.0.1:9000\nosc_reply_port = 9001\n' \
        >"$XDG_CONFIG_HOME/lumiroute/lumiroute.conf"
    start_xvfb
    start_capture "$catcher" 40 --stamp
    start_program "$program"
    wait_for_window
    sleep 1
    if grep -qE 'unknown key "(link|beat_source)"' "$E2E_TMP/program.err"; then
        echo "SKIP: the program does not know link yet"
        exit 77
    fi
    find_client_area
    show="$E2E_TMP/beats.lrt"
    write_show "$show" 1000:10 1000:20 1000:30 1000:40
    open_show "$show"
    sleep 4  # the peer's 128 BPM is the session's by now
    oscsend 127.0.0.1 9000 /lumiroute/beat i 1 || fail "oscsend beat"
    click_play
    expect_slots 6 6 "255"
    sleep 8
    click_stop
    expect_slots 6 6 "0"
    step_changes "$CAPTURE" >"$out"
    stop_program
    exit 0
fi

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

peer=${1:?usage: link_session.sh LINK_PEER LINK_LISTEN LINK_MODULE}
mode=listen
if [ "${2:-}" = --program ]; then
    mode=program
    lumiroute=${3:?usage: link_session.sh LINK_PEER --program LUMIROUTE ARTNET_CAPTURE LAYOUT_POSITION}
    catcher=${4:?usage: link_session.sh LINK_PEER --program LUMIROUTE ARTNET_CAPTURE LAYOUT_POSITION}
    layout=${5:?usage: link_session.sh LINK_PEER --program LUMIROUTE ARTNET_CAPTURE LAYOUT_POSITION}
    for f in "$peer" "$lumiroute" "$catcher" "$layout"; do [ -x "$f" ] || fail "no program at $f"; done
else
    listen=${2:?usage: link_session.sh LINK_PEER LINK_LISTEN LINK_MODULE}
    module=${3:?usage: link_session.sh LINK_PEER LINK_LISTEN LINK_MODULE}
    for f in "$peer" "$listen"; do [ -x "$f" ] || fail "no program at $f"; done
    [ -f "$module" ] || fail "no Link module at $module"
fi
[ "$(id -u)" -eq 0 ] || skip "needs root for network namespaces"
tools="ip timeout"
[ "$mode" = program ] && tools="$tools Xvfb xdotool oscsend"
for tool in $tools; do
    command -v "$tool" >/dev/null || skip "$tool is missing (Debian packages iproute2, coreutils, xvfb, xdotool, liblo-tools)"
done
python=/usr/bin/python3
[ -x "$python" ] || skip "no $python for the figures"

if [ "${LINK_SESSION_BOUNDED:-}" != 1 ]; then
    exec env LINK_SESSION_BOUNDED=1 timeout -k 5 90 bash "$0" "$@"
fi

source "$(dirname "$0")/netns_pair.bash"
peer_ns=lr-linkpeer-$$
our_ns=lr-linkours-$$
netns_pair "$peer_ns" "$our_ns" lrlp$$ lrlo$$
work=$(mktemp -d)
peer_pid=""
# In place of netns_pair's trap: the peer, the files and both namespaces go.
trap '[ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; ip netns del "$peer_ns" 2>/dev/null; ip netns del "$our_ns" 2>/dev/null' EXIT
ip -n "$peer_ns" addr add 192.0.2.2/24 dev lrlp$$ || fail "no address for the peer"
ip -n "$our_ns" addr add 192.0.2.1/24 dev lrlo$$ || fail "no address for our side"
ip -n "$peer_ns" route add 224.0.0.0/4 dev lrlp$$ || fail "no multicast route for the peer"
ip -n "$our_ns" route add 224.0.0.0/4 dev lrlo$$ || fail "no multicast route for our side"

if [ "$mode" = program ]; then
    # Set twice: whichever side founded the session, 128 BPM is its tempo before PLAY.
    ip netns exec "$peer_ns" "$peer" --bpm 128 --seconds 30 --set-bpm-at 3:128 --set-bpm-at 6:128 \
        --print-beats >"$work/peer.txt" 2>"$work/peer.err" &
    peer_pid=$!
    ip netns exec "$our_ns" bash "$0" --inside "$lumiroute" "$catcher" "$layout" "$work/steps.txt"
    rc=$?
    kill "$peer_pid" 2>/dev/null
    wait "$peer_pid" 2>/dev/null
    peer_pid=""
    [ "$rc" -eq 77 ] && exit 77
    [ "$rc" -eq 0 ] || fail "the program's side ended with $rc"
    "$python" - "$work/peer.txt" "$work/steps.txt" <<'PY' || exit 1
import statistics
import sys

peer = [l.split() for l in open(sys.argv[1]) if l.strip()]
steps = [l.split() for l in open(sys.argv[2]) if l.strip()]
beats = [float(r[1]) for r in peer if r[0] == "beat"]
settled = max(float(r[1]) for r in peer if r[0] == "set") + 1.0
# The first change is PLAY itself; after it each change is a step on the clock's grid.
times = [int(r[0]) * 1e-6 for r in steps[1:] if int(r[0]) * 1e-6 > settled]
errors = sorted(min(abs(t - b) for b in beats) * 1e3 for t in times)
if len(errors) < 8:
    print("FAIL: only %d step changes to compare: %s" % (len(errors), steps), file=sys.stderr)
    sys.exit(1)
p95 = errors[min(len(errors) - 1, int(round(0.95 * (len(errors) - 1))))]
print("figure: link program's steps against the peer's beats over %d steps: median %.2f ms, p95 %.2f ms, max %.2f ms"
      % (len(errors), statistics.median(errors), p95, errors[-1]))
if p95 > 15.0:
    print("FAIL: steps %.2f ms off the peer's beats at p95" % p95, file=sys.stderr)
    sys.exit(1)
PY
    echo "PASS: the program plays on the Link peer's beats"
    exit 0
fi

# The peer sets 128 BPM 3 s after its start and leaves after 12 s; our side starts a
# moment later at 90 BPM, sets 100 BPM 7 s after its start, 110 BPM at 14.5 s when it
# is alone, and runs for 16 s.
ip netns exec "$peer_ns" "$peer" --bpm 120 --seconds 12 --set-bpm-at 3:128 --print-beats \
    >"$work/peer.txt" 2>"$work/peer.err" &
peer_pid=$!
sleep 0.3
ip netns exec "$our_ns" "$listen" --module "$module" --bpm 90 --seconds 16 \
    --set-bpm-at 7:100:0.5 --set-bpm-at 14.5:110:0.5 \
    >"$work/ours.txt" 2>"$work/ours.err"
rc=$?
wait "$peer_pid"
peer_rc=$?
peer_pid=""
[ "$rc" -eq 0 ] || { cat "$work/ours.txt" "$work/ours.err" >&2; fail "our side ended with $rc"; }
[ "$peer_rc" -eq 0 ] || { cat "$work/peer.err" >&2; fail "the peer ended with $peer_rc"; }

"$python" - "$work/peer.txt" "$work/ours.txt" <<'PY'
import statistics
import sys

def lines(path):
    with open(path) as f:
        return [l.split() for l in f if l.strip()]

peer, ours = lines(sys.argv[1]), lines(sys.argv[2])
problems = []

def first(rows, kind, pred=lambda r: True):
    return next((r for r in rows if r[0] == kind and pred(r)), None)

our_start = float(first(ours, "start")[1])
joined = first(ours, "status", lambda r: r[2] == "1")
if not joined or " ".join(joined[3:]) != "Link: 1 Teilnehmer":
    problems.append("our side never said the peer joined: %s" % joined)
else:
    print("figure: link join %.0f ms (our start to 'Link: 1 Teilnehmer')" % ((float(joined[1]) - our_start) * 1e3))

peer_set = first(peer, "set")
got_128 = first(ours, "tempo", lambda r: abs(float(r[2]) - 128) < 1e-6)
if not got_128:
    problems.append("our side never reported the peer's 128 BPM")
else:
    follow = float(got_128[1]) - float(peer_set[1])
    print("figure: link peer's tempo in our reports after %.1f ms" % (follow * 1e3))
    if not 0 <= follow <= 3:
        problems.append("the peer's 128 BPM reached us after %.3f s" % follow)

our_set = first(ours, "set")
peer_100 = first(peer, "tempo", lambda r: float(r[1]) > float(our_set[1]))
if not peer_100 or abs(float(peer_100[2]) - 100) > 1e-6:
    problems.append("the peer did not follow our 100 BPM: %s" % peer_100)
else:
    follow = float(peer_100[1]) - float(our_set[1])
    print("figure: link our tempo at the peer after %.1f ms" % (follow * 1e3))
    if follow > 3:
        problems.append("our 100 BPM reached the peer after %.3f s" % follow)

# Beat phase: each of the peer's whole beats against our latest report before it, in
# stretches where both sides have held one tempo for a second. Beats compared modulo
# the quantum, so a bar's beat 1 must fall together too.
changes = [float(r[1]) for r in peer + ours if r[0] in ("set", "start")]
reports = [(float(r[1]), float(r[2]), float(r[3])) for r in ours if r[0] == "tempo"]
errors = []
for r in peer:
    if r[0] != "beat":
        continue
    t, beat = float(r[1]), float(r[2])
    if any(0 <= t - c < 1.0 for c in changes):
        continue
    before = [p for p in reports if p[0] <= t and t - p[0] < 0.5]
    if not before:
        continue
    rt, bpm, rbeat = before[-1]
    peer_tempo = [float(x[2]) for x in peer if x[0] == "tempo" and float(x[1]) <= t]
    if not peer_tempo or abs(peer_tempo[-1] - bpm) > 1e-6:
        continue
    ours_at = rbeat + (t - rt) * bpm / 60.0
    off = (ours_at - beat + 2.0) % 4.0 - 2.0
    errors.append(abs(off) * 60000.0 / bpm)
if len(errors) < 8:
    problems.append("only %d of the peer's beats to compare" % len(errors))
else:
    errors.sort()
    p95 = errors[min(len(errors) - 1, int(round(0.95 * (len(errors) - 1))))]
    print("figure: link phase error over %d beats: median %.3f ms, p95 %.3f ms, max %.3f ms"
          % (len(errors), statistics.median(errors), p95, errors[-1]))
    if errors[-1] > 2.0:
        problems.append("a beat %.3f ms off the peer's" % errors[-1])

peer_end = max(float(r[1]) for r in peer if r[0] in ("beat", "tempo", "peers", "set"))
alone = [r for r in ours if r[0] == "status" and float(r[1]) > float(joined[1] if joined else 0)]
if not alone or alone[-1][2] != "0" or " ".join(alone[-1][3:]) != "Link: kein Teilnehmer":
    problems.append("our side did not say the peer had gone: %s" % (alone[-1] if alone else None))
else:
    print("figure: link peer's leaving seen after %.0f ms" % ((float(alone[-1][1]) - peer_end) * 1e3))

# Alone, our beat is the session's: the first report after the set, carried back to it.
own_set = [r for r in ours if r[0] == "set"][-1]
t_set, bpm_set, beat_set = map(float, own_set[1:4])
after = first(ours, "tempo", lambda r: float(r[1]) > t_set)
if not after or abs(float(after[2]) - bpm_set) > 1e-6:
    problems.append("alone, our %.0f BPM did not become the session's: %s" % (bpm_set, after))
else:
    back = float(after[3]) - (float(after[1]) - t_set) * bpm_set / 60.0
    off = (back - beat_set) * 60000.0 / bpm_set
    print("figure: link alone, our beat taken within %.3f ms" % abs(off))
    if abs(off) > 2.0:
        problems.append("alone, the session's beat is %.3f ms off the one we set" % off)

stopped = first(ours, "stopped")
if not stopped:
    problems.append("our device never stopped")
else:
    print("figure: link device stopped in %.1f ms" % (float(stopped[1]) * 1e3))
    if float(stopped[1]) > 2.0:
        problems.append("stopping our device took %s s" % stopped[1])

for p in problems:
    print("FAIL:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
status=$?
if [ "$status" -ne 0 ]; then
    echo "--- peer" >&2; grep -v '^beat' "$work/peer.txt" >&2
    echo "--- ours" >&2; grep -v '^tempo' "$work/ours.txt" >&2
    exit 1
fi
echo "PASS: Link session in namespaces"
