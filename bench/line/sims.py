"""Paced simulated devices for the line benchmarks: one `qelva sim --pace` per
built-in device, each on its own pseudo-terminal, registered as a virtual
adapter in a private runtime folder (so other programs' adapters stay out of
the benchmark's port list and ours out of theirs)."""
import os
import select
import signal
import subprocess
import time

# (device id the read must report, capture text under docs/captures)
DEVICES = [
    ("ve3114", "ve3114.txt"),
    ("ra9202", "ra9202-2ch.txt"),
    ("rozOviz", "rozoviz-password.txt"),
]


def hardware_priority():
    """The command prefix that runs a simulator the way a device runs: beside
    the computer, never waiting for a processor. The bound is absolute, so a
    simulator that waits behind the machine's other work would slow the line
    itself and count against the product. Where the system lets us, the
    simulators run at real-time priority; the measured programs always run at
    normal priority and pay for every wait of their own. QELVA_BENCH_RT=0
    runs the simulators at normal priority too. Returns (prefix, description)."""
    if os.environ.get("QELVA_BENCH_RT", "1") != "0":
        prefix = ["chrt", "--fifo", "10"]
        try:
            if subprocess.run(prefix + ["true"], capture_output=True).returncode == 0:
                return prefix, "simulators at real-time priority"
        except OSError:
            pass
    return [], "simulators at normal priority"


class Sim:
    """One `qelva sim --pace`; its pseudo-terminal path is its first output line."""

    def __init__(self, qelva, capture, env, prefix=()):
        self.process = subprocess.Popen([*prefix, qelva, "sim", capture, "--pace"], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, start_new_session=True)
        line = b""
        deadline = time.time() + 30
        while not line.endswith(b"\n"):
            ready, _, _ = select.select([self.process.stdout], [], [], max(deadline - time.time(), 0))
            chunk = os.read(self.process.stdout.fileno(), 1) if ready else b""
            if not chunk:
                self.stop()
                raise RuntimeError(f"qelva sim {capture} gave no port: {self.process.stderr.read().decode()}")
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


def private_runtime(tmp):
    """An environment whose runtime folder (where virtual adapters are listed) is ours alone."""
    runtime = os.path.join(tmp, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ)
    env["XDG_RUNTIME_DIR"] = runtime
    return env
