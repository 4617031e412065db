// The real engine module, as built by the WebAssembly preset, through the
// page's binding: the same facts the native tests check, and that engine
// objects created and freed in a loop give their memory back.
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { deviceDescription, factoryConfig, factoryDevices, Flow, Sim } from "./engine";
import { engine, EngineError, initEngine, resetEngineForTests } from "./instance";
import type { Done, ReplyEvent, Step } from "./protocol";

const root = (p: string) => fileURLToPath(new URL(`../../../${p}`, import.meta.url));
const modulePath = root("build/wasm/qelva-engine.wasm");
const built = existsSync(modulePath);
if (!built) {
  console.warn(`engine module tests skipped: ${modulePath} is not built (cmake --preset wasm && cmake --build --preset wasm)`);
}

// One recorded Modbus exchange: read holding registers 0 and 1 of slave 1.
const REQUEST = [0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xc4, 0x0b];
const ANSWER = [0x01, 0x03, 0x04, 0x00, 0x2a, 0x12, 0x34, 0xd6, 0x8c];
const CAPTURE = "08:00:00.000 TX 01 03 00 00 00 02 C4 0B\n08:00:00.050 RX 01 03 04 00 2A 12 34 D6 8C  [9 B]\n";

const REPLIES: Record<Exclude<Step["do"], "transact">, ReplyEvent> = {
  open: "opened",
  discard: "discarded",
  sleep: "slept",
  note: "noted",
  saveBackup: "saved",
};

/** Runs a flow to its done object, every telegram answered by the simulator. */
function drive(flow: Flow, sim: Sim): Done {
  let step = flow.start();
  while (!("done" in step)) {
    if ("unreadable" in step) throw new Error(step.unreadable);
    step =
      step.do === "transact"
        ? flow.resume("received", sim.handle(step.bytes), "")
        : flow.resume(REPLIES[step.do], [], "");
  }
  return step;
}

function refusal(f: () => unknown): string {
  try {
    f();
  } catch (e) {
    if (e instanceof EngineError) return e.message;
    throw e;
  }
  return "not refused";
}

