import { describe, expect, it } from "vitest";
import { classify, isErrorFlag, liveBlocks, mergeReading } from "./classify";
import { description, document, reading } from "./fixture";

describe("live classification", () => {
  it("takes only read-only blocks that are neither identification nor stored data", () => {
    expect(liveBlocks(description)).toEqual(["dispData"]);
  });

  it("splits values into measured values, error flags and state flags", () => {
    const view = classify(description, document(4550, 21.25), "en");
    expect(view.measured.map((e) => [e.id, e.value, e.unit])).toEqual([
      ["percentPv", 45.5, "%"],
      ["primaryValue", 21.25, "°C"],
      ["unitName", "degrees Celsius", ""],
    ]);
    expect(view.errors.map((e) => e.id)).toEqual(["outputUnderrange", "inputOverRange", "programmingMode"]);
    expect(view.states.map((e) => [e.id, e.label, e.value])).toEqual([["outputCh1", "Output channel 1 energized", true]]);
    expect(classify(description, document(), "de").measured[2].value).toBe("Grad Celsius");
  });

  it.each([
    ["inputOverrange", true],
    ["OVERRANGE", true],
    ["leadBreakage", true],
    ["shortageCh1", true],
    ["errAdc", true],
    ["outRailSignal", true],
    ["ProgrammingMode", true],
    ["outputCh1", false],
    ["above1HzCh1", false],
  ])("%s counts as an error flag: %s", (id, expected) => {
    expect(isErrorFlag(id)).toBe(expected);
  });

  it("merges a reading's blocks over the snapshot without touching the loaded document", () => {
    const loaded = document(1000);
    const merged = mergeReading(loaded, { blocks: { dispData: reading(2000, 1) } });
    expect(classify(description, merged, "en").measured[0].value).toBe(20);
    expect(classify(description, loaded, "en").measured[0].value).toBe(10);
    expect(merged.blocks.config).toBe(loaded.blocks.config);
  });
});
