#!/usr/bin/env python3
"""End-to-end run of the product against simulated devices.

Starts one `qelva sim CAPTURE` per built-in device (each a pseudo-terminal
registered as a virtual adapter in a private runtime folder), then drives the
real qelva-desktop with its production interface through WebKitWebDriver:
choose the adapter, connect over the real serial path, edit a field, review,
save the backup and write, see it verified, watch the diagnostics, and finally
restart with the same data folder to find the language and the port
remembered. A device that falls silent during the diagnostics leaves a
support file with the trace of its connection. Needs a display (run it under
xvfb-run) and xdotool.

    product_e2e.py --product build/bin/qelva-desktop --qelva build/bin/qelva \
                   --captures docs/captures --descriptions engine/devices \
                   --screenshots build/screenshots

The backup goes through the shell's native save dialog, which WebDriver cannot
reach: the test operates that dialog on the display with xdotool, as a user
would with the keyboard, and then checks the file on disk against what
`qelva read` found on the device before the program touched it.
"""
import argparse
import datetime
import glob
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_e2e import PAGE, Driver, Session  # noqa: E402

ARGS = None
# (name used for screenshots, capture file)
DEVICES = [
    ("ve3114", "ve3114.txt"),
    ("ra9202", "ra9202-2ch.txt"),
    ("rozoviz", "rozoviz-password.txt"),
]
NEW_TEXT = "E2E-1"

# Small page helpers, installed once per page load.
HELPERS = r"""
window.e2e = {
  visible(el) { return !!el && el.getClientRects().length > 0; },
  // A button's own words, without the ligature names of its icon glyphs.
  words(el) {
    const copy = el.cloneNode(true);
    copy.querySelectorAll('[aria-hidden="true"]').forEach((n) => n.remove());
    return copy.textContent.trim();
  },
  button(text, root) {
    return [...(root || document).querySelectorAll('button')]
      .find((b) => this.words(b) === text && this.visible(b)) || null;
  },
  setValue(el, value) {
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', {bubbles: true}));
    el.dispatchEvent(new Event('change', {bubbles: true}));
  },
};
return true;
"""


class Sim:
    """One `qelva sim` process; its pseudo-terminal path is its first output line."""

    def __init__(self, capture, env):
        self.process = subprocess.Popen([ARGS.qelva, "sim", capture], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, start_new_session=True)
        line = b""
        deadline = time.time() + 30
        while not line.endswith(b"\n"):
            left = deadline - time.time()
            ready, _, _ = select.select([self.process.stdout], [], [], max(left, 0))
            if not ready:
                self.stop()
                raise AssertionError(f"qelva sim {capture} printed no port within 30 s")
            chunk = os.read(self.process.stdout.fileno(), 1)
            if not chunk:
                err = self.process.stderr.read().decode(errors="replace")
                raise AssertionError(f"qelva sim {capture} ended: {err}")
            line += chunk
        self.port = line.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