describe.skipIf(!built)("the engine module", () => {
  beforeAll(async () => {
    resetEngineForTests();
    await initEngine(readFileSync(modulePath));
  });
  afterAll(() => resetEngineForTests());

  test("imports nothing beyond the three stdio calls the page serves", () => {
    const module = new WebAssembly.Module(readFileSync(modulePath));
    const imports = WebAssembly.Module.imports(module).map((i) => `${i.module}.${i.name}`);
    expect(imports.sort()).toEqual(
      ["fd_close", "fd_seek", "fd_write"].map((n) => `wasi_snapshot_preview1.${n}`),
    );
  });

  test("device descriptions are the built-in files byte for byte", () => {
    for (const [id, file] of [["rozOviz", "rozoviz.json"], ["ve3114", "ve3114.json"], ["ra9202", "ra9202.json"]]) {
      const text = deviceDescription(id);
      expect(text && new TextEncoder().encode(text)).toEqual(new Uint8Array(readFileSync(root(`engine/devices/${file}`))));
    }
    expect(deviceDescription("rozoviz")).toBeUndefined();
    expect(deviceDescription("")).toBeUndefined();
  });

  test("factory devices list every type and variant in catalogue order", () => {
    expect(factoryDevices()).toEqual([
      { device: "ve3114", variant: null },
      ...["ZUREZI-RIZ-ERI", "ZARADE-RAR-IVE-ZOD", "ZADADO-DIV-ERO-RUR", "DAZEZE-2RUZ-2EVO", "ZADUDI-2DOZ-2OZU-ZAZ", "DAZAVE-2VED-2AVO-VAD"]
        .map((variant) => ({ device: "ra9202", variant })),
      { device: "rozOviz", variant: null },
    ]);
  });

  test("factory configurations carry the descriptions' defaults", () => {
    const ve = JSON.parse(factoryConfig("ve3114"));
    expect(Object.keys(ve.blocks)).toEqual(["config"]);
    expect(ve.blocks.config).toMatchObject({ address: "0x0", location: 3, crcOk: true });
    expect(ve.blocks.config.fields).toMatchObject({
      password: "***",
      inputType: { value: "temp" },
      tempType: { value: "pt" },
      ptType: { value: "pt100" },
      aOutLo: 0,
      aOutHi: 1500,
    });

    const ra = JSON.parse(factoryConfig("ra9202", "ZADUDI-2DOZ-2OZU-ZAZ"));
    expect(ra).toMatchObject({ device: "ra9202", deviceNo: "0x9202", variant: "ZADUDI-2DOZ-2OZU-ZAZ" });
    expect(ra.blocks.config.fields.deviceType.value).toBe("b2b");

    const roz = JSON.parse(factoryConfig("rozOviz", null));
    expect(Object.keys(roz.blocks)).toEqual(["config", "info"]);
    expect(roz.blocks.config).toMatchObject({ table: "HoldingRegisters", start: 0 });
    expect(roz.blocks.info).toMatchObject({ table: "HoldingRegisters", start: 99 });
    expect(roz.blocks.config.fields).toMatchObject({ outputLow: 4, inputLow: 4, inputHigh: 20, alarmType: { value: "high" } });
    expect(roz.blocks.info.fields.deviceTag).toBe("TAGNO");

    expect(refusal(() => factoryConfig("ra9202"))).toBe("ra9202 needs a variant");
    expect(refusal(() => factoryConfig("ra9202", "B2B"))).toBe("ra9202 has no variant 'B2B'");
    expect(refusal(() => factoryConfig("ve3114", "x"))).toBe("ve3114 has no variants, got 'x'");
    expect(refusal(() => factoryConfig("rozOviz", "x"))).toBe("rozOviz has no variants, got 'x'");
    expect(refusal(() => factoryConfig("rozoviz"))).toBe("unknown device 'rozoviz'");
  });

  test("a simulator answers what its capture recorded", () => {
    const sim = new Sim(CAPTURE);
    expect(Array.from(sim.handle(REQUEST))).toEqual(ANSWER);
    expect(sim.handle([0x02]).length).toBe(0);
    sim.free();
    expect(refusal(() => new Sim("08:00:00.000 RX 01 02\n"))).toBe("RX without TX");
  });

  test("flows are refused for unknown devices and start with their first step", () => {
    expect(refusal(() => Flow.identify("rozoviz"))).toBe("unknown device 'rozoviz'");
    expect(refusal(() => Flow.prepareWrite("ve3114", "config", '{"level":3}', "QELVA PWA", 1, 2, 2026))).toBe(
      "sets: level is not text: 3",
    );
    expect(refusal(() => Flow.readLive("rozOviz", "[]"))).toBe("config: expected an object, got array");
    const live = Flow.readLive("rozOviz");
    const step = live.start();
    if (!("do" in step) || step.do !== "transact") throw new Error(`not a transact step: ${JSON.stringify(step)}`);
    expect(step.bytes.slice(0, 6)).toEqual([1, 4, 0, 0, 0, 8]);
    expect(live.expectedLen([1, 4])).toBe(21);
    expect(refusal(() => live.resume("bogus" as ReplyEvent, [], ""))).toBe("unknown reply 'bogus'");
    live.free();
  });

  test("a write plan stays the page's own: committed once it writes, committed again it finds the device changed", () => {
    const sim = new Sim(readFileSync(root("docs/captures/ve3114.txt"), "utf8"));
    const planning = Flow.prepareWrite("ve3114", "config", { contrast: "4" }, "QELVA PWA", 13, 12, 2026);
    const planned = drive(planning, sim);
    expect(planned.error).toBeUndefined();
    const plan = planning.takePlan()!;
    planning.free();
    const json = plan.json();
    expect(JSON.parse(json).changes).toEqual([{ field: "contrast", new: 4, old: 5 }]);

    const first = Flow.commitWrite(plan);
    expect(drive(first, sim).ok).toEqual({ verified: true, written: true });
    first.free();
    const again = Flow.commitWrite(plan);
    expect(drive(again, sim).code).toBe("changedSincePlan");
    again.free();
    expect(plan.json()).toBe(json);
    plan.free();
    sim.free();
  });

  test("engine objects created and freed in a loop do not grow the memory", () => {
    const round = () => {
      const sim = new Sim(CAPTURE);
      sim.handle(REQUEST);
      sim.free();
      const flow = Flow.read(null, false);
      flow.start();
      flow.resume("failed", [], "port gone");
      flow.free();
      Flow.readLive("ve3114").free();
      factoryConfig("rozOviz");
      deviceDescription("ve3114");
      refusal(() => Flow.identify("nope"));
    };
    for (let i = 0; i < 50; i++) round();
    const before = engine().memory.buffer.byteLength;
    for (let i = 0; i < 3000; i++) round();
    expect(engine().memory.buffer.byteLength).toBe(before);
  });
});
