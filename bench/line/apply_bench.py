#!/usr/bin/env python3
"""Line efficiency of `qelva apply`: a changed configuration file put onto a
paced simulator of each built-in device (read the device, plan every block,
back it up, write, wait for the device, read back), against the least time
the same steps take on the wire (bound.py): every exchange, every pause the
flows prescribe, the Modbus device's settle time. Measured are the flows,
from each one's start to its done object, as `qelva apply --steps` records
them; the whole process time is shown beside. Two files that differ in a few
values are applied in turn, so that every run writes. Prints one line per
device (the run with the median ratio) and the overall ratio last."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bound import bound, median_run, overall, report  # noqa: E402
from sims import DEVICES, Sim, private_runtime, hardware_priority  # noqa: E402

# The capture's variant (the file's must be the device's own), and the two
# sets of values applied in turn.
CHANGES = {
    "ve3114": (None, [{"config": {"tagText": "BNCH-A", "aOutHi": 1200}},
                      {"config": {"tagText": "BNCH-B", "aOutHi": 1300}}]),
    "ra9202": ("DAZEZE-2RUZ-2EVO", [{"config": {"tagCh1": "BNCH-A"}}, {"config": {"tagCh1": "BNCH-B"}}]),
    "rozOviz": (None, [{"config": {"dampingFactor": 3}, "info": {"deviceTag": "BENCH-A"}},
                       {"config": {"dampingFactor": 4}, "info": {"deviceTag": "BENCH-B"}}]),
}


def configuration_files(qelva, device, tmp):
    variant, changes = CHANGES[device]
    made = subprocess.run([qelva, "factory-config", device, *([variant] if variant else [])],
                          capture_output=True, text=True, check=True)
    files = []
    for i, change in enumerate(changes):
        doc = json.loads(made.stdout)
        for block, fields in change.items():
            doc["blocks"][block]["fields"].update(fields)
        path = os.path.join(tmp, f"{device}-{i}.json")
        with open(path, "w") as f:
            json.dump(doc, f)
        files.append(path)
    return files


def apply_once(qelva, port, device, config, backups, steps_path, env):
    started = time.perf_counter()
    done = subprocess.run([qelva, "apply", config, "--port", port, "--backup-dir", backups, "--yes",
                           "--steps", steps_path], env=env, capture_output=True, text=True, timeout=300)
    process_ms = (time.perf_counter() - started) * 1000.0
    if done.returncode != 0:
        raise RuntimeError(f"qelva apply on {device} failed: {done.stderr.strip()}")
    summary = json.loads(done.stdout.splitlines()[-1])
    if summary["result"] != "written":
        raise RuntimeError(f"qelva apply on {device} wrote nothing: {summary}")
    with open(steps_path) as f:
        records = [json.loads(line) for line in f if line.strip()]
    ends = [r for r in records if r.get("done")]
    if any("code" in r for r in ends):
        raise RuntimeError(f"a flow failed: {ends}")
    return {"ms": sum(r["ms"] for r in ends), "process": process_ms, "bound": bound(records),
            "flows": len(ends)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qelva", required=True)
    parser.add_argument("--captures", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    sim_prefix, how = hardware_priority()
    print(f"qelva apply against qelva sim --pace, {args.runs} runs each; {how}")

    with tempfile.TemporaryDirectory(prefix="qelva-line-apply-") as tmp:
        env = private_runtime(tmp)
        steps_path = os.path.join(tmp, "steps.jsonl")
        backups = os.path.join(tmp, "backups")
        os.mkdir(backups)
        chosen = []
        for device, capture in DEVICES:
            files = configuration_files(args.qelva, device, tmp)
            sim = Sim(args.qelva, os.path.join(args.captures, capture), env, sim_prefix)
            try:
                apply_once(args.qelva, sim.port, device, files[1], backups, steps_path, env)  # warm caches
                runs = [apply_once(args.qelva, sim.port, device, files[i % 2], backups, steps_path, env)
                        for i in range(args.runs)]
            finally:
                sim.stop()
            run = median_run(runs)
            chosen.append(report(device, runs, f"; {run['flows']} flows; process {run['process']:.1f} ms"))
        overall(chosen)


if __name__ == "__main__":
    main()
