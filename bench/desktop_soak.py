#!/usr/bin/env python3
"""The desktop program polling live values for a long time: memory and missed readings.

Driven by bench/desktop-soak.sh, which provides the virtual display. Starts a
`qelva sim CAPTURE --pace` (a simulated device answering at line speed on a
pseudo-terminal, listed as a virtual adapter in a private runtime folder),
drives the real qelva-desktop through WebKitWebDriver to connect to it and
open the diagnostics tab, then leaves it polling.

Readings are counted where the user sees them: an observer in the page notes
the time of every change the live view makes to its trends and its "last
read" time, one note per shown reading. A gap of about two seconds between two
notes is one missed reading, of three seconds two, and so on; the share of
missed readings is missed / (shown + missed) over the whole run after the
first minute.

Resident memory of the host process (qelva-desktop) and of its web process
(WebKitWebProcess) is read from /proc every few seconds. Growth compares the
mean of the samples in the window right after the first minute with the mean
of the samples in the last window of the same length, so that one garbage
collection at either end does not decide the figure.
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "host", "window", "tests", "e2e"))
from desktop_e2e import PAGE, Driver, Session  # noqa: E402
sys.path.insert(0, os.path.join(here, "line"))
from sims import Sim, private_runtime  # noqa: E402

# QELVA_BENCH_QUICK=1 (the test command's smoke run) shows only that the soak
# runs: a few seconds of warm-up, figures that mean nothing.
QUICK = os.environ.get("QELVA_BENCH_QUICK") == "1"
WARM_UP_S = 5 if QUICK else 60
MIN_COUNTED_S = 15 if QUICK else 30
SAMPLE_EVERY_S = 5

# Notes one timestamp per shown reading. The live view redraws its trends and
# its "last read" time together, in one render, so the mutations of one
# reading arrive in one observer call.
OBSERVE = r"""
if (window.soak) return true;
const live = document.querySelector('.live');
if (!live) return false;
window.soak = {notes: [], lastText: null};
const lastRead = () => live.querySelector('.live-status .muted')?.textContent ?? null;
new MutationObserver((records) => {
  const trend = records.some((r) => r.target instanceof Element && r.target.matches('.sparkline-line, .sparkline, .live-values')
                                     || (r.target.parentElement && r.target.parentElement.closest('.live-values')));
  const text = lastRead();
  if (trend || text !== window.soak.lastText) {
    window.soak.lastText = text;
    window.soak.notes.push(performance.timeOrigin + performance.now());
  }
}).observe(live, {subtree: true, childList: true, attributes: true, characterData: true});
return true;
"""

TAKE_NOTES = r"""
const s = window.soak;
if (!s) return null;
const notes = s.notes; s.notes = [];
const problem = document.querySelector('.live .notice-error, .page-diag .notice-error')?.textContent ?? null;
const running = !!document.querySelector('.live .chip-live');
return {notes, problem, running};
"""


def process_table():
    """pid -> (parent pid, command name) for every process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        table[int(entry)] = (ppid, name)
    return table


