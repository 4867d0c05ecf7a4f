#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The web remote in a real browser: headless Chromium from Debian, driven by Selenium,
at a phone's 360 x 640 with touch. Run by web_remote.sh inside its network namespaces.

  web_remote_browser.py loopback URL CAPTURE DESK_CLICKS SHOT
  web_remote_browser.py phone URL CAPTURE DESK_CLICKS CODE

CAPTURE is the Art-Net catcher's file (one line per ArtDmx, slots from the third field).
DESK_CLICKS is a file of "NAME X Y" lines: where xdotool clicks the desk's controls.
Each step prints one line; a failed check ends it with status 1.
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

SLOT = {"pan": 1, "tilt": 2, "speed": 3, "gobo": 4, "colour": 5, "shutter": 6, "rotation": 7, "effect": 8}


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def wait_for(what, check, seconds=10.0):
    """Polls `check` until it gives something true, for a bounded time."""
    end = time.monotonic() + seconds
    last = None
    while time.monotonic() < end:
        try:
            last = check()
            if last:
                return last
        except Exception as e:  # the page may be between states
            last = e
        time.sleep(0.05)
    fail("%s (last: %r)" % (what, last))


class Wire:
    """The last ArtDmx the catcher wrote."""

    def __init__(self, path):
        self.path = path

    def slots(self):
        with open(self.path) as f:
            lines = f.read().splitlines()
        if not lines:
            return None
        fields = lines[-1].split()
        return [int(v) for v in fields[LEAD:LEAD + 8]]

    def stamped(self, after, colour):
        """The receive time (s, CLOCK_MONOTONIC) of the first packet after line `after`
        with `colour` on the colour slot, once there is one."""
        with open(self.path) as f:
            lines = f.read().splitlines()[after:]
        for line in lines:
            fields = line.split()
            if int(fields[LEAD + SLOT["colour"] - 1]) == colour:
                return int(fields[0]) / 1e6
        return None

    def count(self):
        with open(self.path) as f:
            return len(f.read().splitlines())

    def expect(self, what, **values):
        def check():
            s = self.slots()
            return s and all(s[SLOT[k] - 1] == v for k, v in values.items())
        wait_for("%s: wire shows %s" % (what, values), check)
        print("ok: %s -> ArtDmx %s" % (what, ", ".join("%s %d" % kv for kv in values.items())))


class Desk:
    def __init__(self, path, remote=False):
        self.remote = remote
        self.places = {}
        with open(path) as f:
            for line in f:
                name, x, y = line.split()
                self.places[name] = (x, y)

    def xdotool(self, *args):
        # From the phone's namespace, in the desk's, where its X server is.
        inside = ["ip", "netns", "exec", os.environ["WEB_REMOTE_DESK"]] if self.remote else []
        subprocess.run(inside + ["xdotool", *args], check=True, timeout=10)

    def click(self, name):
        x, y = self.places[name]
        self.xdotool("mousemove", x, y, "click", "1")

    def key(self, key):
        self.xdotool("key", key)


def browser():
    profile = tempfile.mkdtemp(prefix="lumiroute-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--user-data-dir=" + profile]:
        options.add_argument(flag)
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": 360, "height": 640, "pixelRatio": 1.0, "touch": True},
        "userAgent": "Mozilla/5.0 (Linux; Android 13) Mobile Lumiroute-test"})
    service = Service(executable_path="/usr/bin/chromedriver", log_output=os.devnull)
    driver = webdriver.Chrome(options=options, service=service)
    driver.set_page_load_timeout(20)
    driver.set_script_timeout(20)
    return driver, profile


def by_command(driver, command):
    return driver.find_element(By.CSS_SELECTOR, '[data-command="%s"]' % command)


def center(driver, el):
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", el)
    r = driver.execute_script("const r = arguments[0].getBoundingClientRect();"
                              "return [r.left, r.top, r.width, r.height];", el)
    return r


