import { describe, expect, test } from "vitest";
import { DeviceConnection, makeLink } from "./connection";
import { KEPT_RUNS, evidenceOf } from "./evidence";
import { RunQueue } from "./queue";
import { SimLink } from "./sim";
import { FakeHost } from "./testing/fake-host";
import { ManualClock, ScriptFlow } from "./testing/script-flow";
import { TraceLog } from "./trace";

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("RunQueue", () => {
  test("tasks run one at a time in order, and a failure stops neither the queue nor the next task", async () => {
    const queue = new RunQueue();
    const events: string[] = [];
    const gate = deferred<void>();
    const first = queue.push(async () => {
      events.push("first start");
      await gate.promise;
      events.push("first end");
      throw new Error("first failed");
    });
    const second = queue.push(() => {
      events.push("second");
      return 2;
    });
    await tick();
    expect(events).toEqual(["first start"]);
    gate.resolve();
    await expect(first).rejects.toThrow("first failed");
    expect(await second).toBe(2);
    expect(events).toEqual(["first start", "first end", "second"]);
  });

  test("a task that throws at once is reported to its caller", async () => {
    const queue = new RunQueue();
    await expect(queue.push(() => { throw new Error("boom"); })).rejects.toThrow("boom");
    expect(await queue.push(() => "next")).toBe("next");
  });
});

