"""The least time a flow's exchanges can take on the serial line.

Computed from the steps the flows actually asked for (the `--steps` file of
`qelva`, or the step list the page records with each flow run), so it follows
the flows when they change:

- every exchange whose answer came complete costs its request and answer bytes
  at ten bits a byte (8N1) at the rate of the line's last opening;
- an exchange that ended short of the answer the flow expected lasted its
  time-out: that wait is the flow's to prescribe, whatever the host does;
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


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2
