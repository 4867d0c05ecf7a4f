#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stranger on the stage network against the real program, for hostile_network.sh.

  hostile_network.py node FRAMES SECONDS   an Art-Net node at 192.0.2.3 that answers
                                           ArtPoll and writes one line per ArtDmx of
                                           universe 0 (its arrival, wall clock) to FRAMES
  hostile_network.py attack PID FRAMES     the attacks, each printing its figures as
                                           "figure: ..." lines and its faults as "FAIL: ..."

Runs in the attacker's namespace, which holds 192.0.2.2 .. .4 on its veth and, by local
routes, every address of 192.0.2.64/26, 192.0.2.128/26 and 198.18.0.0/15, so it can
send from any of them as a stranger who forges a source could. HOSTILE_ONLY (words
from ATTACKS, space-separated) runs a few of them. Every wait is bounded.
"""

import asyncio
import os
import random
import select
import socket
import struct
import sys
import threading
import time

DESK = "192.0.2.1"
LEGIT = "192.0.2.2"  # the operator's own remote
NODE = "192.0.2.3"
FORGER = "192.0.2.4"
OSC_PORT = 9000
WEB_PORT = 8080
ARTNET_PORT = 6454
WEB_CODE = "12345678"
ATTACKS = ("bomb", "amplify", "crowd", "pair", "glyph", "hog", "artnet")

faults = []


def figure(text):
    print(f"figure: {text}", flush=True)


def check(ok, text):
    if not ok:
        faults.append(text)
        print(f"FAIL: {text}", flush=True)


def seconds(t, bound):
    return f"{t:.2f} s" if t is not None else f"no answer within {bound:g} s"


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


# ---- OSC on the wire ------------------------------------------------------------------


def osc_string(s):
    b = s.encode() + b"\0"
    return b + b"\0" * (-len(b) % 4)


def osc_message(path, *args):
    tags, data = ",", b""
    for a in args:
        tags += "i"
        data += struct.pack(">i", a)
    return osc_string(path) + osc_string(tags) + data


def osc_bundle(*messages):
    out = osc_string("#bundle") + struct.pack(">Q", 1)
    for m in messages:
        out += struct.pack(">i", len(m)) + m
    return out


def udp(address, port=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 21)
    s.bind((address, port))
    return s


def drain(s, seconds_=0.0):
    """Reads what arrives for `seconds_` (at least what is queued now); returns bytes."""
    total = 0
    end = time.monotonic() + seconds_
    while True:
        s.settimeout(max(0.0, end - time.monotonic()) or 0.0001)
        try:
            total += len(s.recv(65536))
        except (socket.timeout, BlockingIOError):
            if time.monotonic() >= end:
                return total
        except ConnectionRefusedError:
            pass


def wait_for_bytes(s, needle, timeout):
    """Seconds until a datagram holding `needle` arrives, or None."""
    start = time.monotonic()
    end = start + timeout
    while (left := end - time.monotonic()) > 0:
        s.settimeout(left)
        try:
            if needle in s.recv(65536):
                return time.monotonic() - start
        except socket.timeout:
            return None
        except ConnectionRefusedError:
            pass
    return None


class Remote:
    """The operator's remote, subscribed from the start, that pings the desk."""

    def __init__(self):
        self.sock = udp(LEGIT)
        self.serial = 1000
        self.lock = threading.Lock()

    def ping(self, timeout):
        with self.lock:
            self.serial += 1
            drain(self.sock)
            self.sock.sendto(osc_message("/lumiroute/ping", self.serial), (DESK, OSC_PORT))
            pong = osc_message("/lumiroute/pong", self.serial)
            return wait_for_bytes(self.sock, pong, timeout)