describe("DeviceConnection", () => {
  test("a close queued while a flow runs takes effect after the flow ends", async () => {
    const host = new FakeHost();
    const answer = deferred<number[]>();
    host.handlers.link_receive = () => answer.promise;
    const conn = new DeviceConnection({ kind: "desktop", port: "COM3" }, { invoke: host.invoke, clock: host.clock });
    const flow = new ScriptFlow(
      [{ do: "open", baud: 9600, rts: true, dtr: false }, { do: "transact", bytes: [1], timeoutMs: 300 }],
      (r) => ({ done: true, ok: r[1].bytes }),
      () => 2,
    );
    const run = conn.run(flow);
    const closed = conn.close();
    await tick();
    expect(host.calls.map(([n]) => n)).toEqual(["link_open", "link_send", "link_receive"]);

    answer.resolve([7, 8]);
    expect(await run).toEqual({ ok: [7, 8] });
    await closed;
    expect(host.calls.map(([n]) => n)).toEqual(["link_open", "link_send", "link_receive", "link_close"]);
  });

  test("flows on one connection share a given trace log; without one each run gets its own", async () => {
    const host = new FakeHost();
    const conn = new DeviceConnection({ kind: "desktop", port: "COM3" }, { invoke: host.invoke, clock: host.clock });
    const log = new TraceLog();
    await conn.run(new ScriptFlow([{ do: "note", text: "a" }]), log);
    await conn.run(new ScriptFlow([{ do: "note", text: "b" }]), log);
    await conn.run(new ScriptFlow([{ do: "note", text: "c" }]));
    expect(log.lines.map((l) => l.slice(13))).toEqual(["-- a", "-- b"]);
  });

  test("a failure carries the trace lines and step records of the connection's latest runs, each line once", async () => {
    // A read, a planning on a log the dialog shares, then a poll on the held
    // line whose first command finds the adapter gone: the failed run wrote
    // nothing, what led to it is in the runs before.
    const host = new FakeHost();
    const conn = new DeviceConnection({ kind: "desktop", port: "COM3" }, { invoke: host.invoke, clock: host.clock });
    const open = { do: "open", baud: 9600, rts: true, dtr: false };
    const dialog = new TraceLog();
    host.incoming = [[9, 8]];
    const read = new ScriptFlow(
      [open, { do: "transact", bytes: [1, 2], timeoutMs: 300, secretRx: [[1, 1]], rxHead: [9], rxLength: 2 }, open, { do: "note", text: "reopened" }],
      undefined,
      () => 2,
    );
    expect(await conn.run(read, dialog)).toEqual({ ok: null });
    expect(await conn.run(new ScriptFlow([{ do: "note", text: "planned" }]), dialog)).toEqual({ ok: null });
    host.handlers.link_send = () => Promise.reject("Input/output error");
    const failed = await conn.run(
      new ScriptFlow([{ do: "transact", bytes: [3], timeoutMs: 300 }], (r) => ({ done: true, error: r[0].errorText, code: "io" })),
    );

    expect(failed).toEqual({ error: "Input/output error", code: "io" });
    const evidence = evidenceOf(failed)!;
    expect(evidence.trace.map((l) => l.slice(13))).toEqual(["TX 01 02", "RX 09 **  [2 B]", "-- reopened", "-- planned"]);
    expect(evidence.runs.map((r) => [r.outcome, r.steps.map((s) => s.do).join(" ")])).toEqual([
      ["ok", "open transact open note"],
      ["ok", "note"],
      ["io", "transact"],
    ]);
  });

  test("the evidence keeps the lines of as many runs as step records", async () => {
    const conn = new DeviceConnection({ kind: "demo", index: 0, sim: { handle: () => [] } });
    for (let i = 0; i < KEPT_RUNS + 3; i++) await conn.run(new ScriptFlow([{ do: "note", text: `run ${i}` }]));
    const failed = await conn.run(new ScriptFlow([{ do: "note", text: "last" }], { done: true, error: "gone", code: "io" }));

    const evidence = evidenceOf(failed)!;
    expect(evidence.runs).toHaveLength(KEPT_RUNS);
    expect(evidence.trace.map((l) => l.slice(16))).toEqual([
      ...Array.from({ length: KEPT_RUNS - 1 }, (_, i) => `run ${i + 4}`),
      "last",
    ]);
  });

  test("the demo source answers from the simulator without waiting", async () => {
    const sim = { handle: (b: Uint8Array) => [b[0], 0x11] };
    const clock = new ManualClock();
    const conn = new DeviceConnection({ kind: "demo", index: 0, sim }, { clock });
    expect(conn.link).toBeInstanceOf(SimLink);
    const flow = new ScriptFlow(
      [
        { do: "open", baud: 9600, rts: true, dtr: false },
        { do: "discard" },
        { do: "sleep", ms: 1000 },
        { do: "transact", bytes: [5, 6], timeoutMs: 300 },
      ],
      (r) => ({ done: true, ok: r.map((x) => x.event).concat(String(r[3].bytes)) }),
      () => 99,
    );
    expect(await conn.run(flow)).toEqual({ ok: ["opened", "discarded", "slept", "received", "5,17"] });
    expect(clock.sleeps).toEqual([]);
    await conn.close();
  });

  test("on the host's one queue, the close of a left connection runs before the next connection's first open", async () => {
    // The host has one link, and its close names no port: a close that ran
    // after the next open would close the new connection's port.
    const host = new FakeHost();
    const answer = deferred<number[]>();
    host.handlers.link_receive = () => answer.promise;
    const queue = new RunQueue();
    const options = { invoke: host.invoke, clock: host.clock, queue };
    const left = new DeviceConnection({ kind: "desktop", port: "COM3" }, options);
    const reading = left.run(
      new ScriptFlow([{ do: "open", baud: 9600, rts: true, dtr: false }, { do: "transact", bytes: [1], timeoutMs: 300 }], undefined, () => 2),
    );
    await tick();
    void left.close();
    const next = new DeviceConnection({ kind: "desktop", port: "COM4" }, options);
    const opened = next.run(new ScriptFlow([{ do: "open", baud: 9600, rts: true, dtr: false }]));
    await tick();
    answer.resolve([7, 8]);
    await reading;
    await opened;
    expect(host.calls.map(([n, a]) => (n === "link_open" ? `${n} ${a.name}` : n))).toEqual([
      "link_open COM3",
      "link_send",
      "link_receive",
      "link_close",
      "link_open COM4",
    ]);
    expect(await left.run(new ScriptFlow([{ do: "open", baud: 9600, rts: true, dtr: false }]))).toEqual({
      error: "connection closed",
      code: "io",
    });
    expect(host.count("link_open")).toBe(2);
  });

  test.each([
    ["no longer listed: the run ends unplugged and the listeners hear it", [], "unplugged", 1],
    ["still listed: the failure stays io", [{ name: "COM3", usb: null, serialNumber: null, product: null, upl410: false }], "io", 0],
  ])("a desktop port that fails an exchange and is %s", async (_what, listed, code, heard) => {
    const host = new FakeHost();
    host.handlers.link_send = () => Promise.reject("Input/output error");
    host.handlers.ports = () => listed;
    const conn = new DeviceConnection({ kind: "desktop", port: "COM3" }, { invoke: host.invoke, clock: host.clock });
    let unplugs = 0;
    conn.onUnplugged(() => unplugs++);
    const flow = new ScriptFlow([{ do: "transact", bytes: [1], timeoutMs: 300 }], (r) => ({
      done: true,
      error: r[0].errorText,
      code: "io",
    }));
    expect(await conn.run(flow)).toEqual({ error: "Input/output error", code });
    expect(unplugs).toBe(heard);
  });

  test("a desktop source needs the host's command channel", () => {
    expect(() => makeLink({ kind: "desktop", port: "COM3" })).toThrow("command channel");
  });
});
