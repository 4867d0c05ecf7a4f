#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Music made here, so that the beat trackers are scored on known beats.

    stimuli.py list                      names, lengths and what each one tests
    stimuli.py make OUTDIR [NAME ...]    NAME.wav (16-bit mono, 44100 Hz), NAME.beats
                                         (true beats, seconds, one per line) and NAME.json
                                         (length, the times where the music changes)

Each stimulus is drawn from its own fixed seed, so the same name gives the same bytes on
every machine, and a score can be compared across runs.
"""
import json
import os
import sys
import wave

import numpy as np

RATE = 44100


def beat_times(seconds, bpm_at, first=0.25):
    """Beats from `first` on, each the length of the tempo at its start: bpm_at(t)."""
    times = [first]
    while True:
        nxt = times[-1] + 60.0 / bpm_at(times[-1])
        if nxt >= seconds - 0.05:
            return np.array(times)
        times.append(nxt)


def at_fraction(beats, i, fraction):
    """The time `fraction` of the way from beat i to beat i+1 (the last beat keeps its length)."""
    length = beats[i + 1] - beats[i] if i + 1 < len(beats) else beats[i] - beats[i - 1]
    return beats[i] + fraction * length


# Drum voices: short, so that they overlap little even at 180 BPM with a hat on every eighth.
def click(rng, accent):
    n = int(0.015 * RATE)
    t = np.arange(n) / RATE
    return np.sin(2 * np.pi * (1500.0 if accent else 1000.0) * t) * np.exp(-t / 0.004)


def kick(rng, accent):
    n = int(0.25 * RATE)
    t = np.arange(n) / RATE
    phase = 2 * np.pi * (45.0 * t + (110.0 / 25.0) * (1 - np.exp(-25.0 * t)))
    return np.sin(phase) * np.exp(-t / 0.09) * (1.0 if accent else 0.85)


def snare(rng, accent):
    n = int(0.18 * RATE)
    t = np.arange(n) / RATE
    body = 0.4 * np.sin(2 * np.pi * 190.0 * t) * np.exp(-t / 0.03)
    return (body + 0.6 * rng.standard_normal(n) * np.exp(-t / 0.05)) * 0.8


def hat(rng, accent):
    n = int(0.05 * RATE)
    t = np.arange(n) / RATE
    noise = np.diff(rng.standard_normal(n + 1))  # a crude high-pass
    return 0.12 * noise * np.exp(-t / 0.012) * (1.0 if accent else 0.7)


def place(track, sound, at):
    start = int(round(at * RATE))
    if 0 <= start < len(track):
        end = min(len(track), start + len(sound))
        track[start:end] += sound[: end - start]


def render(seconds, beats, pattern, seed, swing=0.5, silent=(), snr_db=None):
    """The pattern on the beats, nothing inside the `silent` spans, noise at `snr_db`."""
    rng = np.random.default_rng(seed)
    track = np.zeros(int(seconds * RATE))
    for i, b in enumerate(beats):
        if any(s <= b < e for s, e in silent):
            continue
        bar_pos = i % 4
        if pattern == "click":
            place(track, click(rng, bar_pos == 0), b)
            continue
        if pattern == "rock":  # kick on 1 and 3 (and the and of 3), snare on 2 and 4
            if bar_pos in (0, 2):
                place(track, kick(rng, bar_pos == 0), b)
            if bar_pos == 2:
                place(track, kick(rng, False) * 0.6, at_fraction(beats, i, swing))
            if bar_pos in (1, 3):
                place(track, snare(rng, True), b)
        elif pattern == "house":  # four on the floor, clap-like snare on 2 and 4
            place(track, kick(rng, bar_pos == 0), b)
            if bar_pos in (1, 3):
                place(track, snare(rng, True) * 0.7, b)
        place(track, hat(rng, True), b)
        place(track, hat(rng, False), at_fraction(beats, i, swing))
    if snr_db is not None:
        sounding = track[np.abs(track) > 1e-4]
        power = np.mean(sounding**2) if len(sounding) else 1e-4
        track += rng.standard_normal(len(track)) * np.sqrt(power / 10 ** (snr_db / 10.0))
    track *= 0.7 / max(1e-9, np.max(np.abs(track)))
    # A room's hiss at -60 dBFS: no recording is digital silence, and aubio drops a beat
    # whose hop is below its silence gate, which would score a gap between two clicks.
    track += rng.standard_normal(len(track)) * 1e-3
    truth = np.array([b for b in beats if not any(s <= b < e for s, e in silent)])
    return track, truth


def constant(bpm):
    return lambda t: bpm


def ramp(bpm, percent, start, end):
    """Steady, then a straight line to bpm*(1+percent/100) between start and end, then steady."""
    def at(t):
        share = min(1.0, max(0.0, (t - start) / (end - start)))
        return bpm * (1.0 + percent / 100.0 * share)
    return at


def jump(bpm, percent, at_s):
    return lambda t: bpm if t < at_s else bpm * (1.0 + percent / 100.0)


# name: (seconds, tempo, pattern, swing, silent spans, SNR in dB, changes, what it tests)
# Changes are where a tracker has to find the beat again: a tempo jump, the end of a break.
STIMULI = {
    "click_120": (30, constant(120), "click", 0.5, (), None, (), "clean click track"),
    "click_70": (30, constant(70), "click", 0.5, (), None, (), "slowest tempo of the range"),
    "click_180": (30, constant(180), "click", 0.5, (), None, (), "fastest tempo of the range"),
    "rock_100_swing": (40, constant(100), "rock", 0.62, (), None, (), "kick/snare/hat, swung eighths"),
    "house_128": (40, constant(128), "house", 0.5, (), None, (), "four on the floor"),
    "rock_90_swing": (40, constant(90), "rock", 0.67, (), None, (), "triplet swing, slow"),
    "house_174": (40, constant(174), "house", 0.5, (), None, (), "fast: a tracker may halve it"),
    "ramp_up_3": (50, ramp(120, 3, 15, 35), "house", 0.5, (), None, (), "120 to 123.6 BPM over 20 s"),
    "ramp_down_3": (50, ramp(120, -3, 15, 35), "rock", 0.5, (), None, (), "120 to 116.4 BPM over 20 s"),
    "jump_30": (50, jump(100, 30, 25), "house", 0.5, (), None, (25,), "100 then 130 BPM from 25 s"),
    "break_8": (50, constant(124), "house", 0.5, ((20, 28),), None, (28,), "8 s of silence, same grid after"),
    "house_128_30s": (30, constant(128), "house", 0.5, (), 20, (), "short and noisy, for the sound server"),
    "house_128_snr20": (40, constant(128), "house", 0.5, (), 20, (), "white noise at 20 dB SNR"),
    "house_128_snr10": (40, constant(128), "house", 0.5, (), 10, (), "white noise at 10 dB SNR"),
    "house_128_snr3": (40, constant(128), "house", 0.5, (), 3, (), "white noise at 3 dB SNR"),
}


def make(name, outdir):
    seconds, tempo, pattern, swing, silent, snr, changes, _ = STIMULI[name]
    seed = sum(ord(c) * (i + 1) for i, c in enumerate(name))  # stable, unlike hash()
    beats = beat_times(seconds, tempo)
    track, truth = render(seconds, beats, pattern, seed, swing, silent, snr)
    base = os.path.join(outdir, name)
    with wave.open(base + ".wav", "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes((np.clip(track, -1, 1) * 32767).astype("<i2").tobytes())
    with open(base + ".beats", "w") as out:
        out.writelines("%.6f\n" % t for t in truth)
    with open(base + ".json", "w") as out:
        json.dump({"seconds": seconds, "changes": list(changes),
                   "silent": [list(s) for s in silent]}, out)


def main(argv):
    if len(argv) >= 2 and argv[1] == "list":
        for name, spec in STIMULI.items():
            print("%-16s %3d s  %s" % (name, spec[0], spec[7]))
        return 0
    if len(argv) >= 3 and argv[1] == "make":
        names = argv[3:] or list(STIMULI)
        unknown = [n for n in names if n not in STIMULI]
        if unknown:
            print("stimuli.py: no stimulus named %s" % ", ".join(unknown), file=sys.stderr)
            return 2
        os.makedirs(argv[2], exist_ok=True)
        for name in names:
            make(name, argv[2])
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