def tap(driver, command):
    el = by_command(driver, command)
    left, top, width, height = center(driver, el)
    x, y = left + width / 2, top + height / 2
    # One finger down and up: the browser makes the tap its click, as on a phone.
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def drag_pad(driver, points):
    """Drags one finger over the pad through `points` (fractions of its size); returns
    the pan and tilt the page must send last."""
    pad = by_command(driver, "pantilt")
    left, top, width, height = center(driver, pad)
    at = [(left + fx * width, top + fy * height) for fx, fy in points]
    touch = lambda kind, x, y: driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
        "type": kind, "touchPoints": [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1}]})
    touch("touchStart", *at[0])
    for x, y in at[1:]:
        touch("touchMove", x, y)
        time.sleep(0.02)
    touch("touchEnd", *at[-1])
    x, y = at[-1]
    clamp = lambda v: max(0, min(255, round(v * 276 / width)))
    return clamp(x - left), clamp(y - top)


def text_of(driver, selector):
    return driver.find_element(By.CSS_SELECTOR, selector).text


def state_of(driver, path):
    return driver.execute_script("return state[arguments[0]]", path)


def connected(driver):
    wait_for("the page is connected", lambda: text_of(driver, "#status") == "Verbunden", 15)


def raw_request(host, port, data, read=4096):
    with socket.create_connection((host, port), timeout=5) as s:
        s.sendall(data)
        answer = b""
        try:
            while len(answer) < read:
                chunk = s.recv(read)
                if not chunk:
                    break
                answer += chunk
        except (ConnectionResetError, socket.timeout):
            pass
    return answer.decode("latin-1")


def status_line(answer):
    return answer.split("\r\n", 1)[0]


