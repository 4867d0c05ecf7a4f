# SPDX-License-Identifier: GPL-3.0-or-later
"""A virtual pad controller on JACK for the MIDI peer test (python3-rtmidi).

Opens an output and an input port called NAME and reads commands, one a line, from
the file COMMANDS (a FIFO): `note CH N VEL`, `cc CH N VALUE`, `clock BPM BEATS`,
`clockbg BPM BEATS` (the same on a thread of its own, so that commands go on meanwhile),
`restart` (the running clock sends a Start just before its next beat's pulse, and counts
its beats from 0 again there), `flood N` (N CCs 48 as fast as JACK takes them, on a thread of their own, ending on
127), `click X Y` (an xdotool click), `close`, `open`, `quit`. Every message it sends and
every click is logged to LOG as `sent <monotonic us> <what>`, every message it
receives as `in <monotonic us> <hex bytes>`, and each beat of a clock (every 24th pulse,
the song's beat N) as `beat <monotonic us> N`.

    midi_controller.py NAME COMMANDS LOG
"""

import subprocess
import sys
import threading
import time

import rtmidi

name, commands, log_path = sys.argv[1:4]
log = open(log_path, "a", buffering=1)
lock = threading.Lock()


def note(line):
    with lock:
        log.write(line + "\n")


def micros():
    return time.monotonic_ns() // 1000


def received(event, _data):
    message, _delta = event
    note("in %d %s" % (micros(), " ".join("%02x" % b for b in message)))


out = inp = None


def open_ports():
    global out, inp
    out = rtmidi.MidiOut(rtmidi.API_UNIX_JACK, name=name)
    out.open_virtual_port(name)
    inp = rtmidi.MidiIn(rtmidi.API_UNIX_JACK, name=name)
    inp.open_virtual_port(name)
    inp.set_callback(received)
    note("open %d" % micros())


def close_ports():
    global out, inp
    for port in (inp, out):
        if port is not None:
            port.close_port()
            port.delete()
    out = inp = None
    note("closed %d" % micros())


def send(message, what):
    if out is None:
        return
    stamp = micros()
    out.send_message(message)
    note("sent %d %s" % (stamp, what))


def flood(count):
    stamp = micros()
    for i in range(count - 1):
        out.send_message([0xB0, 48, i % 127])
        if i % 200 == 199:
            time.sleep(0.001)  # JACK's buffer holds a period's worth
    out.send_message([0xB0, 48, 127])
    note("flooded %d %d %d" % (stamp, micros(), count))


restart = threading.Event()


def clock(bpm, beats):
    # 24 pulses a quarter note on an absolute grid, so that sleeping late never drifts.
    period = 60.0 / bpm / 24
    start = time.monotonic()
    send([0xFA], "start")
    first = 0  # the pulse of the song's beat 0
    for pulse in range(int(beats * 24)):
        delay = start + pulse * period - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        if (pulse - first) % 24 == 0:
            if restart.is_set():
                restart.clear()
                send([0xFA], "start")
                first = pulse
            note("beat %d %d" % (micros(), (pulse - first) // 24))
        out.send_message([0xF8])
    send([0xFC], "stop")


open_ports()
print("ready", flush=True)
with open(commands) as fifo:
    for line in fifo:
        words = line.split()
        if not words:
            continue
        kind = words[0]
        if kind == "note":
            ch, n, vel = map(int, words[1:4])
            send([0x90 | (ch - 1), n, vel], line.strip())
        elif kind == "cc":
            ch, n, value = map(int, words[1:4])
            send([0xB0 | (ch - 1), n, value], line.strip())
        elif kind == "clock":
            clock(float(words[1]), float(words[2]))
        elif kind == "clockbg":
            threading.Thread(target=clock, args=(float(words[1]), float(words[2])), daemon=True).start()
        elif kind == "restart":
            restart.set()
        elif kind == "flood":
            threading.Thread(target=flood, args=(int(words[1]),), daemon=True).start()
        elif kind == "click":
            note("sent %d %s" % (micros(), line.strip()))
            subprocess.run(["xdotool", "mousemove", words[1], words[2], "click", "1"], check=False)
        elif kind == "close":
            close_ports()
        elif kind == "open":
            open_ports()
        elif kind == "quit":
            break
close_ports()
