"""A headless Chromium with SwiftShader WebGL, driven over its DevTools protocol, and a quiet local web
server for the page. Only what the browser tests need: evaluate script, click, press keys, put another
tab in front of the page, and keep every console error and uncaught exception the page produces."""

import asyncio
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websockets

CHROMIUM_FLAGS = [
    "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--autoplay-policy=no-user-gesture-required", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
    "--window-size=1280,720", "--remote-debugging-port=0", "--remote-allow-origins=*",
]


def _read(path):
    with open(path) as f:
        return f.read()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


class PageServer:
    """Serves a folder on 127.0.0.1 at a free port, from a thread of this process."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One Chromium process with a private profile, and one page tab driven over the protocol."""

    def __init__(self, chromium="chromium", flags=()):
        """flags: more of Chromium's switches, after (so in place of) the usual ones."""
        self.profile = tempfile.mkdtemp(prefix="halcyra-chromium-")
        self.process = subprocess.Popen(
            [chromium, *CHROMIUM_FLAGS, *flags, f"--user-data-dir={self.profile}", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 60
        while not (os.path.exists(port_file) and _read(port_file).count("\n") >= 1):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("chromium did not open its DevTools port")
            time.sleep(0.1)
        self.port = int(_read(port_file).split("\n")[0])
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list"))
        page = next(t for t in targets if t["type"] == "page")
        self.page_ws, self.page_id = page["webSocketDebuggerUrl"], page["id"]
        self.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self.loop)
        self.ws = self.loop.run_until_complete(websockets.connect(self.page_ws, max_size=None))
        self.next_id = 0
        self.errors = []  # console errors and uncaught exceptions, as text, in the order they came
        self.events = []
        self.call("Runtime.enable")
        self.call("Log.enable")
        self.call("Page.enable")

    def close(self):
        if getattr(self, "ws", None) is not None:
            self.loop.run_until_complete(self.ws.close())
            self.loop.close()
            self.ws = None
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _note(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            self.errors.append(" ".join(str(a.get("value", a.get("description", ""))) for a in params["args"]))
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.errors.append(details.get("exception", {}).get("description", details.get("text", "")))
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            # With the resource's address, so a failed load names what failed.
            entry = params["entry"]
            self.errors.append(f"{entry['text']} ({entry['url']})" if entry.get("url") else entry["text"])
        elif method:
            self.events.append(method)

    async def _call(self, method, params, timeout):
        self.next_id += 1
        ident = self.next_id
        await self.ws.send(json.dumps({"id": ident, "method": method, "params": params or {}}))
        while True:
            message = json.loads(await asyncio.wait_for(self.ws.recv(), timeout))
            if message.get("id") == ident:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self._note(message)

    def call(self, method, params=None, timeout=120):
        return self.loop.run_until_complete(self._call(method, params, timeout))

    def pump(self, seconds):
        """Lets the page run for a while, collecting its console messages meanwhile."""
        async def drain():
            end = self.loop.time() + seconds
            while (left := end - self.loop.time()) > 0:
                try:
                    self._note(json.loads(await asyncio.wait_for(self.ws.recv(), left)))
                except asyncio.TimeoutError:
                    break
        self.loop.run_until_complete(drain())

    def evaluate(self, expression, timeout=300):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, timeout)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression[:60]}...: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=60, poll=0.1):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            self.pump(poll)
        raise AssertionError(f"timed out waiting for: {expression}")

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def press(self, key, code, key_code):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                                 "windowsVirtualKeyCode": key_code})

    def _http(self, path, method="GET"):
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/{path}", method=method)
        with urllib.request.urlopen(request) as response:
            return response.read()

    def open_tab(self, url="about:blank"):
        """Opens a second tab and brings it to the front, which hides the page; returns its id."""
        ident = json.loads(self._http(f"new?{url}", "PUT"))["id"]
        self._http(f"activate/{ident}")
        return ident

    def close_tab(self, ident):
        """Brings the page back to the front and closes the other tab."""
        self._http(f"activate/{self.page_id}")
        self._http(f"close/{ident}")
