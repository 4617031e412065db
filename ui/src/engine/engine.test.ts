import { beforeEach, describe, expect, test } from "vitest";
import { driveFlow } from "../link/drive";
import { TraceLog } from "../link/trace";
import { RecordingLink } from "../link/testing/script-flow";
import { checkExports } from "./abi";
import { deviceDescription, factoryConfig, factoryDevices, Flow, Sim } from "./engine";
import { applySteps, deviceFacts, editsFromFile, paramFields, rangeProblems, writeSteps } from "./rules";
import { EngineError, resetEngineForTests, useEngineExports } from "./instance";
import type { ReplyEvent } from "./protocol";
import { FakeEngine } from "./testing/fake-engine";

let fake: FakeEngine;
beforeEach(() => {
  fake = new FakeEngine();
  useEngineExports(fake);
});

describe("engine binding marshalling", () => {
  test("the stand-in implements the whole interface with the right arities", () => {
    expect(() => checkExports(fake as unknown as WebAssembly.Exports)).not.toThrow();
  });

  test("device ids cross as UTF-8 text with presence flags", () => {
    Flow.identify().free();
    Flow.identify("ve3114").free();
    Flow.read(undefined, true).free();
    Flow.read("ra9202", false).free();
    Flow.readLive("rozOviz").free();
    Flow.readLive("rozOviz", { device: "rozOviz", blocks: {} }).free();
    expect(fake.log).toEqual([
      ["identify", null, 0],
      ["identify", "ve3114", 1],
      ["read", null, 0, 1],
      ["read", "ra9202", 1, 0],
      ["readLive", "rozOviz", null],
      ["readLive", "rozOviz", '{"device":"rozOviz","blocks":{}}'],
    ]);
  });

  test("planning arguments cross unchanged; an object of sets becomes its JSON text", () => {
    Flow.prepareWrite("ve3114", "config", { inputType: "pt100", tag: "Kühlung" }, "QELVA PWA", 13, 12, 2026).free();
    Flow.prepareWrite("ve3114", "config", '{"a":"1"}', "QELVA PWA", 1, 1, 2027).free();
    expect(fake.log).toEqual([
      ["prepareWrite", "ve3114", "config", '{"inputType":"pt100","tag":"Kühlung"}', "QELVA PWA", 13, 12, 2026],
      ["prepareWrite", "ve3114", "config", '{"a":"1"}', "QELVA PWA", 1, 1, 2027],
    ]);
  });

  test("restore planning gets the file name, the block or none, and the bytes unchanged", () => {
    Flow.prepareRestore("ra9202", "20261214_093000_ra9202_config_loc3-0x80.bin", null, new Uint8Array([1, 0, 255]),
      "QELVA PWA", 13, 12, 2026).free();
    Flow.prepareRestore("ve3114", "Sicherung.bin", "config", [7], "QELVA PWA", 1, 1, 2027).free();
    expect(fake.log).toEqual([
      ["prepareRestore", "ra9202", "20261214_093000_ra9202_config_loc3-0x80.bin", null, [1, 0, 255], "QELVA PWA", 13, 12, 2026],
      ["prepareRestore", "ve3114", "Sicherung.bin", "config", [7], "QELVA PWA", 1, 1, 2027],
    ]);
    expect(() => Flow.prepareRestore("ve3114", "a.bin", null, [], "QELVA PWA", 32, 13, 70000)).toThrow(RangeError);
  });

  test.each([
    [0x100, 12, 2026],
    [1.5, 12, 2026],
    [13, -1, 2026],
    [13, 12, 70000],
  ])("a date of %d.%d.%d is refused before the engine is called", (day, month, year) => {
    expect(() => Flow.prepareWrite("ve3114", "config", "{}", "QELVA PWA", day, month, year)).toThrow(RangeError);
    expect(fake.log).toEqual([]);
  });

  test("answer bytes, event and failure text reach resume; expected length is read unsigned", () => {
    const flow = Flow.identify("ve3114");
    expect(flow.start()).toEqual({ do: "open", baud: 9600, dtr: false, rts: true });
    expect(flow.expectedLen(new Uint8Array(0))).toBe(0);
    expect(flow.expectedLen(Uint8Array.of(7, 1))).toBe(0x80000007);
    expect(flow.resume("failed", Uint8Array.of(0, 0xff, 0x80), "port not open")).toEqual({
      done: true,
      ok: { event: "failed", bytes: [0, 0xff, 0x80], errorText: "port not open" },
    });
    flow.free();
  });

  test("every allocation is given back, also when the engine traps; empty inputs allocate nothing", () => {
    const flow = Flow.identify();
    flow.start();
    flow.resume("opened", new Uint8Array(0), "");
    expect(fake.allocations).toBe(1); // the event name only
    const sim = new Sim("08:05:03.042 TX 01 02");
    expect(() => sim.handle([0xde, 0xad])).toThrow(WebAssembly.RuntimeError);
    expect(() => factoryConfig("ra9202")).toThrow();
    expect(fake.live.size).toBe(0);
  });

  test("results are copied out: later calls and a growing memory leave them intact", () => {
    const sim = new Sim("08:05:03.042 TX 01 02");
    const first = sim.handle([1, 2, 3]);
    fake.growBeforeResult = true;
    const second = sim.handle([4, 5]);
    const text = deviceDescription("ve3114");
    expect(Array.from(first)).toEqual([3, 2, 1]);
    expect(Array.from(second)).toEqual([5, 4]);
    expect(text).toBe('{"id":"ve3114","product":"Messumformer für Pt100 – ve3114"}');
  });
});

