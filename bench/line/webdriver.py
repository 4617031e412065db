"""The few W3C WebDriver calls the desktop benchmark needs, against
WebKitWebDriver driving qelva-desktop (its --automation mode)."""
import json
import socket
import subprocess
import time
import urllib.error
import urllib.request

PAGE = "qelva://app/index.html"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    """A WebKitWebDriver process and one session of qelva-desktop in it."""

    def __init__(self, product, datadir, log_path):
        port = free_port()
        self.log = open(log_path, "ab")
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{port}"
        self.session = None
        deadline = time.time() + 20
        while True:
            try:
                self._call("GET", "/status")
                break
            except (urllib.error.URLError, ConnectionError):
                if time.time() > deadline:
                    self.close()
                    raise
                time.sleep(0.1)
        options = {"binary": product, "args": ["--automation", "--datadir", datadir]}
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}}
        self.session = self._call("POST", "/session", caps)["sessionId"]
        self._call("POST", f"/session/{self.session}/timeouts", {"script": 120000})

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=120) as response:
                return json.loads(response.read() or b"null").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"WebDriver {method} {path}: {e.read().decode(errors='replace')}") from None

    def open(self, url):
        self._call("POST", f"/session/{self.session}/url", {"url": url})

    def run(self, body, *args):
        """Runs an async function body in the page and returns its result."""
        script = ("const done = arguments[arguments.length - 1];"
                  "(async (...args) => {" + body + "})(...Array.from(arguments).slice(0, -1))"
                  ".then((v) => done({ok: v === undefined ? null : v}),"
                  " (e) => done({thrown: String(e && e.message || e)}));")
        result = self._call("POST", f"/session/{self.session}/execute/async", {"script": script, "args": list(args)})
        if "thrown" in result:
            raise RuntimeError("page script failed: " + result["thrown"])
        return result["ok"]

    def close(self):
        if self.session:
            try:
                self._call("DELETE", f"/session/{self.session}")
            except Exception:
                pass
            self.session = None
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