class Pinging:
    """Pings every half second while an attack runs; keeps the slowest answer."""

    def __init__(self, remote, timeout=3.0):
        self.remote, self.timeout = remote, timeout
        self.worst, self.missed, self.count = 0.0, 0, 0
        self.stop = threading.Event()

    def __enter__(self):
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()
        return self

    def run(self):
        while not self.stop.is_set():
            t = self.remote.ping(self.timeout)
            self.count += 1
            if t is None:
                self.missed += 1
            else:
                self.worst = max(self.worst, t)
            self.stop.wait(0.5)

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join(self.timeout + 1)

    def report(self, what, bound=1.0):
        text = f"{self.count} pings, slowest {self.worst:.2f} s, {self.missed} unanswered within {self.timeout:g} s"
        figure(f"{what}: ping while it runs: {text}")
        check(self.missed == 0 and self.worst <= bound, f"{what}: a ping waited longer than {bound:g} s ({text})")


# ---- OSC attacks ----------------------------------------------------------------------


def attack_bomb(remote, pid):
    # Each {…} group has 21 empty alternatives: a naive matcher tries 21^6 ways before
    # it gives up at the '#', which no address has.
    path = "/lumiroute/" + ("{" + "," * 20 + "}") * 6 + "#"
    bomb = osc_message(path)
    attacker = udp(LEGIT)
    attacker.sendto(bomb, (DESK, OSC_PORT))
    t = remote.ping(30)
    figure(f"osc pattern bomb ({len(bomb)} bytes): ping answered after {seconds(t, 30)}")
    check(t is not None and t <= 1.0, f"osc pattern bomb: ping answered after {seconds(t, 30)}, not within 1 s")
    attacker.close()


def attack_amplify(remote, pid):
    # /lumiroute/state from one endpoint every 23 ms for 5 s.
    s = udp(LEGIT)
    state = osc_message("/lumiroute/state")
    sent = got = 0
    with Pinging(remote) as pinging:
        end = time.monotonic() + 5
        next_send = time.monotonic()
        while time.monotonic() < end:
            s.sendto(state, (DESK, OSC_PORT))
            sent += len(state)
            next_send += 0.023
            got += drain(s, max(0.0, next_send - time.monotonic()))
        got += drain(s, 1.0)
    ratio = got / sent
    figure(f"osc amplification, /lumiroute/state every 23 ms for 5 s: {sent} bytes in, {got} out, {ratio:.1f}x")
    # Proven by its second datagram, the endpoint may have a whole state about once a
    # second, some 10 KB with every control's enabled state and range: about 10x of
    # what 43 requests a second bring in, where a state for every request was 146x.
    check(ratio <= 16, f"osc amplification: {ratio:.1f}x the bytes sent came back, not at most 16x")
    pinging.report("osc amplification")
    s.close()

    # One bundle of pings as the first datagram of a new endpoint.
    s = udp(LEGIT)
    bundle = osc_bundle(*[osc_message("/lumiroute/ping", i) for i in range(8)])
    s.sendto(bundle, (DESK, OSC_PORT))
    got = drain(s, 1.0)
    figure(f"osc amplification, a bundle of 8 pings: {len(bundle)} bytes in, {got} out, {got / len(bundle):.1f}x")
    check(got <= 4 * len(bundle), f"osc amplification: a bundle of pings brought {got / len(bundle):.1f}x its size")
    s.close()

    # A datagram whose source is forged: whoever really has that address gets the
    # answer. Here the "victim" is our own socket there, so the answer can be weighed.
    victim = udp("192.0.2.77", 9100)
    ping = osc_message("/lumiroute/ping", 1)
    victim.sendto(ping, (DESK, OSC_PORT))
    got = drain(victim, 1.0)
    figure(f"osc amplification, a forged first ping ({len(ping)} bytes): {got} bytes to the forged address")
    check(got <= 4 * len(ping), f"osc amplification: a forged first ping of {len(ping)} bytes brought {got} bytes")
    victim.close()