describe("engine refusals", () => {
  test.each([
    ["identify", () => Flow.identify("rozoviz"), "unknown device 'rozoviz'"],
    ["read", () => Flow.read("x", false), "unknown device 'x'"],
    ["readLive", () => Flow.readLive(""), "unknown device ''"],
    ["prepareWrite", () => Flow.prepareWrite("ve3114", "config", "[]", "QELVA PWA", 1, 1, 2026), "sets: not an object"],
    ["a simulator", () => new Sim("RX 01 02"), "RX without TX"],
    ["factoryConfig", () => factoryConfig("ra9202"), "ra9202 needs a variant"],
  ])("%s throws EngineError with the engine's text", (_what, call, message) => {
    let error: unknown;
    try {
      call();
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(EngineError);
    expect((error as Error).message).toBe(message);
  });

  test("a refused start or resume throws; an unknown event leaves the flow waiting", () => {
    const flow = Flow.identify();
    flow.start();
    expect(() => flow.start()).toThrow(new EngineError("flow awaited a future that is not from its Io"));
    expect(() => flow.resume("bogus" as ReplyEvent, [], "")).toThrow("unknown reply 'bogus'");
    flow.resume("opened", [], "");
    expect(() => flow.resume("opened", [], "")).toThrow("session already finished");
  });

  test("calls before the engine is loaded say so", () => {
    resetEngineForTests();
    expect(() => Flow.identify()).toThrow("engine not initialised");
  });
});

describe("engine object lifetimes", () => {
  test("free is idempotent and ends the object", () => {
    const flow = Flow.identify();
    flow.free();
    flow.free();
    expect(fake.flows.size).toBe(0);
    expect(() => flow.start()).toThrow("flow already freed");
    const sim = new Sim("");
    sim.free();
    sim.free();
    expect(() => sim.handle([1])).toThrow("simulator already freed");
  });

  test("a plan is taken once; committing copies it, so it can be shown, committed again and freed", () => {
    const planning = Flow.prepareWrite("ve3114", "config", "{}", "QELVA PWA", 13, 12, 2026);
    expect(planning.takePlan()).toBeUndefined();
    planning.start();
    planning.resume("opened", [], "");
    const plan = planning.takePlan()!;
    expect(plan).toBeDefined();
    expect(planning.takePlan()).toBeUndefined();
    planning.free();

    const json = plan.json();
    expect(JSON.parse(json).backupName).toBe("ve3114_config_loc3-0x0.bin");
    const first = Flow.commitWrite(plan);
    const again = Flow.commitWrite(plan);
    expect(fake.log.filter(([what]) => what === "commitWrite")).toEqual([
      ["commitWrite", json],
      ["commitWrite", json],
    ]);
    expect(fake.plans.size).toBe(1); // still the page's to free
    expect(plan.json()).toBe(json);
    first.free();
    again.free();
    plan.free();
    expect(fake.plans.size).toBe(0);
    expect(() => Flow.commitWrite(plan)).toThrow("write plan already freed");
  });

  test("an uncommitted plan is freed in the engine", () => {
    const planning = Flow.prepareWrite("ve3114", "config", "{}", "QELVA PWA", 13, 12, 2026);
    planning.start();
    planning.resume("opened", [], "");
    planning.takePlan()!.free();
    expect(fake.plans.size).toBe(0);
  });
});

describe("catalogue", () => {
  test("descriptions, factory devices and configurations", () => {
    expect(deviceDescription("rozoviz")).toBeUndefined();
    expect(factoryDevices()).toEqual([
      { device: "ve3114", variant: null },
      { device: "ra9202", variant: "B2B" },
    ]);
    expect(JSON.parse(factoryConfig("ra9202", "Zündung"))).toEqual({ device: "ra9202", variant: "Zündung" });
    expect(JSON.parse(factoryConfig("ve3114", null))).toEqual({ device: "ve3114", variant: null });
  });
});

describe("configuration rules", () => {
  const doc = { device: "ve3114", blocks: {} };

  test("documents, files, edits and steps cross as JSON text and results come back unwrapped", () => {
    expect(paramFields(doc).groups.map((g) => g.key)).toEqual(["ve3114"]);
    expect(paramFields(JSON.stringify(doc)).others).toEqual([]);
    expect(editsFromFile(doc, { device: "ve3114" })).toEqual({ kind: "loaded", edits: { "b.f": 1 }, skipped: ["b.g"] });
    expect(editsFromFile(doc, { device: "rozOviz" })).toEqual({ kind: "other" });
    expect(editsFromFile(doc, { device: "ve3114", variant: "B1A" })).toEqual({ kind: "otherVariant", variant: "B1A" });
    expect(editsFromFile(doc, [])).toEqual({ kind: "invalid", detail: "not a configuration" });
    expect(rangeProblems(doc, { "b.f": 12000 }, "en")).toEqual([{ key: "b.f", problem: { code: "outOfRange", detail: "en" } }]);
    expect(writeSteps(doc, { "b.f": "Kühlung" }, "de")).toEqual({
      ok: true,
      value: [{ block: "b", sets: { "b.f": "Kühlung" }, derived: [] }],
    });
    expect(writeSteps(doc, { "b.f": null }, "de")).toEqual({
      ok: false,
      problem: { code: "valueMissing", detail: "de: no value", params: { field: "de" } },
    });
    const steps = [{ block: "b", sets: { f: "1" }, derived: [] }];
    expect(applySteps(doc, steps)).toEqual({ ok: true, value: { ...doc, steps } });
    expect(deviceFacts(doc)).toEqual({ tags: ["ve3114"], sil: "none" });
  });

  test("a configuration the engine cannot read is refused with its message", () => {
    const other = { device: "ve3115", blocks: {} };
    expect(() => paramFields(other)).toThrow(new EngineError("unknown device 've3115'"));
    expect(() => writeSteps(other, {}, "en")).toThrow(EngineError);
    expect(fake.live.size).toBe(0);
  });
});

test("the driver runs an engine flow through the binding", async () => {
  const flow = Flow.identify("ve3114");
  const link = new RecordingLink();
  const outcome = await driveFlow(flow, link, new TraceLog(), undefined);
  expect(outcome).toEqual({ ok: { event: "opened", bytes: [], errorText: "" } });
  expect(link.calls).toEqual(["open 9600 true false"]);
  flow.free();
});
