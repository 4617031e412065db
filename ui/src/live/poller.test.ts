// The poller over scripted flows and a fake clock; the samples and the view
// of each snapshot come from the real engine module, whose rules they are.
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { liveView } from "../engine";
import { initEngine, resetEngineForTests } from "../engine/instance";
import { document, liveOk } from "./fixture";
import type { FlowOutcome } from "../link";
import type { ConfigDocument } from "../shared";
import { LivePoller, SampleStore } from "./poller";
import { FakeClock, ScriptedConnection, scriptedFlows, settle } from "./testing";

function setup(readings: FlowOutcome[] = [liveOk(1000, 1), liveOk(2000, 2), liveOk(3000, 3), liveOk(4000, 4)]) {
  const clock = new FakeClock();
  const connection = new ScriptedConnection(clock, readings);
  const store = new SampleStore();
  const poller = new LivePoller({ runner: connection, flows: scriptedFlows, document: document(), store, clock });
  const percent = () => liveView(poller.state.snapshot, "en").measured[0].value;
  return { clock, connection, store, poller, percent };
}

const modulePath = fileURLToPath(new URL("../../../build/wasm/qelva-engine.wasm", import.meta.url));

beforeAll(async () => {
  if (!existsSync(modulePath)) return;
  resetEngineForTests();
  await initEngine(readFileSync(modulePath));
});
afterAll(() => resetEngineForTests());

