import { describe, expect, test } from "vitest";
import { driveFlow, FLOW_MEASURE, type FlowRecord } from "./drive";
import { TraceLog } from "./trace";
import { ManualClock, RecordingLink, ScriptFlow } from "./testing/script-flow";

const AT_080503_042 = Date.UTC(2026, 11, 13, 8, 5, 3, 42);
const log = () => new TraceLog(() => AT_080503_042);

describe("driveFlow carries out steps", () => {
  test("a flow without steps ends at start", async () => {
    const link = new RecordingLink();
    const outcome = await driveFlow(new ScriptFlow([], { done: true, ok: { device: "ve3114" } }), link, log(), undefined);
    expect(outcome).toEqual({ ok: { device: "ve3114" } });
    expect(link.calls).toEqual([]);
  });

  test("every step kind is carried out, logged and answered with its event", async () => {
    const clock = new ManualClock();
    const link = new RecordingLink();
    link.discardBytes = [0x12, 0xab];
    link.answer = () => {
      clock.t += 12.5;
      return [1, 0x11, 0x60, 0, 0, 0, 2, 0xaa, 0xbb, 0xcc, 0xdd];
    };
    const flow = new ScriptFlow([
      { do: "open", baud: 9600, rts: true, dtr: false },
      { do: "discard" },
      { do: "transact", bytes: [1, 0x11, 0x60, 0, 0x80, 0, 0x28, 0x12, 0x34], timeoutMs: 500 },
      { do: "sleep", ms: 1000 },
      { do: "note", text: "hello" },
    ]);
    const trace = log();
    trace.note("from an earlier run");
    const outcome = await driveFlow(flow, link, trace, undefined, { clock });

    expect(outcome).toEqual({ ok: null });
    expect(link.calls).toEqual(["open 9600 true false", "discard", "transact 1,17,96,0,128,0,40,18,52 500"]);
    expect(clock.sleeps).toEqual([1000]);
    expect(flow.replies.map((r) => r.event)).toEqual(["opened", "discarded", "received", "slept", "noted"]);
    expect(flow.replies[2].bytes).toEqual([1, 0x11, 0x60, 0, 0, 0, 2, 0xaa, 0xbb, 0xcc, 0xdd]);
    // The open restarted the lines; the earlier note is gone.
    expect(trace.lines).toEqual([
      "08:05:03.042 -- discarded after open: 2 B",
      "08:05:03.042 TX 01 11 60 00 80 00 28 12 34",
      "08:05:03.042 RX 01 11 60 00 00 00 02 AA BB CC DD  [11 B]",
      "08:05:03.042 -- hello",
    ]);
    expect(trace.timings).toEqual([{ request: "01 11 60 00", answerBytes: 11, ms: 12.5 }]);
    // Thrown-away input may hold an earlier answer's secrets: only its size is kept.
    expect(trace.discarded).toEqual([2]);
  });

  test("an empty discard logs nothing; an empty answer is delivered as received", async () => {
    const link = new RecordingLink();
    const flow = new ScriptFlow([{ do: "discard" }, { do: "transact", bytes: [1, 2], timeoutMs: 300 }]);
    const trace = log();
    await driveFlow(flow, link, trace, undefined);
    expect(trace.discarded).toEqual([]);
    expect(trace.lines).toEqual(["08:05:03.042 TX 01 02", "08:05:03.042 RX   [0 B]"]);
    expect(flow.replies[1]).toEqual({ event: "received", bytes: [], errorText: "" });
  });

  test("the link asks the running flow how long the answer is", async () => {
    const link = new RecordingLink();
    const seen: number[] = [];
    link.answer = (_req, expectedLen) => {
      seen.push(expectedLen(Uint8Array.of()), expectedLen(Uint8Array.of(1, 0x83)));
      return [];
    };
    const flow = new ScriptFlow([{ do: "transact", bytes: [1], timeoutMs: 300 }]);
    flow.lengthOf = (b) => (b.length >= 2 && b[1] & 0x80 ? 5 : 9);
    await driveFlow(flow, link, log(), undefined);
    expect(seen).toEqual([9, 5]);
  });

  test("an instant link skips sleeps", async () => {
    const clock = new ManualClock();
    const flow = new ScriptFlow([{ do: "sleep", ms: 1000 }]);
    await driveFlow(flow, new RecordingLink(true), log(), undefined, { clock });
    expect(clock.sleeps).toEqual([]);
    expect(flow.replies[0].event).toBe("slept");
  });
});