def attack_crowd(remote, pid):
    crowd = [udp(f"192.0.2.{128 + i}") for i in range(64)]
    for i, s in enumerate(crowd):
        s.sendto(osc_message("/lumiroute/ping", i), (DESK, OSC_PORT))
    time.sleep(0.3)
    newcomer = udp(LEGIT)
    # A remote proves its address by a second datagram before it is fed back more than
    # it sent; a real surface sends a stream of them.
    newcomer.sendto(osc_message("/lumiroute/ping", 1), (DESK, OSC_PORT))
    newcomer.sendto(osc_message("/lumiroute/colour", 3), (DESK, OSC_PORT))
    t = wait_for_bytes(newcomer, osc_message("/lumiroute/colour", 3), 3)
    figure(f"osc crowding, 64 endpoints each sent one ping: a new remote's colour fed back after {seconds(t, 3)}")
    check(t is not None and t <= 2, f"osc crowding: a new remote got no feedback within 2 s ({seconds(t, 3)})")
    for s in crowd + [newcomer]:
        s.close()


# ---- Web attacks ----------------------------------------------------------------------

HOST = f"{DESK}:{WEB_PORT}"


async def http(src, request, timeout, half_close=False):
    """Sends one request from `src`; returns (status or None, seconds)."""
    start = time.monotonic()
    writer = None
    try:
        reader, writer = await asyncio.wait_for(
            asyncio.open_connection(DESK, WEB_PORT, local_addr=(src, 0)), timeout)
        writer.write(request)
        if half_close:
            writer.write_eof()
        answer = await asyncio.wait_for(reader.read(), timeout - (time.monotonic() - start))
        status = int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/1.1 ") else None
        return status, time.monotonic() - start
    except (OSError, asyncio.TimeoutError, IndexError, ValueError):
        return None, time.monotonic() - start
    finally:
        if writer:
            writer.close()


def pair_request(code):
    body = f"code={code}"
    return (f"POST /pair HTTP/1.1\r\nHost: {HOST}\r\nOrigin: http://{HOST}\r\n"
            f"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: {len(body)}\r\n\r\n{body}").encode()


def get_request(path):
    return f"GET {path} HTTP/1.1\r\nHost: {HOST}\r\nConnection: close\r\n\r\n".encode()


async def bounded_all(jobs, at_once):
    gate = asyncio.Semaphore(at_once)

    async def one(job):
        async with gate:
            return await job

    return await asyncio.gather(*(one(j) for j in jobs))


def attack_pair(remote, pid):
    def address(n):  # 198.18.0.1 on, one per guesser
        return f"198.18.{n // 250}.{n % 250 + 1}"

    async def run():
        start = time.monotonic()
        # Each guesser tries once and leaves at once: the desk has read its code by the
        # time it sees the end of the request.
        results = await bounded_all(
            [http(address(n), pair_request(f"{n:08d}"), 3, half_close=True) for n in range(1030)], 24)
        spread = time.monotonic() - start
        lone = "198.18.9.9"
        wrong = await asyncio.gather(*(http(lone, pair_request(f"9999000{i}"), 4) for i in range(8)))
        right = await http(lone, pair_request(WEB_CODE), 4)
        return results, spread, wrong, right

    results, spread, wrong, right = asyncio.run(run())
    statuses = sorted({str(s) for s, _ in wrong})
    figure(f"web pairing guess: 1030 addresses guessed once each in {spread:.1f} s, then one more address "
           f"8 wrong codes (answered {', '.join(statuses)}), then the right code: HTTP {right[0]}")
    check(right[0] != 200, "web pairing guess: the right code paired after 8 wrong ones from the same address")


def attack_glyph(remote, pid):
    names = random.Random(7)

    def name():
        return "".join(names.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(12))

    sources = [f"192.0.2.{64 + i}" for i in range(8)]

    async def flood(count):
        return await bounded_all(
            [http(sources[i % 8], get_request(f"/glyph/{name()}.png"), 5) for i in range(count)], 16)

    asyncio.run(flood(500))  # what the first glyphs cost once (fonts, caches) is not growth
    time.sleep(0.5)
    before = rss_kb(pid)
    start = time.monotonic()
    with Pinging(remote) as pinging:
        results = asyncio.run(flood(20000))
    took = time.monotonic() - start
    time.sleep(0.5)
    grown = rss_kb(pid) - before
    answered = sum(1 for s, _ in results if s is not None)
    figure(f"glyph memory: 20000 GET /glyph/<random>.png in {took:.1f} s ({answered} answered): "
           f"resident memory {before} kB -> {before + grown} kB, {grown:+d} kB")
    check(grown < 1024, f"glyph memory: resident memory grew by {grown} kB over 20000 requests, not under 1 MB")
    pinging.report("glyph memory")