def ws_request(host_header, origin, cookie=None):
    lines = ["GET /ws HTTP/1.1", "Host: " + host_header, "Upgrade: websocket", "Connection: Upgrade",
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version: 13"]
    if origin:
        lines.append("Origin: " + origin)
    if cookie:
        lines.append("Cookie: " + cookie)
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def refusal(what, got):
    print("refused: %s -> %s" % (what, got))


def loopback(url, wire, desk, shot):
    driver, profile = browser()
    try:
        driver.get(url)
        connected(driver)
        print("ok: loopback page connected without a code")
        if shot:
            driver.save_screenshot(shot)
            print("ok: screenshot at 360x640 in " + shot)

        tap(driver, "colour/3")
        wire.expect("tap colour/3", colour=36)
        wait_for("colour/3 lit", lambda: "down" in by_command(driver, "colour/3").get_attribute("class"))

        pan, tilt = drag_pad(driver, [(0.1, 0.1), (0.2, 0.15), (0.35, 0.2), (0.5, 0.25), (0.62, 0.31)])
        wire.expect("touch drag on the pad, last position", pan=pan, tilt=tilt)
        wait_for("pad values shown", lambda: text_of(driver, '[data-state="value/pan"]') == str(pan))

        # A scene of two steps, recorded from the page: scene 2, EDIT, step forward, END SCENE.
        Select(by_command(driver, "scene")).select_by_value("2")
        wait_for("scene 2 selected", lambda: state_of(driver, "scene") == 2)
        wire.expect("scene 2 selected (shutter closed)", shutter=0)
        tap(driver, "edit")
        wait_for("editing", lambda: state_of(driver, "exit/enabled") is True)
        tap(driver, "step/forward")
        wait_for("step 2", lambda: str(state_of(driver, "step")) == "2")
        tap(driver, "end")
        wait_for("PLAY enabled", lambda: state_of(driver, "play/enabled") is True)
        tap(driver, "play")
        wait_for("playing", lambda: state_of(driver, "playing") is True)
        wire.expect("PLAY", shutter=245)
        wait_for("live controls locked while playing", lambda: not by_command(driver, "colour/1").is_enabled())
        wait_for("playback steps on", lambda: str(state_of(driver, "step")) == "2", 5)
        print("ok: the page follows playback to step 2")
        tap(driver, "stop")
        wait_for("stopped", lambda: state_of(driver, "playing") is False)
        wire.expect("STOP", shutter=0, speed=232)

        desk.click("VFarbe5")
        wait_for("desk click on VFarbe5 shown",
                 lambda: text_of(driver, '[data-state="value/colour"]') == "68" and
                 "down" in by_command(driver, "colour/5").get_attribute("class"))
        print("ok: a click at the desk (VFarbe5) shows on the page")

        # A box open at the desk: the page's command is refused, and says so.
        desk.click("BtnLaden")
        time.sleep(1.0)
        tap(driver, "gobo/3")
        notice = wait_for("refusal shown", lambda: driver.find_element(By.ID, "notice").is_displayed() and
                          text_of(driver, "#notice"))
        refusal("a command while a box is open at the desk", "page shows %r" % notice)
        desk.key("Escape")
        time.sleep(0.5)

        # The server drops the connection; the desk changes meanwhile; the page comes back.
        driver.execute_script("window.notReloaded = true")
        subprocess.run(["ss", "-K", "sport", "=", ":" + url.rsplit(":", 1)[1].strip("/")], check=True,
                       capture_output=True, timeout=10)
        wait_for("loss shown", lambda: "getrennt" in text_of(driver, "#status") or
                 text_of(driver, "#status") == "Verbinde …", 5)
        print("ok: the page shows the lost connection: %r" % text_of(driver, "#status"))
        desk.click("VFarbe7")
        connected(driver)
        wait_for("current state after reconnecting",
                 lambda: text_of(driver, '[data-state="value/colour"]') == "100")
        if driver.execute_script("return window.notReloaded") is not True:
            fail("the page was reloaded")
        print("ok: reconnected by itself and shows the current state (colour 100) without a reload")

        # A message over the bound closes the socket.
        code = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const ws = new WebSocket("ws://" + location.host + "/ws");
            ws.onopen = () => ws.send("x".repeat(5000));
            ws.onclose = (e) => done(e.code);
            setTimeout(() => done("no close"), 8000);""")
        refusal("a WebSocket message of 5000 bytes", "closed with code %s" % code)
        if code != 1009:
            fail("oversized message: close code %r" % code)

        # Another site's page in the same browser cannot open the socket.
        host, port = url.split("//")[1].strip("/").split(":")
        foreign = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.2", "8000",
                                    "--directory", FOREIGN_DIR],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for("foreign site up", lambda: raw_request("127.0.0.2", 8000, b"GET / HTTP/1.0\r\n\r\n"), 5)
            driver.get("http://127.0.0.2:8000/foreign.html#" + host + ":" + port)
            result = wait_for("foreign page's attempt", lambda: driver.title if driver.title in ("open", "refused")
                              else None, 10)
            refusal("a WebSocket from the page of another origin (http://127.0.0.2:8000) on loopback",
                    "the browser's socket was %s" % result)
            if result != "refused":
                fail("the foreign page's socket opened")
        finally:
            foreign.terminate()
            foreign.wait(5)
        got = status_line(raw_request(host, int(port), ws_request(host + ":" + port, "http://127.0.0.2:8000")))
        refusal("WebSocket request with Origin http://127.0.0.2:8000", got)
        if " 403 " not in got:
            fail(got)
        got = status_line(raw_request(host, int(port), ws_request("rebound.example:" + port,
                                                                  "http://rebound.example:" + port)))
        refusal("WebSocket request for the name rebound.example (DNS rebinding)", got)
        if " 421 " not in got:
            fail(got)
        big = b"GET / HTTP/1.1\r\nHost: " + (host + ":" + port).encode() + b"\r\nX-Fill: " + b"x" * 9000 + b"\r\n\r\n"
        got = status_line(raw_request(host, int(port), big))
        refusal("a request with a 9 KB header", got)
        if " 431 " not in got:
            fail(got)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def phone(url, wire, desk, code):
    driver, profile = browser()
    try:
        driver.get(url)
        wait_for("the page asks for the code", lambda: driver.find_element(By.ID, "pair").is_displayed())
        if driver.find_element(By.ID, "remote").is_displayed():
            fail("controls shown before pairing")
        print("ok: from 192.0.2.2 the page asks for the code")

        def submit(text):
            box = driver.find_element(By.ID, "code")
            box.clear()
            box.send_keys(text)
            driver.execute_script("document.querySelector('#pair-message').textContent = ''")
            started = time.monotonic()
            driver.find_element(By.ID, "pair-button").click()
            message = wait_for("pairing answer", lambda: (text_of(driver, "#pair-message") not in ("", "Prüfe …")
                                                          and text_of(driver, "#pair-message"))
                               or (driver.find_element(By.ID, "remote").is_displayed() and "gekoppelt"), 10)
            return message, time.monotonic() - started

        for i in range(1, 5):
            message, took = submit("00000%d" % i)
            refusal("wrong code %d" % i, "%r after %.1f s" % (message, took))
            if message != "Falscher Code." or took < 0.9:
                fail("wrong code %d: %r after %.1f s" % (i, message, took))
        message, _ = submit(code)
        if message != "gekoppelt":
            fail("right code: %r" % message)
        connected(driver)
        print("ok: the right code pairs; the page connects")
        if "lumiroute_session" in driver.execute_script("return document.cookie"):
            fail("the session cookie is readable by the page's script")
        cookie = [c for c in driver.get_cookies() if c["name"] == "lumiroute_session"][0]
        print("ok: session cookie HttpOnly=%s SameSite=%s" % (cookie.get("httpOnly"), cookie.get("sameSite")))
        if not cookie.get("httpOnly") or cookie.get("sameSite") != "Strict":
            fail("cookie flags %r" % cookie)

        tap(driver, "colour/2")
        wire.expect("phone: tap colour/2", colour=22)
        pan, tilt = drag_pad(driver, [(0.8, 0.8), (0.6, 0.7), (0.4, 0.5), (0.25, 0.45)])
        wire.expect("phone: touch drag on the pad", pan=pan, tilt=tilt)
        Select(by_command(driver, "scene")).select_by_value("2")
        wait_for("PLAY enabled", lambda: state_of(driver, "play/enabled") is True)
        tap(driver, "play")
        wire.expect("phone: PLAY scene 2", shutter=245)
        tap(driver, "stop")
        wire.expect("phone: STOP", shutter=0)
        desk.click("VFarbe8")
        wait_for("desk click shown on the phone", lambda: text_of(driver, '[data-state="value/colour"]') == "116" or
                 (False, text_of(driver, '[data-state="value/colour"]'), wire.slots()))
        print("ok: a click at the desk (VFarbe8) shows on the phone")

        # The fifth wrong code within the minute locks this address out, the right one too.
        def post(text):
            return driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                fetch("pair", {method: "POST", headers: {"Content-Type": "application/x-www-form-urlencoded"},
                               body: "code=" + arguments[0]})
                  .then(async (r) => done([r.status, await r.text()]), (e) => done(["error", String(e)]));""", text)
        status, body = post("000005")
        refusal("wrong code 5 within a minute", "HTTP %s %s" % (status, body))
        if status != 429:
            fail("fifth wrong code: %s %s" % (status, body))
        status, body = post(code)
        refusal("the right code while locked out", "HTTP %s %s" % (status, body))
        if status != 429:
            fail("right code while locked out: %s %s" % (status, body))

        host, port = url.split("//")[1].strip("/").split(":")
        session = "lumiroute_session=" + cookie["value"]
        got = status_line(raw_request(host, int(port), ws_request(host + ":" + port, "http://192.0.2.2:8000", session)))
        refusal("WebSocket with the paired cookie but Origin http://192.0.2.2:8000", got)
        if " 403 " not in got:
            fail(got)
        got = status_line(raw_request(host, int(port), ws_request(host + ":" + port, "http://" + host + ":" + port)))
        refusal("WebSocket from the own origin without the cookie", got)
        if " 403 " not in got:
            fail(got)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