def descendants(root, table):
    children = {}
    for pid, (ppid, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    out, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def find_processes(driver_pid):
    """The host process under the WebDriver, and its web processes (through the sandbox's launcher)."""
    table = process_table()
    # WebKitWebDriver starts the program as its own child.
    hosts = [p for p, (ppid, _) in table.items() if ppid == driver_pid]
    if len(hosts) != 1:
        return None, []
    webs = [p for p in descendants(hosts[0], table) if table[p][1].startswith("WebKitWebProces")]
    return hosts[0], webs


def wait_for(session, what, script, *args, timeout=60):
    deadline = time.time() + timeout
    last = None
    while time.time() < deadline:
        try:
            last = session.run(script, *args)
        except AssertionError as e:
            last = str(e)
        else:
            if last:
                return last
        time.sleep(0.2)
    raise SystemExit(f"timed out waiting for {what} (last answer {last!r})")


def click(session, text, root_selector):
    wait_for(session, f"the button {text}", """
        const root = document.querySelector(arguments[1]);
        const b = root && [...root.querySelectorAll('button')].find((b) => {
          const copy = b.cloneNode(true);
          copy.querySelectorAll('[aria-hidden="true"]').forEach((n) => n.remove());
          return copy.textContent.trim() === arguments[0] && !b.disabled;
        });
        if (!b) return false;
        b.click(); return true;""", text, root_selector)


def open_live_view(session, port):
    session.call("POST", "/url", {"url": PAGE})
    wait_for(session, "the start page", "return !!document.querySelector('.port-chooser');")
    # English texts, whatever the machine's language, so the buttons are found by name.
    wait_for(session, "English", """
        const en = document.querySelector('.lang-switch button[lang="en"]');
        if (!en) return false;
        if (en.getAttribute('aria-pressed') !== 'true') en.click();
        return document.querySelector('.app-title')?.textContent === 'QELVA Configuration';""")
    wait_for(session, f"the adapter {port}", """
        const select = document.querySelector('.port-chooser select');
        if (!select) return false;
        if ([...select.options].some((o) => o.value === arguments[0])) {
          const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
          set.call(select, arguments[0]);
          select.dispatchEvent(new Event('change', {bubbles: true}));
          return select.value === arguments[0];
        }
        document.querySelector('.port-chooser button[aria-label="Refresh list"]')?.click();
        return false;""", port)
    click(session, "Connect", ".port-chooser")
    wait_for(session, "the device page", "return !!document.querySelector('.device-page .page-tabs');", timeout=120)
    click(session, "Diagnostics", ".page-tabs")
    wait_for(session, "live values", "return !!document.querySelector('.live .chip-live');", timeout=60)
    wait_for(session, "a trend", "return !!document.querySelector('.live .sparkline-line');", timeout=30)
    wait_for(session, "the page's reading observer", OBSERVE)


def missed_between(notes_ms):
    """Missed one-second readings in a series of reading times."""
    missed = 0
    for a, b in zip(notes_ms, notes_ms[1:]):
        gap = (b - a) / 1000.0
        if gap >= 1.5:
            missed += int(round(gap)) - 1
    return missed


def mean(values):
    return sum(values) / len(values) if values else float("nan")


def growth(samples, start, end, window):
    """Mean of the samples in [start, start + window) against the mean of those in [end - window, end]."""
    first = [v for t, v in samples if start <= t < start + window]
    last = [v for t, v in samples if end - window <= t <= end]
    if not first or not last:
        return float("nan"), 0, 0
    return (mean(last) / mean(first) - 1.0) * 100.0, mean(first), mean(last)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--product", required=True)
    parser.add_argument("--qelva", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--seconds", type=int, default=600)
    args = parser.parse_args()
    if args.seconds < WARM_UP_S + MIN_COUNTED_S:
        raise SystemExit(f"run for at least {WARM_UP_S + MIN_COUNTED_S} s: the first {WARM_UP_S} s are warm-up")

    tmp = tempfile.mkdtemp(prefix="qelva-soak-")
    env = private_runtime(tmp)
    # The desktop program inherits this through WebKitWebDriver, so its port
    # list sees exactly the adapter the sim registered here.
    os.environ["XDG_RUNTIME_DIR"] = env["XDG_RUNTIME_DIR"]
    sim = driver = session = None
    try:
        sim = Sim(args.qelva, args.capture, env)
        port = sim.port
        driver = Driver(os.path.join(tmp, "webdriver.log"))
        session = Session(driver, os.path.join(tmp, "data"), binary=args.product, args=["--simulators"])
        open_live_view(session, port)

        host, webs = find_processes(driver.process.pid)
        if not host or not webs:
            raise SystemExit("cannot find the qelva-desktop process and its web process")
        start = time.time()
        notes, host_rss, web_rss = [], [], []
        stopped = None
        next_sample = start
        while True:
            now = time.time()
            if now >= next_sample:
                t = now - start
                h = rss_kib(host)
                w = [rss_kib(p) for p in webs]
                if h is None or None in w:
                    raise SystemExit(f"the program or its web process ended after {t:.0f} s")
                host_rss.append((t, h))
                web_rss.append((t, sum(w)))
                taken = session.run(TAKE_NOTES)
                if taken is None:
                    raise SystemExit(f"the page was replaced after {t:.0f} s")
                notes.extend(taken["notes"])
                if not taken["running"]:
                    stopped = (t, taken["problem"])
                    break
                if int(t) % 60 < SAMPLE_EVERY_S:
                    print(f"  {t:4.0f} s: {len(notes)} readings, host {h / 1024:.1f} MiB, "
                          f"web {sum(w) / 1024:.1f} MiB", file=sys.stderr, flush=True)
                next_sample += SAMPLE_EVERY_S
            if now - start >= args.seconds:
                break
            time.sleep(max(0.0, min(next_sample, start + args.seconds) - time.time()))
        end = time.time() - start
        notes.extend(session.run(TAKE_NOTES)["notes"])
    finally:
        if session:
            try:
                session.quit()
            except Exception:
                pass
        if driver:
            driver.close()
        if sim:
            sim.stop()
        shutil.rmtree(tmp, ignore_errors=True)

    if stopped:
        print(f"live polling stopped after {stopped[0]:.0f} s: {stopped[1]}")
        print("ratio missed readings: polling stopped")
        sys.exit(1)

    counted = [n for n in notes if n >= (start + WARM_UP_S) * 1000.0]
    shown = len(counted)
    missed = missed_between(counted)
    span = (counted[-1] - counted[0]) / 1000.0 if shown > 1 else 0.0
    share = 100.0 * missed / (shown + missed) if shown + missed else float("nan")
    window = min(60.0, (end - WARM_UP_S) / 3)
    host_growth, host_a, host_b = growth(host_rss, WARM_UP_S, end, window)
    web_growth, web_a, web_b = growth(web_rss, WARM_UP_S, end, window)

    print(f"{end:.0f} s of live values, counted after the first {WARM_UP_S} s")
    print(f"readings: {shown} shown over {span:.0f} s, {missed} missed ({share:.2f} %, target < 1 %)")
    print(f"host process: {host_a / 1024:.1f} -> {host_b / 1024:.1f} MiB ({host_growth:+.2f} %, target < 5 %)")
    print(f"web process:  {web_a / 1024:.1f} -> {web_b / 1024:.1f} MiB ({web_growth:+.2f} %, target < 5 %)")
    worst = max(host_growth / 5.0, web_growth / 5.0, share / 1.0)
    print(f"ratio {worst:.2f} (worst of host growth/5 %, web growth/5 %, missed share/1 %; <= 1 meets every target)")


if __name__ == "__main__":
    main()
