// The live view as the page receives it from the real engine module: which
// values are measured values, error flags and state flags, their labels and
// units, is the engine's rule (engine/rules/live_view); the page only merges
// each reading into its snapshot.
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { liveValues, liveView } from "../engine";
import { initEngine, resetEngineForTests } from "../engine/instance";
import { mergeReading } from "./classify";
import { document, reading } from "./fixture";

const modulePath = fileURLToPath(new URL("../../../build/wasm/qelva-engine.wasm", import.meta.url));

describe.skipIf(!existsSync(modulePath))("the live view of a snapshot", () => {
  beforeAll(async () => {
    resetEngineForTests();
    await initEngine(readFileSync(modulePath));
  });
  afterAll(() => resetEngineForTests());

  it("splits values into measured values with their units, error flags and state flags", () => {
    const view = liveView(document(4550, 21.25), "en");
    expect(view.measured.map((e) => [e.key, e.value, e.unit, e.divisor])).toEqual([
      ["dispData.percentPv", 45.5, "%", 100],
      ["dispData.primaryValue", 21.25, "mA", 1],
    ]);
    expect(view.errors.map((e) => [e.id, e.label, e.value])).toEqual([
      ["outputUnderrange", "Output underrange", false],
      ["inputOverrange", "Input overrange", false],
      ["programmingMode", "Programming mode, no output", false],
    ]);
    expect(view.states).toEqual([]);
    expect(liveView(document(), "de").measured[0].label).toBe("Prozentwert");
    // Flags and unlabelled counters make no samples.
    expect(liveValues(document(4550, 21.25))).toEqual(
      new Map([["dispData.percentPv", 45.5], ["dispData.primaryValue", 21.25]]),
    );
  });

  it("merges a reading's blocks over the snapshot without touching the loaded document", () => {
    const loaded = document(1000);
    const merged = mergeReading(loaded, { blocks: { dispData: reading(2000, 1) } });
    expect(liveView(merged, "en").measured[0].value).toBe(20);
    expect(liveView(loaded, "en").measured[0].value).toBe(10);
    expect(merged.blocks.config).toBe(loaded.blocks.config);
  });
});
