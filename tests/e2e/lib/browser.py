#!/usr/bin/env python3
"""Headless Chromium for the end-to-end tests, driven over the DevTools protocol on a pipe.

    browser.py PROFILE_DIR LOG_FILE

Starts Chromium with a fresh profile in PROFILE_DIR, able to reach 127.0.0.1 only, then
reads one command a line on stdin and answers each with one line on stdout:

    open URL              "ok" once the page has loaded
    eval EXPRESSION       the value of a JavaScript expression, as JSON
    requests PATH         how many requests for PATH (e.g. /slide.jpg) the page has sent
    colours X Y W H       per-channel minimum and maximum ("r g b r g b") of a screenshot
                          of that rectangle of the page
    phone W H             a phone's viewport from now on: W x H, three device pixels to
                          one, touch instead of a mouse; "phone 0 0" goes back to the desktop
    tap X Y               a finger's tap there
    pinch X Y FROM TO     two fingers about (X, Y) move from FROM apart to TO apart
    quit                  ends the browser; "ok" once it has gone

A failing command answers "error: <why>". The browser's own output goes to LOG_FILE.
firefox.py drives Firefox ESR through the same start-up, command loop and ending (run, serve,
end_process_group).
"""

import base64
import collections
import json
import os
import signal
import struct
import subprocess
import sys
import threading
import zlib
from urllib.parse import urlsplit

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu",
    "--no-first-run", "--no-default-browser-check",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-extensions", "--no-proxy-server",
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
    "--window-size=800,600", "--remote-debugging-pipe",
]
TIMEOUT_S = 30


