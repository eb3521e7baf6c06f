#!/usr/bin/env python3
"""Headless Firefox ESR for the end-to-end tests, driven over its own Marionette protocol.

    firefox.py PROFILE_DIR LOG_FILE

Makes a fresh profile in PROFILE_DIR that reaches 127.0.0.1 only (no updates, telemetry,
safe browsing, captive-portal or connectivity checks, no proxy), starts Firefox headless on
it, then reads one command a line on stdin and answers each with one line on stdout:

    open URL              "ok" once the page has loaded
    eval EXPRESSION       the value of a JavaScript expression, as JSON
    quit                  ends the browser; "ok" once it has gone

A failing command answers "error: <why>". The browser's own output goes to LOG_FILE.
"""

import json
import os
import socket
import subprocess
import sys
import time

# This runs from the source tree: taking the shared start-up and command loop from the
# Chromium helper beside it must leave no compiled copy there.
sys.dont_write_bytecode = True
from browser import end_process_group, run  # noqa: E402

TIMEOUT_S = 30

PREFS = {
    "app.update.enabled": False,
    "app.update.auto": False,
    "app.normandy.enabled": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.blockedURIs.enabled": False,
    "browser.safebrowsing.provider.mozilla.updateURL": "",
    "browser.newtabpage.enabled": False,
    "browser.ping-centre.telemetry": False,
    "browser.region.network.url": "",
    "browser.region.update.enabled": False,
    "browser.search.update": False,
    "captivedetect.canonicalURL": "",
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    # Everything but 127.0.0.1 goes to a proxy that is not there.
    "network.proxy.type": 1,
    "network.proxy.http": "127.0.0.1",
    "network.proxy.http_port": 9,
    "network.proxy.ssl": "127.0.0.1",
    "network.proxy.ssl_port": 9,
    "network.proxy.socks": "127.0.0.1",
    "network.proxy.socks_port": 9,
    "network.proxy.socks_remote_dns": True,
    "network.proxy.no_proxies_on": "127.0.0.1",
    "network.proxy.allow_hijacking_localhost": False,
    "network.trr.mode": 5,
    "datareporting.healthreport.uploadEnabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.unified": False,
    "toolkit.telemetry.server": "",
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.systemAddon.update.enabled": False,
    "services.settings.server": "",
    "remote.prefs.recommended": True,
    "marionette.port": 0,
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Firefox:
    def __init__(self, profile, log):
        os.makedirs(profile, exist_ok=True)
        port = free_port()
        prefs = dict(PREFS, **{"marionette.port": port})
        with open(os.path.join(profile, "user.js"), "w") as user:
            for name, value in prefs.items():
                user.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        env = dict(os.environ, MOZ_HEADLESS="1", LIBGL_ALWAYS_SOFTWARE="1")
        self._process = subprocess.Popen(
            ["firefox-esr", "--headless", "--no-remote", "--marionette", "--profile", profile, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env, start_new_session=True)
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            try:
                self._socket = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT_S)
                break
            except OSError:
                if time.monotonic() > deadline or self._process.poll() is not None:
                    raise RuntimeError("Firefox did not start its Marionette server")
                time.sleep(0.2)
        self._pending = b""
        self._next_id = 0
        self._read()   # the server's greeting
        self.call("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"pageLoadStrategy": "normal"}}})

    def _read(self):
        while b":" not in self._pending:
            self._receive()
        length, _, rest = self._pending.partition(b":")
        size = int(length)
        while len(rest) < size:
            self._receive()
            length, _, rest = self._pending.partition(b":")
        self._pending = rest[size:]
        return json.loads(rest[:size])

    def _receive(self):
        chunk = self._socket.recv(65536)
        if not chunk:
            raise RuntimeError("Firefox closed its Marionette connection")
        self._pending += chunk

    def call(self, command, params=None):
        self._next_id += 1
        body = json.dumps([0, self._next_id, command, params or {}]).encode()
        self._socket.sendall(str(len(body)).encode() + b":" + body)
        while True:
            message = self._read()
            if message[0] == 1 and message[1] == self._next_id:
                break
        if message[2]:
            raise RuntimeError(command + ": " + str(message[2].get("message", message[2])))
        return message[3]

    def open(self, url):
        self.call("WebDriver:Navigate", {"url": url})
        return "ok"

    def evaluate(self, expression):
        result = self.call("WebDriver:ExecuteScript", {"script": "return (" + expression + ");", "args": []})
        return json.dumps(result.get("value"))

    def quit(self):
        try:
            self.call("Marionette:Quit", {"flags": ["eForceQuit"]})
            self._process.wait(TIMEOUT_S)
        except (RuntimeError, OSError, subprocess.TimeoutExpired):
            pass
        end_process_group(self._process)
        return "ok"


COMMANDS = {
    "open": Firefox.open,
    "eval": Firefox.evaluate,
}


if __name__ == "__main__":
    run(Firefox, COMMANDS)