FOREIGN_DIR = os.environ.get("WEB_FOREIGN_DIR", "/nonexistent")
LEAD = int(os.environ.get("CAPTURE_LEAD", "2"))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def figures(url, wire, desk, pid):
    """Tap to wire beside a desk click, and ten clients while a scene plays."""
    driver, profile = browser()
    try:
        driver.get(url)
        connected(driver)
        taps, clicks = [], []
        # Where each button is, found once, so that a tap's time is the touch alone.
        spots = {}
        for command in ("colour/2", "colour/3"):
            left, top, width, height = center(driver, by_command(driver, command))
            spots[command] = (left + width / 2, top + height / 2)
        for i in range(30):
            for kind, colour, command, place in (("tap", 22, "colour/2", None), ("tap", 36, "colour/3", None),
                                                 ("click", 68, None, "VFarbe5"), ("click", 36, None, "VFarbe3")):
                before = wire.count()
                if kind == "tap":
                    x, y = spots[command]
                    driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                           {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
                    start = time.monotonic()  # the finger lifts: the tap is complete
                    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
                else:
                    start = time.monotonic()  # xdotool's own start is in the figure
                    desk.click(place)
                arrived = wait_for("colour %d on the wire" % colour, lambda: wire.stamped(before, colour), 5)
                (taps if kind == "tap" else clicks).append((arrived - start) * 1000)
        print("figure: tap in Chromium -> ArtDmx: median %.2f ms, p99 %.2f ms (%d taps)" %
              (percentile(taps, 50), percentile(taps, 99), len(taps)))
        print("figure: xdotool click at the desk -> ArtDmx: median %.2f ms, p99 %.2f ms (%d clicks)" %
              (percentile(clicks, 50), percentile(clicks, 99), len(clicks)))

        # A scene of two steps of 0.10 s each, the shortest the buttons make, playing.
        Select(by_command(driver, "scene")).select_by_value("3")
        wait_for("scene 3", lambda: state_of(driver, "scene") == 3)
        tap(driver, "edit")
        wait_for("editing", lambda: state_of(driver, "exit/enabled") is True)
        for _ in range(2):
            tap(driver, "steptime/seconds/down")
            wait_for("0.10 s", lambda: state_of(driver, "steptime") == "00:10")
            tap(driver, "step/forward")
            wait_for("next step", lambda: state_of(driver, "step") in (2, 3, "2", "3"))
        tap(driver, "step/back")
        time.sleep(0.3)
        tap(driver, "end")
        wait_for("PLAY enabled", lambda: state_of(driver, "play/enabled") is True)
        tap(driver, "play")
        wait_for("playing", lambda: state_of(driver, "playing") is True)
        time.sleep(1)
        c0, t0 = cpu_seconds(pid), time.monotonic()
        time.sleep(5)
        alone = (cpu_seconds(pid) - c0) / (time.monotonic() - t0) * 100
        rss_alone = rss_kib(pid)
        driver.execute_script("""
            window.counts = [];
            for (let i = 0; i < 10; i++) {
              window.counts.push(0);
              const ws = new WebSocket("ws://" + location.host + "/ws");
              ws.onmessage = () => window.counts[i]++;
            }""")
        time.sleep(1)
        driver.execute_script("window.counts = window.counts.map(() => 0)")
        c0, t0 = cpu_seconds(pid), time.monotonic()
        time.sleep(5)
        seconds = time.monotonic() - t0
        with_clients = (cpu_seconds(pid) - c0) / seconds * 100
        counts = driver.execute_script("return window.counts")
        rates = [c / seconds for c in counts]
        print("figure: scene of 0.10 s steps playing, program CPU %.1f %% with the page alone, %.1f %% with 10 more "
              "clients" % (alone, with_clients))
        print("figure: messages per second per client: min %.1f, max %.1f (limit 44)" % (min(rates), max(rates)))
        print("figure: program memory (RSS) %d KiB with one client, %d KiB with 11" % (rss_alone, rss_kib(pid)))
        tap(driver, "stop")
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)

if __name__ == "__main__":
    mode, url, capture, clicks, extra = sys.argv[1:6]
    if mode == "figures":
        figures(url, Wire(capture), Desk(clicks), int(extra))
    elif mode == "loopback":
        loopback(url, Wire(capture), Desk(clicks), extra)
    else:
        phone(url, Wire(capture), Desk(clicks, remote=True), extra)
    print("ok: %s done" % mode)
