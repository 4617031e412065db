#!/usr/bin/env python3
"""Line efficiency of the desktop path: the read a connect runs, in the real
qelva-desktop (the page's NativeLink, the command channel, the host's link
commands, a paced `qelva sim` behind the port), driven through WebKitWebDriver
as the product's end-to-end test does. Each run connects, waits for the device
page and takes the page's own record of the read flow (the "qelva flow"
measure on its performance time line: start to done object, with every step),
then disconnects. The bound comes from the same record's steps (bound.py).
Needs a display. Prints one line per device (the run with the median ratio)
and the overall ratio of those runs last."""
import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bound import bound, overall, report  # noqa: E402
from sims import DEVICES, Sim, private_runtime, hardware_priority  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "host", "window", "tests", "e2e"))
from desktop_e2e import PAGE, Driver, Session  # noqa: E402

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


# Resolves once `test()` holds, checking after every change of the page, so
# that nothing polls the page from outside while a flow runs: a WebDriver call
# runs script in the page and would take the page's time from the flow.
UNTIL = """
const until = (test, what) => new Promise((resolve, reject) => {
  const check = () => {
    let value;
    try { value = test(); } catch (e) { observer.disconnect(); clearTimeout(timer); reject(e); return; }
    if (value) { observer.disconnect(); clearTimeout(timer); resolve(value); }
  };
  const observer = new MutationObserver(check);
  observer.observe(document.body, {childList: true, subtree: true, attributes: true});
  const timer = setTimeout(() => { observer.disconnect(); reject(new Error('timed out waiting for ' + what)); }, 90000);
  check();
});
"""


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
    record = session.run(UNTIL + f"""
        performance.clearMeasures({MEASURE!r});
        const connect = document.querySelector('.port-chooser button.button-primary');
        if (!connect || connect.disabled) throw new Error('no enabled connect button');
        connect.click();
        await until(() => {{
          if (document.querySelector('.device-page')) return true;
          const problem = document.querySelector('.notice-error');
          if (problem) throw new Error('connect failed: ' + problem.textContent);
          return false;
        }}, 'the device page');
        const runs = performance.getEntriesByName({MEASURE!r});
        const buttons = document.querySelectorAll('.page-header-actions button');
        buttons[buttons.length - 1].click();
        await until(() => document.querySelector('.port-chooser'), 'the start page');
        return runs.map((m) => ({{ms: m.duration, outcome: m.detail.outcome, steps: m.detail.steps}}));""")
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
    sim_prefix, how = hardware_priority()
    print(f"qelva-desktop connecting to qelva sim --pace, {args.runs} runs each; {how}")

    with tempfile.TemporaryDirectory(prefix="qelva-line-desktop-") as tmp:
        env = private_runtime(tmp)
        # The desktop program inherits the runtime folder through WebKitWebDriver,
        # so its port list holds exactly the simulators started here.
        os.environ["XDG_RUNTIME_DIR"] = env["XDG_RUNTIME_DIR"]
        sims = {}
        driver = session = None
        try:
            for device, capture in DEVICES:
                sims[device] = Sim(args.qelva, os.path.join(args.captures, capture), env, sim_prefix)
            driver = Driver(os.path.join(tmp, "webdriver.log"))
            session = Session(driver, os.path.join(tmp, "data"), binary=args.product, args=["--simulators"])
            # A connect waits in the page for the whole read.
            session.call("POST", "/timeouts", {"script": 120000})
            session.call("POST", "/url", {"url": PAGE})
            wait(session, "the start page", "return !!document.querySelector('.port-chooser');")
            chosen = []
            for device, _ in DEVICES:
                port = sims[device].port
                connect_once(session, port, device)  # warm-up
                runs = []
                for _ in range(args.runs):
                    record = connect_once(session, port, device)
                    runs.append({"ms": record["ms"], "bound": bound(record["steps"])})
                chosen.append(report(device, runs))
            overall(chosen)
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