def attack_hog(remote, pid):
    hog_host = "192.0.2.70"

    async def run():
        held = []
        stop = asyncio.Event()

        async def hold():
            # Idle connections, renewed before the desk would drop them for saying nothing.
            while not stop.is_set():
                for w in held:
                    w.close()
                held.clear()
                for _ in range(40):
                    try:
                        _, w = await asyncio.wait_for(
                            asyncio.open_connection(DESK, WEB_PORT, local_addr=(hog_host, 0)), 1)
                        held.append(w)
                    except (OSError, asyncio.TimeoutError):
                        pass
                try:
                    await asyncio.wait_for(stop.wait(), 4.5)
                except asyncio.TimeoutError:
                    pass
            for w in held:
                w.close()

        hogging = asyncio.create_task(hold())
        await asyncio.sleep(0.5)
        loads = []
        for _ in range(8):
            loads.append(await http(LEGIT, get_request("/"), 3))
            await asyncio.sleep(1.0)
        stop.set()
        await hogging
        return loads

    with Pinging(remote) as pinging:
        loads = asyncio.run(run())
    late = [(s, t) for s, t in loads if s != 200 or t > 2]
    shown = ", ".join(f"{t:.2f} s" if s == 200 else f"none ({t:.1f} s)" for s, t in loads)
    figure(f"web connection hogging, 40 idle connections: {len(loads) - len(late)} of 8 page loads answered "
           f"within 2 s ({shown})")
    check(not late, f"web connection hogging: {len(late)} of 8 page loads not answered within 2 s")
    pinging.report("web connection hogging")


# ---- Art-Net --------------------------------------------------------------------------

ARTNET_ID = b"Art-Net\0"


def art_poll():
    return ARTNET_ID + struct.pack("<H", 0x2000) + struct.pack(">H", 14) + bytes([0x02, 0])


def art_poll_reply(ip, ports, sw_out=0):
    """A reply for `ip` whose first `ports` ports output DMX of universe `sw_out`."""
    p = bytearray(239)
    p[0:8] = ARTNET_ID
    p[8:10] = struct.pack("<H", 0x2100)
    p[10:14] = socket.inet_aton(ip)
    p[14:16] = struct.pack("<H", ARTNET_PORT)
    p[26:44] = b"hostile-node".ljust(18, b"\0")
    p[172:174] = struct.pack(">H", ports)
    for i in range(ports):
        p[174 + i] = 0x80  # output, DMX512
        p[182 + i] = 0x80  # data being sent
        p[190 + i] = sw_out
    return bytes(p)