describe("driveFlow records each run", () => {
  test("the record holds the run's time, outcome and every step with what it asked of the line", async () => {
    const clock = new ManualClock();
    clock.t = 1000;
    const link = new RecordingLink();
    // Three of the eleven expected bytes before the time-out.
    link.answer = () => {
      clock.t += 300;
      return [1, 0x11, 0x60];
    };
    const flow = new ScriptFlow(
      [
        { do: "open", baud: 115200, rts: false, dtr: true },
        { do: "sleep", ms: 300 },
        { do: "transact", bytes: [1, 0x11, 0x60, 0, 0, 0, 2, 0x8e, 0xc8], timeoutMs: 300 },
        { do: "note", text: "retry" },
      ],
      { done: true, error: "no answer", code: "transfer" },
      () => 11,
    );
    const records: FlowRecord[] = [];
    await driveFlow(flow, link, log(), undefined, { clock, record: (r) => records.push(r) });
    expect(records).toEqual([
      {
        start: 1000,
        ms: 600,
        outcome: "transfer",
        steps: [
          { do: "open", ms: 0, baud: 115200 },
          { do: "sleep", ms: 300, sleepMs: 300 },
          { do: "transact", ms: 300, timeoutMs: 300, requestBytes: 9, answerBytes: 3, expectedBytes: 11 },
          { do: "note", ms: 0 },
        ],
      },
    ]);
  });

  test("a failed step is marked, and a successful run is recorded as ok", async () => {
    const link = new RecordingLink();
    link.failOn.open = "port busy";
    const records: FlowRecord[] = [];
    await driveFlow(new ScriptFlow([{ do: "open", baud: 9600, rts: true, dtr: false }]), link, log(), undefined, {
      record: (r) => records.push(r),
    });
    expect(records[0].outcome).toBe("ok");
    expect(records[0].steps).toEqual([{ do: "open", ms: expect.any(Number), baud: 9600, failed: true }]);
  });

  test("by default the run is a measure on the page's performance time line", async () => {
    performance.clearMeasures(FLOW_MEASURE);
    await driveFlow(new ScriptFlow([{ do: "note", text: "x" }], { done: true, ok: 1 }), new RecordingLink(), log(), undefined);
    const measures = performance.getEntriesByName(FLOW_MEASURE);
    expect(measures).toHaveLength(1);
    expect((measures[0] as PerformanceMeasure).detail).toEqual({ outcome: "ok", steps: [{ do: "note", ms: expect.any(Number) }] });
  });
});

describe("driveFlow backup targets", () => {
  const backupStep = { do: "saveBackup", name: "ra9202_config_loc3-0x80.bin", bytes: [1, 2, 3] };

  test.each([
    ["skip", "skipped", ""],
    [undefined, "failed", "no backup target given"],
    [() => { throw new Error("disk full"); }, "failed", "disk full"],
    [() => Promise.reject("permission denied"), "failed", "permission denied"],
  ] as const)("target %s is answered %s", async (target, event, errorText) => {
    const flow = new ScriptFlow([backupStep]);
    const trace = log();
    await driveFlow(flow, new RecordingLink(), trace, target);
    expect(flow.replies).toEqual([{ event, bytes: [], errorText }]);
    expect(trace.lines).toEqual([]);
  });

  test("a storing target gets name and bytes, and the store is noted", async () => {
    const stored: [string, number[]][] = [];
    const flow = new ScriptFlow([backupStep]);
    const trace = log();
    await driveFlow(flow, new RecordingLink(), trace, async (name, bytes) => {
      stored.push([name, Array.from(bytes)]);
    });
    expect(stored).toEqual([["ra9202_config_loc3-0x80.bin", [1, 2, 3]]]);
    expect(flow.replies[0].event).toBe("saved");
    expect(trace.lines).toEqual(["08:05:03.042 -- backup saved: ra9202_config_loc3-0x80.bin (3 B)"]);
  });
});

describe("driveFlow failures and outcomes", () => {
  test("a failing link answers failed with its text, whatever form the error has", async () => {
    for (const [error, text] of [
      ["port not open", "port not open"],
      [new Error("write error"), "write error"],
      [{ message: "gone" }, "gone"],
      [42, "42"],
    ] as const) {
      const link = new RecordingLink();
      link.failOn.transact = error;
      const flow = new ScriptFlow([{ do: "transact", bytes: [1], timeoutMs: 300 }], (r) => ({
        done: true,
        error: r[0].errorText,
        code: "io",
      }));
      const trace = log();
      expect(await driveFlow(flow, link, trace, undefined)).toEqual({ error: text, code: "io" });
      expect(flow.replies).toEqual([{ event: "failed", bytes: [], errorText: text }]);
      expect(trace.timings).toEqual([]);
    }
  });

  test.each([
    [{ done: true, error: "read-back differs at 0x85; device: partly written", code: "writeFailed", state: "mixed" },
      { error: "read-back differs at 0x85; device: partly written", code: "writeFailed", state: "mixed" }],
    [{ done: true, error: "no known device found ()" }, { error: "no known device found ()", code: "unknown" }],
    [{ done: true, error: "x", code: "device", state: "" }, { error: "x", code: "device" }],
    [{ done: true, ok: { verified: true, written: true } }, { ok: { verified: true, written: true } }],
  ])("done object %j gives outcome %j", async (done, outcome) => {
    expect(await driveFlow(new ScriptFlow([], done), new RecordingLink(), log(), undefined)).toEqual(outcome);
  });
});
