"""The least time a flow's exchanges can take on the serial line.

Computed from the steps the flows actually asked for (the `--steps` file of
`qelva`, or the step list the page records with each flow run), so it follows
the flows when they change:

- every exchange whose answer came complete costs its request and answer bytes
  at ten bits a byte (8N1) at the rate of the line's last opening;
- an exchange that ended short of the answer the flow expected lasted its
  time-out: that wait is the flow's to prescribe, whatever the host does (its
  request's own wire time is left out, the time-out may start with it);
- every sleep step costs its time (the pause after opening, the device's
  recovery time after a Modbus answer, the pause between two candidates);
- opening, discarding, notes and backups cost nothing: a perfect host does
  them in no time.

A device's turnaround is taken as zero, so the bound is a true lower bound of
the time a read takes over a real line at those rates.
"""

BITS_PER_BYTE = 10


def wire_ms(byte_count, baud):
    return byte_count * BITS_PER_BYTE * 1000.0 / baud


def bound(steps):
    """Returns the bound in milliseconds, split into wire, pauses and time-outs."""
    baud = None
    parts = {"wire": 0.0, "pauses": 0.0, "timeouts": 0.0}
    for step in steps:
        if "do" not in step:
            continue  # the end of a flow
        kind = step["do"]
        if step.get("failed"):
            raise ValueError(f"a {kind} step failed; the run is no measure of the line")
        if kind == "open":
            baud = step["baud"]
        elif kind == "sleep":
            parts["pauses"] += step["sleepMs"]
        elif kind == "transact":
            if baud is None:
                raise ValueError("an exchange before the line was opened")
            complete = step["expectedBytes"] > 0 and step["answerBytes"] >= step["expectedBytes"]
            if complete:
                parts["wire"] += wire_ms(step["requestBytes"] + step["answerBytes"], baud)
            else:
                parts["timeouts"] += step["timeoutMs"]
    parts["total"] = parts["wire"] + parts["pauses"] + parts["timeouts"]
    return parts


def median_run(runs):
    """The run with the median ratio of measured time to its own bound (the
    lower middle one of an even count). Each run has its own bound: a run
    whose flow took a retry has one more exchange in its bound too."""
    ordered = sorted(runs, key=lambda r: r["ms"] / r["bound"]["total"])
    return ordered[(len(ordered) - 1) // 2]


def report(device, runs, note=""):
    """Prints one device's line; returns its median run."""
    run = median_run(runs)
    parts = run["bound"]
    ratios = ", ".join("%.3f" % (r["ms"] / r["bound"]["total"]) for r in runs)
    print(f"{device}: ratio {run['ms'] / parts['total']:.3f}: flow {run['ms']:.1f} ms, bound {parts['total']:.1f} ms "
          f"(wire {parts['wire']:.1f}, pauses {parts['pauses']:.0f}, time-outs {parts['timeouts']:.0f}){note}; "
          f"all runs {ratios}", flush=True)
    return run


def overall(chosen):
    """The last line: the median runs of all devices, their time over their bound."""
    print(f"ratio {sum(r['ms'] for r in chosen) / sum(r['bound']['total'] for r in chosen):.3f}")