def reusing_udp(address, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind((address, port))
    return s


def run_node(frames_path, run_for):
    # Bound to every address, as a node is, for the desk's broadcast polls, and to its
    # own address, which its replies must come from and its frames are sent to; the
    # attacker's own sockets on port 6454 take their more specific addresses beside it.
    broadcast = reusing_udp("0.0.0.0", ARTNET_PORT)
    own = reusing_udp(NODE, ARTNET_PORT)
    reply = art_poll_reply(NODE, 1)
    end = time.monotonic() + run_for
    with open(frames_path, "w") as out:
        while (left := end - time.monotonic()) > 0:
            ready, _, _ = select.select([broadcast, own], [], [], left)
            for s in ready:
                data, (ip, port) = s.recvfrom(2048)
                if ip != DESK or not data.startswith(ARTNET_ID) or len(data) < 14:
                    continue
                op = struct.unpack_from("<H", data, 8)[0]
                if op == 0x2000:
                    own.sendto(reply, (DESK, ARTNET_PORT))
                elif op == 0x5000 and len(data) >= 18 and struct.unpack_from("<H", data, 14)[0] == 0:
                    out.write(f"{time.time():.6f}\n")
                    out.flush()


def frames_between(frames_path, start, end):
    with open(frames_path) as f:
        return sum(1 for line in f if start <= float(line) < end)


def attack_artnet(remote, pid, frames_path):
    with Steering():
        artnet_under_attack(frames_path)


class Steering:
    """The operator moves the pan all the while, so that frames go out many times a
    second and not only as the keep-alive."""

    def __enter__(self):
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        s = udp(LEGIT)
        pan = 0
        while not self.stop.wait(0.04):
            pan = (pan + 7) % 256
            s.sendto(osc_message("/lumiroute/pan", pan), (DESK, OSC_PORT))
            drain(s)
        s.close()

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join(2)


def artnet_under_attack(frames_path):
    # The node must be driven before anything is forged; polls come every 2.75 s.
    end = time.time() + 10
    while time.time() < end and frames_between(frames_path, time.time() - 1.5, time.time()) < 2:
        time.sleep(0.2)
    base_start = time.time()
    time.sleep(4)
    normal = frames_between(frames_path, base_start, time.time()) * 2  # per 8 s

    # An ArtPoll flood from one port.
    flood = udp(LEGIT)
    at_6454 = reusing_udp(LEGIT, ARTNET_PORT)
    poll = art_poll()
    sent = 0
    end = time.monotonic() + 2
    while time.monotonic() < end and sent < 1355:
        flood.sendto(poll, (DESK, ARTNET_PORT))
        sent += 1
        time.sleep(0.0013)
    to_source = to_6454 = 0
    stop = time.monotonic() + 1
    for s in (flood, at_6454):
        s.setblocking(False)
    while time.monotonic() < stop:
        for s in (flood, at_6454):
            try:
                while True:
                    data = s.recv(2048)
                    if data.startswith(ARTNET_ID) and struct.unpack_from("<H", data, 8)[0] == 0x2100:
                        if s is flood:
                            to_source += 1
                        else:
                            to_6454 += 1
            except (BlockingIOError, ConnectionRefusedError):
                pass
        time.sleep(0.01)
    figure(f"artnet poll flood: {sent} ArtPolls in 2 s from one port: {to_source} replies to that port, "
           f"{to_6454} to port {ARTNET_PORT}")
    check(to_source + to_6454 <= 25, f"artnet poll flood: {to_source + to_6454} replies to {sent} polls in 2 s")
    check(to_source == 0, f"artnet poll flood: {to_source} replies went to the poll's source port, not {ARTNET_PORT}")
    flood.close()
    at_6454.close()

    # Replies forged in the working node's name from another address.
    forger = reusing_udp(FORGER, ARTNET_PORT)
    lies = [art_poll_reply(NODE, 0), art_poll_reply(NODE, 1, sw_out=5)]
    start = time.time()
    for i in range(400):
        forger.sendto(lies[i % 2], (DESK, ARTNET_PORT))
        time.sleep(max(0.0, start + (i + 1) / 50 - time.time()))
    time.sleep(max(0.0, start + 8 - time.time()))
    forged = frames_between(frames_path, start, start + 8)
    figure(f"artnet forged replies, 50/s for 8 s naming the node: the node got {forged} frames (normally {normal})")
    check(forged >= normal / 2, f"artnet forged replies: the node got {forged} frames in 8 s, normally {normal}")
    forger.close()


def main():
    if sys.argv[1:2] == ["node"]:
        run_node(sys.argv[2], float(sys.argv[3]))
        return 0
    pid, frames_path = int(sys.argv[2]), sys.argv[3]
    only = os.environ.get("HOSTILE_ONLY", "").split() or ATTACKS
    remote = Remote()
    t = remote.ping(5)
    check(t is not None, "the desk does not answer a ping")
    if t is None:
        return 1
    for name in ATTACKS:
        if name not in only:
            continue
        start_rss = rss_kb(pid)
        began = time.monotonic()
        if name == "artnet":
            attack_artnet(remote, pid, frames_path)
        else:
            globals()[f"attack_{name}"](remote, pid)
        print(f"   ({name}: {time.monotonic() - began:.1f} s, resident memory {rss_kb(pid) - start_rss:+d} kB)",
              flush=True)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
