#!/usr/bin/env python3
"""End-to-end tests of the desktop program in a real window.

Drives the test build of qelva-desktop (the fixture page and test-only
commands) through WebKitWebDriver with the W3C WebDriver protocol, so every
check runs in the real web view with the real policy, scheme handler and
command channel. Needs a display (run it under xvfb-run).

    desktop_e2e.py --binary build/host/window/qelva-desktop-fixture \
                   --screenshots build/screenshots
"""
import argparse
import base64
import ctypes
import ctypes.util
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

ARGS = None
PAGE = "qelva://app/index.html"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def program_windows():
    """The program's visible top-level windows on the display (X window ids)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^QELVA Konfiguration$"],
                           capture_output=True, text=True, timeout=30)
    return set(found.stdout.split())


def ask_to_close(window):
    """What a window manager's close button does: WM_DELETE_WINDOW to the window.
    (No window manager runs on the test display, so the test sends it itself.)"""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("no X display")
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


class WebDriverError(Exception):
    pass


class Driver:
    """A WebKitWebDriver process and the few WebDriver calls the tests use."""

    def __init__(self, log_path):
        self.port = free_port()
        self.log = open(log_path, "ab")
        self.process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"], stdout=self.log, stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        deadline = time.time() + 20
        while True:
            try:
                self.call("GET", "/status")
                return
            except (urllib.error.URLError, ConnectionError):
                if time.time() > deadline:
                    raise
                time.sleep(0.1)

    def call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"null").get("value")
        except urllib.error.HTTPError as e:
            payload = e.read()
            try:
                value = json.loads(payload).get("value", {})
                raise WebDriverError(f"{value.get('error')}: {value.get('message')}") from None
            except ValueError:
                raise WebDriverError(payload.decode(errors="replace")) from None

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.log.close()


class Session:
    def __init__(self, driver, datadir, binary=None, args=()):
        """Starts the program under WebDriver; `args` are further arguments of
        its own, such as --simulators for a run against `qelva sim`."""
        self.driver = driver
        options = {"binary": binary or ARGS.binary, "args": ["--automation", "--datadir", datadir, *args]}
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}}
        value = driver.call("POST", "/session", caps)
        self.id = value["sessionId"]
        self.closed = False

    def call(self, method, path, body=None):
        return self.driver.call(method, f"/session/{self.id}{path}", body)

    def open_page(self):
        self.call("POST", "/url", {"url": PAGE})
        ready = self.run("return await window.fixtureReady;")
        return ready

    def run(self, body, *args):
        """Runs an async function body in the page and returns its result."""
        script = ("const done = arguments[arguments.length - 1];"
                  "(async (...args) => {" + body + "})(...Array.from(arguments).slice(0, -1))"
                  ".then((v) => done({ok: v === undefined ? null : v}),"
                  " (e) => done({thrown: typeof e === 'string' ? e : String(e && e.name) + ': ' + String(e && e.message)}));")
        result = self.call("POST", "/execute/async", {"script": script, "args": list(args)})
        if "thrown" in result:
            raise AssertionError("page script failed: " + result["thrown"])
        return result["ok"]

    def screenshot(self, path):
        png = base64.b64decode(self.call("GET", "/screenshot"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)

    def quit(self):
        if not self.closed:
            self.closed = True
            self.call("DELETE", "")


class Recorder(http.server.BaseHTTPRequestHandler):
    """A loopback server that must never be reached from the page."""
    requests = []

    def _record(self):
        Recorder.requests.append(f"{self.command} {self.path}")
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(b"reached")

    do_GET = do_POST = do_OPTIONS = _record

    def log_message(self, *args):
        pass


class DesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="qelva-desktop-e2e-")
        cls.save_dir = os.path.join(cls.tmp, "saved")
        os.makedirs(cls.save_dir)
        os.environ["QELVA_TEST_SAVE_DIR"] = cls.save_dir
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recorder)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.outside = f"http://127.0.0.1:{cls.server.server_address[1]}"
        cls.driver = Driver(os.path.join(cls.tmp, "webdriver.log"))
        cls.session = Session(cls.driver, os.path.join(cls.tmp, "data"))
        cls.ready = cls.session.open_page()

    @classmethod
    def tearDownClass(cls):
        try:
            cls.session.quit()
        finally:
            cls.driver.close()
            cls.server.shutdown()
            shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_page_script_style_font_and_engine_module_load_from_memory(self):
        self.assertEqual(self.ready, {"answer": 42, "font": True, "host": True})
        self.assertEqual(self.session.call("GET", "/title"), "Fixture")
        looks = self.session.run(
            "return [getComputedStyle(document.querySelector('h1')).color, window.fixtureScript];")
        self.assertEqual(looks, ["rgb(239, 120, 0)", "app.js marker 7f3c"])

    def test_window_has_its_title_and_size(self):
        rect = self.session.call("GET", "/window/rect")
        self.assertEqual((rect["width"], rect["height"]), (1200, 860))

    def test_content_requests_follow_the_serving_rules_and_carry_the_policy(self):
        answers = self.session.run("""
            const get = async (p) => { const r = await fetch(p);
              return [r.status, r.headers.get('content-type'), r.headers.get('content-security-policy'),
                      (await r.text()).slice(0, 400)]; };
            return [await get('/assets/app.js'), await get('/assets/engine.wasm'),
                    await get('/assets/missing.js'), await get('/nonexistent')];""")
        script, wasm, missing, page = answers
        self.assertEqual(script[0:2], [200, "text/javascript; charset=utf-8"])
        self.assertIn("app.js marker 7f3c", script[3])
        self.assertEqual(wasm[0:2], [200, "application/wasm"])
        self.assertEqual(missing[0:2], [404, "text/plain; charset=utf-8"])
        self.assertEqual(page[0:2], [200, "text/html; charset=utf-8"])
        self.assertTrue(page[3].startswith("<!doctype html>"))
        for answer in answers:
            self.assertIn("script-src 'self' 'wasm-unsafe-eval'", answer[2])

    def test_inline_script_eval_and_outside_requests_are_refused(self):
        Recorder.requests.clear()
        result = self.session.run("""
            const outside = arguments[0];
            const out = {inlineRan: window.inlineRan === true};
            try { eval('1 + 1'); out.eval = 'ran'; } catch (e) { out.eval = e.name; }
            try { new Function('return 1')(); out.fn = 'ran'; } catch (e) { out.fn = e.name; }
            try { await fetch(outside + '/fetch'); out.fetch = 'reached'; } catch (e) { out.fetch = e.name; }
            const img = new Image(); img.src = outside + '/image.png';
            await new Promise((r) => { img.onerror = r; img.onload = r; setTimeout(r, 1500); });
            const link = document.createElement('link'); link.rel = 'stylesheet'; link.href = outside + '/style.css';
            document.head.appendChild(link);
            const form = document.createElement('form'); form.method = 'post'; form.action = outside + '/form';
            document.body.appendChild(form); form.submit();
            await new Promise((r) => setTimeout(r, 1500));
            out.directives = [...new Set(window.violations.map((v) => v.directive))].sort();
            out.stillHere = location.href;
            return out;""", self.outside)
        self.assertFalse(result["inlineRan"])
        self.assertEqual(result["eval"], "EvalError")
        self.assertEqual(result["fn"], "EvalError")
        self.assertEqual(result["fetch"], "TypeError")
        self.assertEqual(result["stillHere"], PAGE)
        for directive in ("connect-src", "form-action", "img-src", "script-src", "style-src"):
            self.assertTrue(any(d.startswith(directive) for d in result["directives"]),
                            f"{directive} not among {result['directives']}")
        time.sleep(0.5)
        self.assertEqual(Recorder.requests, [])

    def test_commands_round_trip_and_failures_reject_with_their_text(self):
        result = self.session.run("""
            const out = {};
            out.echo = await qelvaHost.invoke('test_echo', {bytes: [0, 127, 255], waitMs: 50, ok: true});
            const reason = async (p) => { try { await p; return 'resolved'; } catch (e) { return e; } };
            out.fail = await reason(qelvaHost.invoke('test_fail', {message: 'port not open'}));
            out.unknown = await reason(qelvaHost.invoke('no_such_command', {}));
            out.badArgs = await reason(qelvaHost.invoke('test_echo', [1, 2]));
            out.thrown = await reason(qelvaHost.invoke('test_sleep', {}));
            out.service = await reason(window.webkit.messageHandlers.qelva.postMessage('{"service":"open_file"}'));
            return out;""")
        self.assertEqual(result["echo"], {"bytes": [0, 127, 255], "waitMs": 50, "ok": True})
        self.assertEqual(result["fail"], "port not open")
        self.assertEqual(result["unknown"], "unknown command 'no_such_command'")
        self.assertEqual(result["badArgs"], "arguments must be an object")
        self.assertIsInstance(result["thrown"], str)
        self.assertIn("ms", result["thrown"])
        self.assertNotEqual(result["service"], "resolved")

    def test_commands_run_beside_each_other_off_the_page_thread(self):
        elapsed = self.session.run("""
            const start = performance.now();
            let ticks = 0; const timer = setInterval(() => ticks++, 50);
            const r = await Promise.all([qelvaHost.invoke('test_sleep', {ms: 700}),
                                         qelvaHost.invoke('test_sleep', {ms: 700})]);
            clearInterval(timer);
            return {r, ms: performance.now() - start, ticks};""")
        self.assertEqual(elapsed["r"], [700, 700])
        self.assertLess(elapsed["ms"], 1300, "two commands ran one after the other")
        self.assertGreater(elapsed["ticks"], 5, "the page stalled while commands ran")

    def test_save_dialog_writes_the_chosen_file_and_cancel_aborts(self):
        result = self.session.run("""
            const handle = await window.showSaveFilePicker({suggestedName: '../ve3114_konfiguration.json',
              types: [{description: 'JSON', accept: {'application/json': ['.json']}}]});
            const w = await handle.createWritable();
            await w.write('{\\n  "a": 1\\n}');
            await w.write(new Uint8Array([10, 0xC3, 0xA4]));
            await w.close();
            let cancelled;
            try { await window.showSaveFilePicker({suggestedName: 'cancel.bin'}); cancelled = 'chosen'; }
            catch (e) { cancelled = e.name; }
            const forged = await window.webkit.messageHandlers.qelva.postMessage(
                JSON.stringify({service: 'save_write', args: {handle: 999, base64: ''}})).then(() => 'written', (e) => e.message);
            return {name: handle.name, cancelled, forged};""")
        self.assertEqual(result["name"], "ve3114_konfiguration.json")
        self.assertEqual(result["cancelled"], "AbortError")
        self.assertEqual(result["forged"], "unknown file handle")
        with open(os.path.join(self.save_dir, "ve3114_konfiguration.json"), "rb") as f:
            self.assertEqual(f.read(), b'{\n  "a": 1\n}\n\xc3\xa4')
        self.assertEqual(sorted(os.listdir(self.save_dir)), ["ve3114_konfiguration.json"])

    def test_download_started_by_the_page_is_saved_through_the_dialog(self):
        self.session.run("""
            const a = document.createElement('a');
            a.href = URL.createObjectURL(new Blob(['backup bytes'], {type: 'application/octet-stream'}));
            a.download = 'backup_download.bin';
            document.body.appendChild(a); a.click();""")
        target = os.path.join(self.save_dir, "backup_download.bin")
        deadline = time.time() + 10
        while not os.path.exists(target) and time.time() < deadline:
            time.sleep(0.1)
        time.sleep(0.3)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"backup bytes")
        os.remove(target)

    def test_zz_screenshot(self):
        path = os.path.join(ARGS.screenshots, "desktop-fixture.png")
        self.session.screenshot(path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


class CloseTest(unittest.TestCase):
    """Closing the window puts the question to the page first: a page that is
    writing asks through beforeunload, and the window stays unless the user
    lets it go; any other page lets it close at once. Run without WebDriver,
    which answers such a question by itself, and operated on the display as a
    user would: the fixture's button stands for the page's write."""

    def start(self, tmp):
        before = program_windows()
        program = subprocess.Popen([ARGS.binary, "--datadir", os.path.join(tmp, "data")],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        deadline = time.time() + 30
        while not (program_windows() - before) and time.time() < deadline:
            time.sleep(0.1)
        [window] = program_windows() - before
        time.sleep(4)  # the page drawn and its script run
        return program, window

    def click(self, window, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], check=True, timeout=30)
        time.sleep(0.5)

    def ended(self, program, window, timeout=20):
        try:
            program.wait(timeout)
        except subprocess.TimeoutExpired:
            return False
        return window not in program_windows()

    def test_closing_asks_a_page_that_is_writing_and_closes_any_other_at_once(self):
        tmp = tempfile.mkdtemp(prefix="qelva-desktop-close-")
        self.addCleanup(shutil.rmtree, tmp, True)
        program, window = self.start(tmp)
        ask_to_close(window)
        self.assertTrue(self.ended(program, window), "a page that does not ask lets the window close")
        self.assertEqual(program.returncode, 0)

        program, window = self.start(tmp)
        self.click(window, 1100, 820)  # the fixture's write button, in the window's lower right corner
        ask_to_close(window)
        time.sleep(2)
        os.makedirs(ARGS.screenshots, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(ARGS.screenshots, "desktop-close-while-writing.png")],
                       check=True, timeout=30)
        self.assertIsNone(program.poll(), "the page is asked before the window closes")
        # WebKit's question, in the middle of the view: stay on the left, leave on the right.
        self.click(window, 520, 488)
        time.sleep(1)
        self.assertIsNone(program.poll(), "staying keeps the window")
        self.assertIn(window, program_windows())

        ask_to_close(window)
        time.sleep(2)
        self.assertIsNone(program.poll(), "asked again")
        self.click(window, 680, 488)
        self.assertTrue(self.ended(program, window), "leaving closes the window")
        self.assertEqual(program.returncode, 0)

class StorageTest(unittest.TestCase):
    def test_local_storage_persists_across_a_restart_with_the_same_datadir(self):
        tmp = tempfile.mkdtemp(prefix="qelva-desktop-storage-")
        driver = Driver(os.path.join(tmp, "webdriver.log"))
        try:
            datadir = os.path.join(tmp, "data")
            first = Session(driver, datadir)
            first.open_page()
            first.run("localStorage.setItem('qelva.lang', 'en'); localStorage.setItem('qelva.port', '/dev/ttyUSB0');")
            first.quit()
            time.sleep(1)
            second = Session(driver, datadir)
            second.open_page()
            stored = second.run("return [localStorage.getItem('qelva.lang'), localStorage.getItem('qelva.port')];")
            second.quit()
            self.assertEqual(stored, ["en", "/dev/ttyUSB0"])
            other = Session(driver, os.path.join(tmp, "other"))
            other.open_page()
            self.assertIsNone(other.run("return localStorage.getItem('qelva.lang');"))
            other.quit()
        finally:
            driver.close()
            shutil.rmtree(tmp, ignore_errors=True)


class ProductTest(unittest.TestCase):
    """The product with the real user interface starts and draws its page."""

    def setUp(self):
        if not ARGS.product:
            self.skipTest("the product is not built")

    def test_real_page_draws_its_application(self):
        tmp = tempfile.mkdtemp(prefix="qelva-desktop-product-")
        driver = Driver(os.path.join(tmp, "webdriver.log"))
        try:
            session = Session(driver, os.path.join(tmp, "data"), binary=ARGS.product)
            session.call("POST", "/url", {"url": PAGE})
            drawn = session.run("""
                const deadline = Date.now() + 15000;
                while (Date.now() < deadline) {
                  const app = document.getElementById('app');
                  if (app && app.childElementCount > 0) return {drawn: true, host: typeof qelvaHost};
                  await new Promise((r) => setTimeout(r, 100));
                }
                return {drawn: false};""")
            self.assertEqual(drawn, {"drawn": True, "host": "object"})
            time.sleep(1)
            session.screenshot(os.path.join(ARGS.screenshots, "desktop.png"))
            session.quit()
        finally:
            driver.close()
            shutil.rmtree(tmp, ignore_errors=True)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--product", help="also start the product build with the real user interface")
    ARGS, rest = parser.parse_known_args()
    ARGS.binary = os.path.abspath(ARGS.binary)
    ARGS.screenshots = os.path.abspath(ARGS.screenshots)
    if ARGS.product:
        ARGS.product = os.path.abspath(ARGS.product)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
