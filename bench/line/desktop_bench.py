#!/usr/bin/env python3
"""Line efficiency of the desktop path: the read a connect runs, in the real
qelva-desktop (the page's NativeLink, the command channel, the host's link
commands, a paced `qelva sim` behind the port), driven through WebKitWebDriver
like the product's end-to-end test. Each run connects, waits for the device
page and takes the page's own record of the read flow (the "qelva flow"
measure on its performance time line: start to done object, with every step),
then disconnects. The bound comes from the same record's steps (bound.py).
Needs a display. Prints one line per device and the overall ratio (sum of the
medians over sum of the bounds) last."""
import argparse
import os
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(root, "host", "window", "tests", "e2e"))
from bound import bound, median  # noqa: E402
from desktop_e2e import PAGE, Driver, Session  # noqa: E402
from sims import DEVICES, Sim, private_runtime  # noqa: E402

MEASURE = "qelva flow"


def wait(session, what, script, *args, timeout=60):
    deadline = time.time() + timeout
    last = None
    while time.time() < deadline:
        last = session.run(script, *args)
        if last:
            return last
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what} (last answer {last!r})")


def connect_once(session, port, device):
    """Connects to `port`, returns the page's record of the read, disconnects."""
    wait(session, f"the adapter {port}", """
        const select = document.querySelector('.port-chooser select');
        if (!select) return false;
        if (![...select.options].some((o) => o.value === arguments[0])) {
          document.querySelector('.port-chooser .port-row button')?.click();
          return false;
        }
        if (select.value !== arguments[0]) {
          Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, arguments[0]);
          select.dispatchEvent(new Event('change', {bubbles: true}));
        }
        return select.value === arguments[0];""", port)
    session.run(f"""
        performance.clearMeasures({MEASURE!r});
        const connect = document.querySelector('.port-chooser button.button-primary');
        if (!connect || connect.disabled) throw new Error('no enabled connect button');
        connect.click();""")
    record = wait(session, "the device page", f"""
        if (!document.querySelector('.device-page')) {{
          const problem = document.querySelector('.port-chooser .notice-error, .notice-error');
          if (problem) throw new Error('connect failed: ' + problem.textContent);
          return false;
        }}
        const runs = performance.getEntriesByName({MEASURE!r});
        if (runs.length === 0) return false;
        return runs.map((m) => ({{ms: m.duration, outcome: m.detail.outcome, steps: m.detail.steps}}));""",
                  timeout=90)
    session.run("""
        const buttons = document.querySelectorAll('.page-header-actions button');
        buttons[buttons.length - 1].click();""")
    wait(session, "the start page", "return !!document.querySelector('.port-chooser');")
    if len(record) != 1 or record[0]["outcome"] != "ok":
        raise RuntimeError(f"{device}: expected one successful read, the page recorded {record}")
    return record[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--product", required=True)
    parser.add_argument("--qelva", required=True)
    parser.add_argument("--captures", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="qelva-line-desktop-") as tmp:
        env = private_runtime(tmp)
        # The desktop program inherits the runtime folder through WebKitWebDriver,
        # so its port list holds exactly the simulators started here.
        os.environ["XDG_RUNTIME_DIR"] = env["XDG_RUNTIME_DIR"]
        sims = {}
        driver = session = None
        try:
            for device, capture in DEVICES:
                sims[device] = Sim(args.qelva, os.path.join(args.captures, capture), env)
            driver = Driver(os.path.join(tmp, "webdriver.log"))
            session = Session(driver, os.path.join(tmp, "data"), binary=args.product)
            session.call("POST", "/url", {"url": PAGE})
            wait(session, "the start page", "return !!document.querySelector('.port-chooser');")
            measured_total = bound_total = 0.0
            for device, _ in DEVICES:
                port = sims[device].port
                connect_once(session, port, device)  # warm-up
                runs = []
                for _ in range(args.runs):
                    record = connect_once(session, port, device)
                    runs.append((record["ms"], bound(record["steps"]), record["steps"]))
                took = median([r[0] for r in runs])
                limit = median([r[1]["total"] for r in runs])
                parts = runs[0][1]
                in_steps = median([sum(s["ms"] for s in r[2]) for r in runs])
                print(f"{device}: measured {took:.1f} ms (runs {', '.join(f'{r[0]:.0f}' for r in runs)}), "
                      f"bound {limit:.1f} ms (wire {parts['wire']:.1f}, pauses {parts['pauses']:.0f}, "
                      f"time-outs {parts['timeouts']:.0f}), steps {in_steps:.1f} ms, ratio {took / limit:.3f}",
                      flush=True)
                measured_total += took
                bound_total += limit
            print(f"ratio {measured_total / bound_total:.3f}")
        finally:
            if session:
                try:
                    session.quit()
                except Exception:
                    pass
            if driver:
                driver.close()
            for sim in sims.values():
                sim.stop()


if __name__ == "__main__":
    main()