describe.skipIf(!existsSync(modulePath))("live polling", () => {
  it("identifies, drops the first reading and then shows one reading a second", async () => {
    const { clock, connection, store, poller, percent } = setup();
    poller.open();
    await settle();
    // The first reading (10 %) is never shown nor sampled.
    expect(connection.runs).toEqual(["identify", "live"]);
    expect(poller.state).toMatchObject({ running: true, live: false, lastRead: null });
    expect(percent()).toBe(50);
    expect(store.samples).toHaveLength(0);
    // The wait is the rest of the second measured from the start of the read.
    expect(clock.sleeps).toEqual([900]);

    await clock.advance(900);
    expect(poller.state.live).toBe(true);
    expect(percent()).toBe(20);
    expect(poller.state.lastRead).toBe(clock.wallBase + 1100);
    expect(store.series("dispData.percentPv")).toEqual([{ t: clock.wallBase + 1100, v: 20 }]);

    await clock.advance(1000);
    expect(store.series("dispData.percentPv").map((p) => p.v)).toEqual([20, 30]);
    // Texts and flags make no samples.
    expect([...store.samples[0].values.keys()]).toEqual(["dispData.percentPv", "dispData.primaryValue"]);
  });

  it("starts the next read at once after a read slower than a second", async () => {
    const { clock, connection, poller } = setup();
    connection.readMs = 1500;
    poller.open();
    await clock.advance(3000);
    expect(clock.sleeps.every((ms) => ms === 0)).toBe(true);
    expect(connection.runs.filter((r) => r === "live").length).toBe(3);
  });

  it("pausing shows the reading in progress, keeps values and trends, and resuming identifies again", async () => {
    const { clock, connection, store, poller, percent } = setup();
    poller.open();
    await clock.advance(2100);
    expect(percent()).toBe(30);

    connection.holdNext = true;
    await clock.advance(900); // the fourth read starts and is held on the queue
    poller.toggle();
    expect(poller.state).toMatchObject({ running: false });
    connection.release();
    await settle();
    expect(percent()).toBe(40);
    expect(poller.state.live).toBe(false);
    const runsWhenPaused = connection.runs.length;
    await clock.advance(5000);
    expect(connection.runs.length).toBe(runsWhenPaused);
    expect(store.series("dispData.percentPv").map((p) => p.v)).toEqual([20, 30, 40]);

    poller.toggle();
    await settle();
    expect(connection.runs.slice(runsWhenPaused)).toEqual(["identify", "live"]);
    // The values stay on screen until the next shown reading.
    expect(percent()).toBe(40);
    expect(poller.state).toMatchObject({ running: true, live: false });
  });

  it("resuming while the paused read is still queued starts over, not live", async () => {
    const { clock, connection, poller, percent } = setup();
    poller.open();
    await clock.advance(1100);
    connection.holdNext = true;
    await clock.advance(900);
    poller.toggle();
    poller.toggle();
    connection.release();
    await settle();
    // The held reading is still shown, but the new run has shown nothing yet.
    expect(percent()).toBe(30);
    expect(poller.state).toMatchObject({ running: true, live: false });
    expect(connection.runs.slice(-2)).toEqual(["identify", "live"]);
  });

  it("a failed read pauses with its problem; resume clears it", async () => {
    const { clock, connection, poller } = setup([
      liveOk(1000, 1),
      liveOk(2000, 2),
      { error: "block dispData: no answer", code: "transfer" },
      liveOk(3000, 3),
    ]);
    poller.open();
    await clock.advance(2000);
    expect(poller.state).toMatchObject({
      running: false,
      live: false,
      problem: { code: "transfer", detail: "block dispData: no answer" },
    });
    const runs = connection.runs.length;
    await clock.advance(5000);
    expect(connection.runs.length).toBe(runs);
    poller.toggle();
    expect(poller.state.problem).toBeNull();
  });

  it("a failed identification pauses before any read", async () => {
    const { connection, poller } = setup();
    connection.identifyOutcome = { error: "no known device", code: "noDevice" };
    poller.open();
    await settle();
    expect(connection.runs).toEqual(["identify"]);
    expect(poller.state).toMatchObject({ running: false, problem: { code: "noDevice" } });
  });

  it("ignores a failure that arrives after the user paused", async () => {
    const { clock, connection, poller } = setup([liveOk(1000, 1), { error: "gone", code: "transfer" }]);
    poller.open();
    await settle();
    connection.holdNext = true;
    await clock.advance(900);
    poller.toggle();
    connection.release();
    await settle();
    expect(poller.state).toMatchObject({ running: false, problem: null });
  });

  it("leaving the tab stops polling; the samples stay for the next visit", async () => {
    const { clock, connection, store, poller } = setup();
    poller.open();
    await clock.advance(2000);
    poller.close();
    const runs = connection.runs.length;
    await clock.advance(5000);
    expect(connection.runs.length).toBe(runs);

    const again = new LivePoller({ runner: connection, flows: scriptedFlows, document: document(), store, clock });
    expect(again.state).toMatchObject({ running: true, live: false, lastRead: null });
    expect(again.state.samples).toHaveLength(2);
    again.open();
    await settle();
    expect(connection.runs.slice(runs)).toEqual(["identify", "live"]);
  });

  it("frees every flow it ran", async () => {
    const made: { freed: boolean }[] = [];
    const flows = {
      identify: (d: string) => { const f = scriptedFlows.identify(d); made.push(f as never); return f; },
      readLive: (d: string, c: ConfigDocument) => { const f = scriptedFlows.readLive(d, c); made.push(f as never); return f; },
    };
    const clock = new FakeClock();
    const poller = new LivePoller({
      runner: new ScriptedConnection(clock, [liveOk(1, 1)]),
      flows,
      document: document(),
      store: new SampleStore(),
      clock,
    });
    poller.open();
    await clock.advance(2000);
    expect(made.length).toBeGreaterThan(2);
    expect(made.every((f) => f.freed)).toBe(true);
  });
});

describe.skipIf(!existsSync(modulePath))("the configuration a live read is scaled by", () => {
  it("is the loaded document for every reading, never the snapshot the readings were merged into", async () => {
    const configs: unknown[] = [];
    const flows = {
      identify: scriptedFlows.identify,
      readLive: (d: string, c: ConfigDocument) => { configs.push(c); return scriptedFlows.readLive(d, c); },
    };
    const clock = new FakeClock();
    const loaded = document();
    const poller = new LivePoller({
      runner: new ScriptedConnection(clock, [liveOk(1, 1), liveOk(2, 2)]),
      flows,
      document: loaded,
      store: new SampleStore(),
      clock,
    });
    poller.open();
    await clock.advance(3000);
    expect(configs.length).toBeGreaterThanOrEqual(3);
    expect(configs.every((c) => c === loaded)).toBe(true);
    poller.close();
  });
});

describe("sample window", () => {
  it("drops samples not younger than a minute relative to the newest", () => {
    const store = new SampleStore();
    const at = (t: number) => store.add({ t, values: new Map([["b.v", t]]) });
    at(0);
    at(1);
    at(59_999);
    at(60_000);
    expect(store.series("b.v").map((p) => p.t)).toEqual([1, 59_999, 60_000]);
    at(120_000);
    expect(store.series("b.v").map((p) => p.t)).toEqual([120_000]);
  });
});