class SaveChooser:
    """The shell's native save dialog on the display, operated with the keyboard.

    Without a desktop portal the native chooser is GTK's own dialog; it is
    found by its window role. There is no window manager under Xvfb, so the
    test gives the dialog the input focus itself before typing.
    """
    TITLE = "^QELVA Konfiguration$"
    ROLE = '"GtkFileChooserDialog"'

    @staticmethod
    def xdotool(*args):
        done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
        if done.returncode != 0 and args[0] != "search":  # search fails when nothing matches
            raise AssertionError(f"xdotool {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout.split()

    def windows(self):
        found = []
        for window in self.xdotool("search", "--onlyvisible", "--name", self.TITLE):
            role = subprocess.run(["xprop", "-id", window, "WM_WINDOW_ROLE"],
                                  capture_output=True, text=True, timeout=30).stdout
            if role.strip().endswith(self.ROLE):
                found.append(window)
        return found

    def wait_open(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.windows()
            if found:
                if len(found) > 1:
                    raise AssertionError(f"{len(found)} save dialogs are open at once")
                return found[0]
            time.sleep(0.2)
        raise AssertionError("the save dialog did not open")

    def wait_closed(self, window, timeout=30):
        deadline = time.time() + timeout
        while window in self.windows():
            if time.time() > deadline:
                raise AssertionError("the save dialog did not close")
            time.sleep(0.2)

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def save_into(self, window, folder):
        """Keeps the suggested name and puts the folder in front of it, then saves."""
        self.focus(window)
        # The name field has the focus with the suggested name selected.
        self.xdotool("key", "--clearmodifiers", "Home")
        self.xdotool("type", "--delay", "20", folder.rstrip("/") + "/")
        self.xdotool("key", "--clearmodifiers", "Return")
        self.wait_closed(window)

    def cancel(self, window):
        self.focus(window)
        self.xdotool("key", "--clearmodifiers", "Escape")
        self.wait_closed(window)

    @staticmethod
    def screenshot(path):
        """The whole display: the dialog is a window of its own, outside the web view."""
        time.sleep(0.5)  # the folder's icons arrive after the dialog is shown
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-window", "root", path], check=True, timeout=60)


def read_device(port):
    """What the device holds, read by the command-line program, with every block's raw bytes."""
    done = subprocess.run([ARGS.qelva, "read", "--port", port, "--secrets", "--json"],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"qelva read --port {port} ended with {done.returncode}: {done.stderr}")
    return json.loads(done.stdout)


def read_trace(port):
    """The trace lines of the command line's read of the device, without their times of day."""
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "trace.txt")
        done = subprocess.run([ARGS.qelva, "read", "--port", port, "--trace", trace],
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise AssertionError(f"qelva read --port {port} --trace ended with {done.returncode}: {done.stderr}")
        with open(trace, encoding="utf-8") as f:
            return [untimed(line) for line in f.read().splitlines()]


def untimed(line):
    """A trace line without its time of day."""
    return line.split(" ", 1)[1]


def passwords_hex(read):
    """The passwords a read with secrets found, as hex text the way the trace writes bytes."""
    found = set()
    for block in read["blocks"].values():
        for field, value in block["fields"].items():
            if "password" not in field.lower():
                continue
            # Numbers as the PR devices keep them (16 bits, low byte first); texts by their characters.
            if isinstance(value, int) and value > 0xFF and value & 0xFF:
                found.add(bytes([value & 0xFF, value >> 8]).hex(" ").upper())
            if isinstance(value, str) and len(value.strip()) >= 2:
                found.add(value.strip().encode("ascii").hex(" ").upper())
    return found


def block_bytes(block):
    """The raw bytes of a read block: hex bytes, or registers of four hex digits high byte first."""
    return bytes.fromhex(block["raw"].replace(" ", ""))


def description_of(device):
    for path in glob.glob(os.path.join(ARGS.descriptions, "*.json")):
        with open(path, encoding="utf-8") as f:
            description = json.load(f)
        if description.get("id") == device:
            return description
    raise AssertionError(f"no description of {device} in {ARGS.descriptions}")


def backup_field(description, block_id, label):
    """The description of the field with this English label in a block, and where it lies in the block."""
    block = next(b for b in description["blocks"] if b["id"] == block_id)
    fields = description["layouts"][block["layout"]] if "layout" in block else block["fields"]
    field = next((f for f in fields if f.get("label", {}).get("en") == label), None)
    if field is None:
        raise AssertionError(f"no field labelled {label!r} in block {block_id}")
    if "register" in field:
        return field, (field["register"] - block["start"]) * 2, field["registers"] * 2
    return field, int(field["offset"], 16), field["length"]


class ProductFlowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="qelva-product-e2e-")
        cls.sims = {}
        cls.driver = None
        cls.session = None
        runtime = os.path.join(cls.tmp, "run")
        os.makedirs(runtime, mode=0o700)
        cls.saved_env = os.environ.get("XDG_RUNTIME_DIR")
        # The desktop program inherits this through WebKitWebDriver, so its
        # port list sees exactly the adapters the sims registered here.
        os.environ["XDG_RUNTIME_DIR"] = runtime
        cls.datadir = os.path.join(cls.tmp, "data")
        cls.backups = os.path.join(cls.tmp, "backups")
        cls.chooser = SaveChooser()
        cls.before = {}
        try:
            for name, capture in DEVICES:
                cls.sims[name] = Sim(os.path.join(ARGS.captures, capture), dict(os.environ))
                # What a backup taken by the program must hold, read before the program touches the device.
                cls.before[name] = read_device(cls.sims[name].port)
            cls.driver = Driver(os.path.join(cls.tmp, "webdriver.log"))
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.session:
                try:
                    cls.session.quit()
                except Exception:
                    pass
            if cls.driver:
                cls.driver.close()
        finally:
            for sim in cls.sims.values():
                sim.stop()
            if cls.saved_env is None:
                os.environ.pop("XDG_RUNTIME_DIR", None)
            else:
                os.environ["XDG_RUNTIME_DIR"] = cls.saved_env
            if os.environ.get("QELVA_E2E_KEEP"):
                print(f"kept {cls.tmp}", file=sys.stderr)
            else:
                shutil.rmtree(cls.tmp, ignore_errors=True)

    # ---- helpers ---------------------------------------------------------

    def start(self, simulators=True):
        if type(self).session:  # one left by a test that failed
            try:
                type(self).session.quit()
            except Exception:
                pass
            type(self).session = None
        session = Session(self.driver, self.datadir, binary=ARGS.product,
                          args=["--simulators"] if simulators else [])
        type(self).session = session
        session.call("POST", "/url", {"url": PAGE})
        self.wait("the start page", "return !!document.querySelector('.port-chooser');", timeout=60)
        session.run(HELPERS)
        return session

    def wait(self, what, script, *args, timeout=45):
        """Polls a page condition until it returns a truthy value, which is returned."""
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            try:
                last = self.session.run(script, *args)
            except AssertionError as e:
                last = str(e)
            else:
                if last:
                    return last
            time.sleep(0.2)
        self.shot("failure")
        self.fail(f"timed out waiting for {what} (last answer {last!r})")

    def click(self, text, root_selector=None):
        self.wait(f"the enabled button “{text}”", """
            const root = arguments[1] ? document.querySelector(arguments[1]) : document;
            const b = root && e2e.button(arguments[0], root);
            if (!b || b.disabled) return false;
            b.click(); return true;""", text, root_selector)

    def shot(self, name):
        try:
            # The screenshot is of the last painted frame; let the current state reach the screen.
            self.session.run("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                             "await new Promise((r) => setTimeout(r, 300));")
            self.session.screenshot(os.path.join(ARGS.screenshots, f"desktop-{name}.png"))
        except Exception as e:  # a screenshot must not hide the real failure
            print(f"screenshot {name} failed: {e}", file=sys.stderr)

    def files_in(self, folder, timeout=30):
        """The files in a folder, once the program has saved one there (it writes a part file first, then renames it)."""
        deadline = time.time() + timeout
        while True:
            files = os.listdir(folder)
            if files and not any(".part-" in f for f in files):
                return files
            if time.time() > deadline:
                self.fail(f"nothing was saved in {folder}: {files}")
            time.sleep(0.2)

    def back_to_start(self):
        """After a failed device, leaves it so the next device still gets its turn."""
        for window in self.chooser.windows():  # a save dialog left open keeps the review busy
            self.chooser.screenshot(os.path.join(ARGS.screenshots, "desktop-failure-chooser.png"))
            self.chooser.cancel(window)
        self.wait("the start page", """
            if (document.querySelector('.port-chooser')) return true;
            const dialog = document.querySelector('.review-dialog');
            const leave = dialog ? (e2e.button('Close', dialog) || e2e.button('Back', dialog)) : e2e.button('Disconnect');
            if (leave && !leave.disabled) leave.click();
            return false;""", timeout=90)

    # ---- the flow --------------------------------------------------------

    def connect(self, port):
        # The list is read once at start; refresh until the adapter is there.
        self.wait(f"the adapter {port} in the port list", """
            const select = document.querySelector('.port-chooser select');
            if (!select) return false;
            if ([...select.options].some((o) => o.value === arguments[0])) {
              e2e.setValue(select, arguments[0]);
              return select.value === arguments[0];
            }
            document.querySelector('.port-chooser button[aria-label="Refresh list"]')?.click();
            return false;""", port)
        self.click("Connect", ".port-chooser")

    def edit_a_text_field(self):
        """Changes the first editable text field; returns its label."""
        return self.wait("an editable text field", """
            const inputs = [...document.querySelectorAll('.page-groups input.field-input')]
              .filter((i) => i.type === 'text' && !i.classList.contains('field-number') && !i.disabled && !i.readOnly
                             && e2e.visible(i));
            if (inputs.length === 0) return false;
            // The roomiest field (the tag rather than a two-letter unit), the text cut to the length its hint gives.
            const room = (i) => {
              const hint = i.closest('.field')?.querySelector('.field-hint')?.textContent || '';
              const most = hint.match(/max\. (\d+)/);
              return most ? Number(most[1]) : 1000;
            };
            const input = inputs.reduce((a, b) => (room(b) > room(a) ? b : a));
            input.scrollIntoView({block: 'center'});
            const before = input.value;
            e2e.setValue(input, arguments[0].slice(0, room(input)));
            const label = document.getElementById(input.getAttribute('aria-labelledby'));
            return {label: label ? label.textContent.trim() : input.id, before, value: input.value};""", NEW_TEXT)

    def run_device(self, name):
        sim = self.sims[name]
        self.connect(sim.port)
        page = self.wait("the device page", """
            const page = document.querySelector('.device-page');
            const groups = document.querySelectorAll('.page-groups .page-group');
            if (!page || groups.length === 0) return false;
            return {title: page.querySelector('h1, h2')?.textContent.trim() || '', groups: groups.length};""",
                         timeout=90)
        self.shot(f"{name}-page")
        edited = self.edit_a_text_field()
        text = edited["value"]
        self.assertTrue(text and NEW_TEXT.startswith(text), f"{name}: the field did not take the text: {edited}")
        self.wait("the change bar", "return !!document.querySelector('.page-change-bar');")
        self.shot(f"{name}-edited")
        self.click("Review changes", ".page-change-bar")
        review = self.wait("the checked changes", """
            const dialog = document.querySelector('.review-dialog');
            const write = dialog && e2e.button('Save backup and write', dialog);
            if (!write || write.disabled) return false;
            return [...dialog.querySelectorAll('.review-new')].map((c) => c.textContent.trim());""",
                           timeout=90)
        self.assertTrue(any(text in v for v in review), f"{name}: review shows {review}")
        self.shot(f"{name}-review")
        folder = os.path.join(self.backups, name)
        os.makedirs(folder)  # empty, so the dialog's name completion offers nothing to pick by mistake
        if name == DEVICES[0][0]:
            self.cancel_the_backup(name, folder)
        self.click("Save backup and write", ".review-dialog")
        chooser = self.chooser.wait_open()
        self.chooser.screenshot(os.path.join(ARGS.screenshots, f"desktop-{name}-chooser.png"))
        self.chooser.save_into(chooser, folder)
        # Success closes the dialog and tells it on the page; a failure stays in the dialog.
        outcome = self.wait("the write's outcome", """
            const dialog = document.querySelector('.review-dialog');
            if (dialog) return e2e.button('Close', dialog) ? 'failed: ' + dialog.textContent : false;
            const notice = document.querySelector('.page-config .notice-ok');
            return notice && notice.textContent.includes('Written and verified.') ? 'written' : false;""",
                            timeout=120)
        self.shot(f"{name}-written")
        self.assertEqual(outcome, "written", f"{name}: {outcome}")
        self.check_backup(name, folder, edited)
        # The page now shows what the device holds: the new text, no pending change.
        self.wait("the written value on the page", """
            if (document.querySelector('.page-change-bar')) return false;
            return [...document.querySelectorAll('.page-groups input.field-input')]
              .some((i) => i.value === arguments[0]);""", text, timeout=60)
        self.click("Diagnostics", ".page-tabs")
        live = self.wait("live values", """
            if (!document.querySelector('.live .chip-live')) return false;
            const values = [...document.querySelectorAll('.live-value .mono')]
              .map((v) => v.textContent.trim()).filter((v) => v && v !== '—' && v !== '-');
            return values.length > 0 ? values : false;""", timeout=60)
        self.assertTrue(live)
        self.shot(f"{name}-diagnostics")
        self.click("Disconnect")
        self.wait("the start page again", "return !!document.querySelector('.port-chooser');", timeout=60)
        return page

    def cancel_the_backup(self, name, folder):
        """Cancelling the backup's save dialog must leave the review open and write nothing."""
        self.click("Save backup and write", ".review-dialog")
        chooser = self.chooser.wait_open()
        self.chooser.cancel(chooser)
        # Still the plan, ready to be written or left; given time to go wrong, it stays so.
        for _ in range(2):
            self.wait("the review's plan after the cancelled dialog", """
                const dialog = document.querySelector('.review-dialog');
                const write = dialog && e2e.button('Save backup and write', dialog);
                const skip = dialog && e2e.button('Write without backup', dialog);
                return !!write && !write.disabled && !!skip && !skip.disabled;""")
            time.sleep(1)
        self.shot(f"{name}-backup-cancelled")
        self.assertEqual(os.listdir(folder), [], f"{name}: a cancelled dialog left a file")
        # Nothing reached the device either: the backup taken next holds the bytes read before
        # (check_backup), and the commit itself refuses a device changed since the plan.

    def check_backup(self, name, folder, edited):
        """The backup is the device's configuration as it was before the write, under the suggested name."""
        files = os.listdir(folder)
        self.assertEqual(len(files), 1, f"{name}: backup folder holds {files}")
        before = self.before[name]
        device = before["device"]
        match = re.fullmatch(r"(\d{8}_\d{6})_(.+)\.bin", files[0])
        self.assertTrue(match, f"{name}: backup named {files[0]}")
        taken = datetime.datetime.strptime(match[1], "%Y%m%d_%H%M%S").replace(tzinfo=datetime.timezone.utc)
        age = datetime.datetime.now(datetime.timezone.utc) - taken
        self.assertTrue(datetime.timedelta(0) <= age < datetime.timedelta(minutes=10),
                        f"{name}: the backup's time stamp {match[1]} is not the current UTC time")
        # The engine's name: device, block and where the saved region starts on the device.
        where = re.fullmatch(re.escape(device) + r"_(\w+)_(?:loc(\d+)-0x([0-9A-F]+)|hr(\d+))", match[2])
        self.assertTrue(where, f"{name}: backup named {files[0]}")
        block_id = where[1]
        block = before["blocks"][block_id]
        if where[4] is not None:
            offset = (block["start"] - int(where[4])) * 2
        else:
            offset = int(block["address"], 16) - int(where[3], 16)
            self.assertEqual(int(where[2]), block["location"], f"{name}: backup named {files[0]}")
            self.assertTrue(block["crcOk"], f"{name}: the device's {block_id} block was damaged before the write")
        with open(os.path.join(folder, files[0]), "rb") as f:
            backup = f.read()
        read = block_bytes(block)
        self.assertGreaterEqual(offset, 0)
        self.assertEqual(backup[offset:offset + len(read)].hex(" "), read.hex(" "),
                         f"{name}: the backup does not hold the {block_id} block read before the write")
        # The edited field, parsed from the backup, is the value the page showed before the edit.
        field, at, length = backup_field(description_of(device), block_id, edited["label"])
        old_text = backup[offset + at:offset + at + length].decode("ascii").rstrip(" \0")
        self.assertEqual(old_text, edited["before"], f"{name}: {field['id']} in the backup")
        self.assertEqual(block["fields"][field["id"]], edited["before"], f"{name}: {field['id']} as read")
        self.assertNotEqual(old_text, edited["value"])

    def test_a_simulated_adapter_is_offered_only_with_the_flag_and_labelled_as_simulated(self):
        ports = {sim.port: name for name, sim in self.sims.items()}
        options_script = """
            const select = document.querySelector('.port-chooser select');
            const listed = select && (select.options.length > 0 || document.querySelector('.port-chooser .notice-warning'));
            return listed ? {options: [...select.options].map((o) => [o.value, o.textContent])} : false;"""
        self.start(simulators=False)
        offered = self.wait("the first port listing", options_script)["options"]
        self.assertEqual([value for value, _ in offered if value in ports], [])
        self.session.quit()
        type(self).session = None

        self.start(simulators=True)
        offered = self.wait("the simulators in the port list", """
            const select = document.querySelector('.port-chooser select');
            if (!select || select.options.length < arguments[0]) return false;
            return [...select.options].map((o) => [o.value, o.textContent]);""", len(ports))
        self.shot("simulated-ports")
        labels = {value: text for value, text in offered if value in ports}
        captures = dict(DEVICES)
        self.assertEqual(labels, {port: f"{port} · simulated {os.path.splitext(captures[name])[0]}"
                                  for port, name in ports.items()})
        self.session.quit()
        type(self).session = None

    def test_ending_the_simulator_during_live_values_is_reported_as_unplugged(self):
        # As pulling the adapter: the port leaves the host's list and the
        # next exchange fails. The page says the connection is lost (not that
        # the port is in use) and leaves no stale values on screen.
        sim = Sim(os.path.join(ARGS.captures, DEVICES[0][1]), dict(os.environ))
        try:
            self.start()
            self.click("EN", ".lang-switch")
            self.connect(sim.port)
            self.wait("the device page", "return !!document.querySelector('.device-page');", timeout=90)
            self.click("Diagnostics", ".page-tabs")
            self.wait("live values", "return !!document.querySelector('.live .chip-live');", timeout=60)
            sim.stop()
            self.wait("the unplugged notice on the start page", """
                const alert = document.querySelector('[role="alert"]');
                return !!document.querySelector('.port-chooser') && !document.querySelector('.live') &&
                  !!alert && alert.textContent.includes('The connection to the UPL410 is lost');""", timeout=60)
            self.shot("unplugged")
        finally:
            sim.stop()
            if type(self).session:
                type(self).session.quit()
                type(self).session = None

    def test_each_device_connects_writes_and_shows_live_values_then_settings_survive_a_restart(self):
        session = self.start()
        self.shot("start")
        self.click("EN", ".lang-switch")
        self.wait("English texts", "return document.querySelector('.app-title')?.textContent === 'QELVA Configuration';")
        for name, _ in DEVICES:
            with self.subTest(device=name):
                self.run_device(name)
            self.back_to_start()
        last_port = self.sims[DEVICES[-1][0]].port
        session.quit()
        type(self).session = None

        self.start()
        remembered = self.wait("the remembered settings", """
            const select = document.querySelector('.port-chooser select');
            if (!select || select.options.length < arguments[0]) return false;
            return {lang: document.documentElement.lang,
                    en: document.querySelector('.lang-switch button[lang="en"]')?.getAttribute('aria-pressed'),
                    title: document.querySelector('.app-title')?.textContent,
                    port: select.value};""", len(DEVICES))
        self.shot("restarted")
        self.assertEqual(remembered["en"], "true")
        self.assertEqual(remembered["title"], "QELVA Configuration")
        self.assertEqual(remembered["port"], last_port)

    def test_support_file_of_a_device_fallen_silent_holds_the_trace_of_its_connection(self):
        """The connection read the device, showed live values, then the device fell silent
        (its cable pulled from the adapter, which stays plugged in): the support file of that
        failure holds the trace of the connection's flows, the read's telegrams too, secrets masked."""
        sim = Sim(os.path.join(ARGS.captures, "ve3114.txt"), dict(os.environ))
        try:
            passwords = passwords_hex(read_device(sim.port))
            self.assertTrue(passwords, "the capture holds a password to look for")
            read_lines = read_trace(sim.port)
            self.start()
            self.click("EN", ".lang-switch")
            self.wait("English texts", "return document.querySelector('.app-title')?.textContent === 'QELVA Configuration';")
            self.connect(sim.port)
            self.wait("the device page", "return document.querySelectorAll('.page-groups .page-group').length > 0;",
                      timeout=90)
            self.click("Diagnostics", ".page-tabs")
            self.wait("live values", "return !!document.querySelector('.live .chip-live');", timeout=60)
            sim.process.send_signal(signal.SIGSTOP)
            self.wait("the problem's technical details", """
                const summary = document.querySelector('.notice-error .problem-details summary');
                if (!summary) return false;
                summary.click();
                return true;""", timeout=90)
            self.shot("silent-device-problem")
            self.click("Save file for support", ".notice-error")
            chooser = self.chooser.wait_open()
            folder = os.path.join(self.tmp, "support")
            os.makedirs(folder)
            self.chooser.save_into(chooser, folder)
            saved = self.files_in(folder)
        finally:
            sim.process.send_signal(signal.SIGCONT)
            sim.stop()
        self.assertEqual(len(saved), 1, f"support folder holds {saved}")
        self.assertRegex(saved[0], r"^\d{8}_\d{6}_qelva_support\.json$")
        with open(os.path.join(folder, saved[0]), encoding="utf-8") as f:
            text = f.read()
        support = json.loads(text)
        runs = support["steps"]
        self.assertEqual(runs[0]["outcome"], "ok", "the connect's read is the first run")
        self.assertNotEqual(runs[-1]["outcome"], "ok", "the failed run is the last")
        trace = [untimed(line) for line in support["trace"]]
        # The connect's read, as the command line's driver writes the same read of the same device.
        at = 0
        for line in read_lines:
            self.assertIn(line, trace[at:], "the connect's exchanges in their order")
            at = trace.index(line, at) + 1
        self.assertTrue(any(line.startswith("RX ") and "**" in line for line in trace), "with secrets masked")
        self.assertTrue(any(line.startswith("RX   [0 B]") for line in trace[at:]), "then the silent exchanges")
        for secret in passwords:
            self.assertNotIn(secret, text, f"no password {secret} in the file")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--product", required=True)
    parser.add_argument("--qelva", required=True)
    parser.add_argument("--captures", required=True)
    parser.add_argument("--descriptions", required=True)
    parser.add_argument("--screenshots", required=True)
    ARGS, rest = parser.parse_known_args()
    for key in ("product", "qelva", "captures", "descriptions", "screenshots"):
        setattr(ARGS, key, os.path.abspath(getattr(ARGS, key)))
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
