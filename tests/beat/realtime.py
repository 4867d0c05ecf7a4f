#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stimulus played in real time into the test's sound server, and when it was heard.

    realtime.py play STIM.wav SINK T0_FILE
        plays STIM.wav into SINK with paplay while parec reads SINK.monitor, and writes
        to T0_FILE the CLOCK_MONOTONIC nanoseconds at which the stimulus' time 0 was on
        the monitor: what a listener of the monitor hears, and when
    realtime.py record SOURCE SECONDS WAV
        SOURCE for SECONDS into WAV, and prints the CLOCK_MONOTONIC nanoseconds of its
        first sample (for a stand-in listener)
    realtime.py beats T0_FILE listen LOG       beat_listen's Beat lines as stimulus seconds
    realtime.py beats T0_FILE artnet CAPTURE   step changes on the wire (a capture taken
                                               with --stamp) as stimulus seconds

The monitor's timeline is taken from parec's reads: every read of n samples bounds the
time of the stream's first sample from above (its arrival less the samples so far), so
the earliest bound is the origin, late wake-ups only add to the others. The stimulus is
found in the recording by cross-correlation, so paplay's start-up and buffering do not
count. steady_clock is CLOCK_MONOTONIC on Linux, the clock of the listener's reports and
of the Art-Net capture's stamps.
"""
import os
import re
import subprocess
import sys
import time
import wave

import numpy as np
from scipy import signal

RATE = 44100


def read_wav(path):
    with wave.open(path, "rb") as w:
        return np.frombuffer(w.readframes(w.getnframes()), "<i2").astype(np.float64) / 32768.0


def monitor(source):
    return subprocess.Popen(["parec", "--device=%s" % source, "--raw", "--format=s16le",
                             "--rate=%d" % RATE, "--channels=1", "--latency-msec=10"],
                            stdout=subprocess.PIPE)


def record(source, seconds, wav):
    rec = monitor(source)
    chunks, got, origin = [], 0, None
    while got < seconds * RATE:
        data = os.read(rec.stdout.fileno(), 4096)
        now = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        if not data:
            break
        chunks.append(data)
        got += len(data) // 2
        bound = now - got * 1_000_000_000 // RATE
        origin = bound if origin is None else min(origin, bound)
    rec.terminate()
    rec.wait(timeout=5)
    with wave.open(wav, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(chunks)[: got * 2])
    print(origin)
    return 0 if origin is not None else 1


def play(wav, sink, t0_file):
    stimulus = read_wav(wav)
    rec = monitor(sink + ".monitor")
    chunks = []
    got = 0
    origin = None
    fd = rec.stdout.fileno()
    os.set_blocking(fd, True)
    # Half a second of the monitor before the music: the origin settles on the hiss-free
    # silence of the null sink.
    player = None
    deadline = time.monotonic() + len(stimulus) / RATE + 20
    started = time.monotonic()
    tail_until = None
    while time.monotonic() < deadline:
        data = os.read(fd, 4096)
        now = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        if not data:
            break
        chunks.append(data)
        got += len(data) // 2
        bound = now - got * 1_000_000_000 // RATE
        origin = bound if origin is None else min(origin, bound)
        if player is None and time.monotonic() - started > 0.5:
            player = subprocess.Popen(["paplay", "--device=%s" % sink, "--latency-msec=20", wav])
        if player is not None and tail_until is None and player.poll() is not None:
            tail_until = time.monotonic() + 0.5
        if tail_until is not None and time.monotonic() > tail_until:
            break
    rec.terminate()
    rec.wait(timeout=5)
    if player is None or player.wait(timeout=5) != 0:
        print("realtime.py: paplay did not play %s" % wav, file=sys.stderr)
        return 1
    recorded = np.frombuffer(b"".join(chunks)[: got * 2], "<i2").astype(np.float64) / 32768.0
    # The first 6 s of the music against the recording's first part where it must start.
    probe = stimulus[: 6 * RATE]
    window = recorded[: min(len(recorded), 12 * RATE)]
    corr = signal.correlate(window, probe, mode="valid", method="fft")
    offset = int(np.argmax(corr))
    peak = corr[offset] / (np.sqrt(np.sum(probe**2) * np.sum(window[offset:offset + len(probe)] ** 2)) + 1e-12)
    if peak < 0.5:
        print("realtime.py: the monitor did not carry the stimulus (correlation %.2f)" % peak, file=sys.stderr)
        return 1
    t0 = origin + offset * 1_000_000_000 // RATE
    with open(t0_file, "w") as f:
        f.write("%d\n" % t0)
    print("realtime.py: %s heard from %.3f s of the monitor (correlation %.2f)" % (
        os.path.basename(wav), offset / RATE, peak), file=sys.stderr)
    return 0


NS_KEYS = re.compile(r"\b(?:steady_ns|ns|t_ns)\s*[=:]\s*(-?\d+)")


def listen_beats(log, t0):
    """Lines of kind beat (the word, in any case): "SECONDS beat BPM ..." with the
    steady clock's seconds first, as beat_listen prints them, or steady_ns=N anywhere."""
    beats = []
    for line in open(log, errors="replace"):
        if not re.search(r"\bbeat\b", line, re.IGNORECASE):
            continue
        m = NS_KEYS.search(line)
        if m:
            beats.append((int(m.group(1)) - t0) / 1e9)
            continue
        first = line.split()[0]
        try:
            beats.append(float(first) - t0 / 1e9)
        except ValueError:
            pass
    return beats


def wire_beats(capture, t0, slot=1):
    """Each change of the slot's value while the shutter (slot 6) is open, stamped in
    microseconds: the arrival of a step on the wire."""
    beats = []
    last = None
    for line in open(capture):
        parts = line.split()
        if len(parts) < 3 + 6 or not parts[0].isdigit():
            continue
        value, shutter = parts[2 + slot], parts[2 + 6]
        if shutter != "255":
            last = None
            continue
        if value != last:  # the first open frame too: in beats, PLAY starts on the grid
            beats.append((int(parts[0]) * 1000 - t0) / 1e9)
            last = value
    return beats


def main(argv):
    if len(argv) == 5 and argv[1] == "record":
        return record(argv[2], float(argv[3]), argv[4])
    if len(argv) == 5 and argv[1] == "play":
        return play(argv[2], argv[3], argv[4])
    if len(argv) == 5 and argv[1] == "beats" and argv[3] in ("listen", "artnet"):
        t0 = int(open(argv[2]).read().split()[0])
        beats = listen_beats(argv[4], t0) if argv[3] == "listen" else wire_beats(argv[4], t0)
        sys.stdout.writelines("%.6f\n" % b for b in beats if b >= 0)
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