class Browser:
    def __init__(self, profile, log):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def wire_pipes():
            # The protocol pipe is the child's descriptors 3 (commands) and 4 (answers).
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self._process = subprocess.Popen(
            ["chromium", "--user-data-dir=" + profile] + CHROMIUM_FLAGS + ["about:blank"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log,
            preexec_fn=wire_pipes, pass_fds=(3, 4), close_fds=True, start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._answers = {}
        self._events = []
        self._requests = collections.Counter()
        self._changed = threading.Condition()
        self._closed = False
        threading.Thread(target=self._read_messages, daemon=True).start()
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self._session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable", session=True)
        self.call("Network.enable", session=True)

    def _read_messages(self):
        pending = b""
        with os.fdopen(self._from_browser, "rb", buffering=0) as stream:
            while True:
                chunk = stream.read(65536)
                if not chunk:
                    break
                pending += chunk
                *messages, pending = pending.split(b"\0")
                with self._changed:
                    for raw in messages:
                        self._take(json.loads(raw))
                    self._changed.notify_all()
        with self._changed:
            self._closed = True
            self._changed.notify_all()

    def _take(self, message):
        # Only what the commands ask about is kept: a long run sees thousands of reloads.
        method = message.get("method", "")
        if "id" in message:
            self._answers[message["id"]] = message
        elif method == "Network.requestWillBeSent":
            self._requests[urlsplit(message["params"]["request"]["url"]).path] += 1
        elif method.startswith("Page."):
            self._events.append(method)

    def call(self, method, params=None, session=False):
        self._next_id += 1
        ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self._session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        with self._changed:
            if not self._changed.wait_for(lambda: ident in self._answers or self._closed, TIMEOUT_S):
                raise RuntimeError(method + " timed out")
            if ident not in self._answers:
                raise RuntimeError("the browser ended during " + method)
            answer = self._answers.pop(ident)
        if "error" in answer:
            raise RuntimeError(method + ": " + answer["error"].get("message", "failed"))
        return answer.get("result", {})

    def wait_event(self, method, start):
        with self._changed:
            found = self._changed.wait_for(
                lambda: method in self._events[start:] or self._closed, TIMEOUT_S)
        if not found or self._closed:
            raise RuntimeError("no " + method)

    def open(self, url):
        start = len(self._events)
        self.call("Page.navigate", {"url": url}, session=True)
        self.wait_event("Page.loadEventFired", start)
        return "ok"

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session=True)
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: " + json.dumps(result["exceptionDetails"].get("text")))
        return json.dumps(result["result"].get("value"))

    def requests(self, path):
        with self._changed:
            return str(self._requests[path])

    def colours(self, x, y, width, height):
        clip = {"x": x, "y": y, "width": width, "height": height, "scale": 1}
        shot = self.call("Page.captureScreenshot", {"format": "png", "clip": clip}, session=True)
        pixels = decode_png(base64.b64decode(shot["data"]))
        lows = [min(p[c] for p in pixels) for c in range(3)]
        highs = [max(p[c] for p in pixels) for c in range(3)]
        return " ".join(str(v) for v in lows + highs)

    def phone(self, width, height):
        if width == 0:
            self.call("Emulation.clearDeviceMetricsOverride", session=True)
            self.call("Emulation.setTouchEmulationEnabled", {"enabled": False}, session=True)
            return "ok"
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 3, "mobile": True}, session=True)
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5}, session=True)
        return "ok"

    def touch(self, kind, points):
        self.call("Input.dispatchTouchEvent",
                  {"type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]},
                  session=True)

    def tap(self, x, y):
        self.touch("touchStart", [(x, y)])
        self.touch("touchEnd", [])
        return "ok"

    def pinch(self, x, y, start, end):
        steps = 8
        for step in range(steps + 1):
            half = (start + (end - start) * step / steps) / 2
            self.touch("touchStart" if step == 0 else "touchMove", [(x - half, y), (x + half, y)])
        self.touch("touchEnd", [])
        return "ok"

    def quit(self):
        if self._process.poll() is None:
            try:
                self.call("Browser.close")
                self._process.wait(TIMEOUT_S)
            except (RuntimeError, OSError, subprocess.TimeoutExpired):
                pass
        end_process_group(self._process)
        return "ok"


def decode_png(data):
    """The pixels of an 8-bit RGB or RGBA PNG without interlacing, as (r, g, b) tuples."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise RuntimeError("the screenshot is not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour_type not in (2, 6) or interlace:
                raise RuntimeError("unexpected PNG form")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 3 if colour_type == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    previous = bytearray(stride)
    pixels = []
    for row in range(height):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                best = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + best) & 0xFF
        pixels.extend(tuple(line[i:i + 3]) for i in range(0, stride, channels))
        previous = line
    return pixels


def with_numbers(method):
    """A command whose argument is whole numbers apart, given to method one by one."""
    return lambda browser, argument: method(browser, *(int(v) for v in argument.split()))


COMMANDS = {
    "open": Browser.open,
    "eval": Browser.evaluate,
    "requests": Browser.requests,
    "colours": with_numbers(Browser.colours),
    "phone": with_numbers(Browser.phone),
    "tap": with_numbers(Browser.tap),
    "pinch": with_numbers(Browser.pinch),
}


def end_process_group(process):
    """Kills the browser process's whole group and waits for the process itself."""
    # Renderers and helpers share the browser's process group; none may outlive it.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def run(make_browser, commands):
    """The helper's life, from the command line PROFILE_DIR LOG_FILE: make_browser(profile,
    log) starts the browser, serve() drives it, and it is ended however that ends."""
    profile, log_path = sys.argv[1], sys.argv[2]
    # A test that ends early stops this helper with SIGTERM; the browser goes with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with open(log_path, "ab") as log:
        browser = make_browser(profile, log)
        try:
            serve(browser, commands)
        finally:
            browser.quit()


def serve(browser, commands):
    """Answers each command line on stdin with one line on stdout. commands maps a command's
    name to a callable(browser, argument) that gives its answer; quit, which every browser
    has, answers and ends the serving."""
    for line in sys.stdin:
        command, _, argument = line.rstrip("\n").partition(" ")
        try:
            if command == "quit":
                print(browser.quit(), flush=True)
                return
            if command in commands:
                answer = commands[command](browser, argument)
            else:
                answer = "error: unknown command " + command
        except (RuntimeError, ValueError, KeyError, OSError) as error:
            answer = "error: " + str(error)
        print(answer, flush=True)


if __name__ == "__main__":
    run(Browser, COMMANDS)
