# SPDX-License-Identifier: GPL-3.0-or-later
# The four-scanner rig of the peer tests that drive the real program by OSC (osc_lib.bash)
# and read its frames from CAPTURE, one frame a line of CAPTURE_LEAD fields and then the
# channels (lines that do not start with a value, such as a listener's own, are passed
# over): the rig file, the check of frames against it, a live move, a three-step scene
# and its playback.

# The rig file: slots 2..4 inverted, swapped and with step offsets, slot 5's line wrong
# (its sixth line).
write_truss_rig() {
    cat >"$1" <<'CONF'
# four scanners on one truss
follow = selected
slot 2 = follows invert-pan
slot 3 = follows invert-tilt swap offset 1   # hung sideways
slot 4 = follows swap offset 2
slot 5 = follows sideways
CONF
}

packets() { wc -l <"$CAPTURE"; }

# Checks capture lines $1..$2 (1-based, inclusive) against the rig: each follower's eight
# channels are slot 1's through its mounting, or with "playing", those of the step its
# offset puts it ahead (the step told by slot 1's pan among "$3", the three steps' pans).
# Slot 5 (its line not taken) stays dark throughout.
check_rig() {
    python3 - "$CAPTURE" "$CAPTURE_LEAD" "$@" <<'EOF'
import sys
path, lead, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
step_pans = [int(p) for p in sys.argv[5].split()] if len(sys.argv) > 5 else None
# slot: (invert pan, invert tilt, swap, offset)
rig = {2: (True, False, False, 0), 3: (False, True, True, 1), 4: (False, False, True, 2)}

def mount(v, m):
    v = list(v)
    if m[0]: v[0] = 255 - v[0]
    if m[1]: v[1] = 255 - v[1]
    if m[2]: v[0], v[1] = v[1], v[0]
    return v

with open(path) as f:
    lines = f.read().splitlines()[first - 1:last]
frames = [[int(x) for x in line.split()[lead:]] for line in lines if line[:1].isdigit()]
slot = lambda frame, k: frame[8 * (k - 1):8 * k]
bad, checked, seen = [], 0, {}
steps = {}  # step number -> slot 1's eight values
if step_pans:
    for frame in frames:
        if slot(frame, 1)[0] in step_pans:
            s = step_pans.index(slot(frame, 1)[0]) + 1
            if steps.setdefault(s, slot(frame, 1)) != slot(frame, 1):
                bad.append(f"step {s} shows {slot(frame, 1)} and {steps[s]}")
    if sorted(steps) != [1, 2, 3]:
        bad.append(f"slot 1 showed steps {sorted(steps)} of 1..3")
for n, frame in enumerate(frames, first):
    lead_values = slot(frame, 1)
    if step_pans:
        if lead_values[0] not in step_pans:
            continue  # a frame from before PLAY
        s = step_pans.index(lead_values[0]) + 1
    for k, m in rig.items():
        want = mount(lead_values, m)
        if step_pans:
            ahead = (s - 1 + m[3]) % 3 + 1
            if ahead not in steps:
                continue
            want = mount(steps[ahead], m)
            seen.setdefault(k, set()).add(ahead)
        if slot(frame, k) != want:
            bad.append(f"packet {n}: slot 1 {lead_values}, slot {k} {slot(frame, k)}, not {want}")
    if slot(frame, 5) != [0] * 8:
        bad.append(f"packet {n}: slot 5 {slot(frame, 5)} though its line was not taken")
    checked += 1
if step_pans and any(seen.get(k) != {1, 2, 3} for k in rig):
    bad.append(f"followers showed steps {seen}")
print(f"{checked} packets checked")
if not checked:
    bad.append("no packet to check")
for line in bad[:10]:
    print(line, file=sys.stderr)
sys.exit(1 if bad else 0)
EOF
}

# A live move reaches every follower through its mounting.
rig_live_move() {
    send /lumiroute/pantilt ii 40 220
    expect_slots 1 2 "40 220"
    expect_slots 9 10 "215 220"
    before=$(packets)
    send /lumiroute/colour i 3
    expect_slots 5 5 "36"
    check_rig "$before" "$(packets)" || fail "live moves"
}

# A scene of three steps, each with its own pan, tilt and colour, then live again away
# from every step's pan.
record_three_steps() {
    send /lumiroute/edit
    send /lumiroute/pantilt ii 10 200
    send /lumiroute/colour i 2
    send /lumiroute/step/forward
    send /lumiroute/pantilt ii 100 50
    send /lumiroute/colour i 4
    send /lumiroute/step/forward
    send /lumiroute/pantilt ii 180 120
    send /lumiroute/gobo i 3
    send /lumiroute/end
    expect_dump "/lumiroute/play/enabled T"
    # A frame from before PLAY tells itself by its pan.
    send /lumiroute/pantilt ii 0 0
    expect_slots 1 2 "0 0"
}

# PLAY pressed; sets `before`, the frames caught until then.
start_playing() {
    before=$(packets)
    send /lumiroute/play
    expect_dump "/lumiroute/playing T"
}

# Two rounds of the three one-second steps since start_playing, STOP, and every frame
# between checked against the rig.
check_played_rounds() {
    pan_changes() {
        awk -v lead="$CAPTURE_LEAD" -v from="$before" 'NR > from && $(lead + 1) != pan { n++; pan = $(lead + 1) } END { print n + 0 }' "$CAPTURE"
    }
    played_on() { [ "$(pan_changes)" -ge 7 ]; }
    wait_for 120 played_on || fail "the scene did not play on: $(pan_changes) pan changes"
    played=$(packets)
    send /lumiroute/stop
    expect_dump "/lumiroute/playing F"
    check_rig "$before" "$played" "10 100 180" || fail "playback"
}
