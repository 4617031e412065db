// The live view over the real engine module and a simulated device: what the
// engine's live read gives, classified as the tab shows it. rozOviz measures
// its input in the steps of the input limits, which depend on the configured
// sensor type; the view must show the value in the engineering unit.
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { Flow, liveView, Sim } from "../engine";
import { initEngine, resetEngineForTests } from "../engine/instance";
import { driveFlow, SimLink, TraceLog } from "../link";
import { mergeReading } from "./classify";
import type { ConfigDocument } from "../shared";

const root = (p: string) => fileURLToPath(new URL(`../../../${p}`, import.meta.url));
const modulePath = root("build/wasm/qelva-engine.wasm");

async function run(flow: Flow, sim: Sim): Promise<unknown> {
  try {
    const outcome = await driveFlow(flow, new SimLink(sim), new TraceLog(), undefined);
    if (outcome.error !== undefined) throw new Error(outcome.error);
    return outcome.ok;
  } finally {
    flow.free();
  }
}

/** The loaded document with the configured sensor type replaced by the raw value given. */
function withSensor(doc: ConfigDocument, raw: number): ConfigDocument {
  const copy = structuredClone(doc) as ConfigDocument & { blocks: { config: { fields: Record<string, unknown> } } };
  copy.blocks.config.fields.sensorType = { raw, value: null };
  return copy;
}

describe.skipIf(!existsSync(modulePath))("rozOviz's live values through the engine module", () => {
  let sim: Sim;
  let loaded: ConfigDocument;

  beforeAll(async () => {
    resetEngineForTests();
    await initEngine(readFileSync(modulePath));
    sim = new Sim(readFileSync(root("docs/captures/rozoviz-password.txt"), "utf8"));
    loaded = (await run(Flow.read("rozOviz", false), sim)) as ConfigDocument;
  });
  afterAll(() => {
    sim?.free();
    resetEngineForTests();
  });

  // The capture's input registers hold 12480; its sensor type is current_25ma (0x31).
  test.each([
    ["the loaded configuration (±25 mA: 1/1000)", (doc: ConfigDocument) => doc, 12.48],
    ["a sensor type in 1/10000 (±5 A)", (doc: ConfigDocument) => withSensor(doc, 0x30), 1.248],
    ["a sensor type in 1/10 (0…1000 mV AC)", (doc: ConfigDocument) => withSensor(doc, 0x74), 1248],
    ["no configuration: the default 1/1000", () => null, 12.48],
  ])("the measured input with %s", async (_what, config, value) => {
    const held = config(loaded);
    const reading = await run(Flow.readLive("rozOviz", held), sim);
    const view = liveView(mergeReading(loaded, reading), "de");
    const input = view.measured.find((e) => e.id === "inputValue");
    expect(input).toMatchObject({ value, unit: "mA", label: "Eingangswert" });
  });
});
