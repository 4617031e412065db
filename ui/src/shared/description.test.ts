import { describe, expect, it } from "vitest";
import { divisorOf, usesConfigMode, type ConfigDocument, type FieldDesc } from "./description";

describe("divisor of a field", () => {
  // The engine's rule: a divisor found (fixed, listed or the default) counts when above 0; 1 stands in otherwise.
  const doc = (raw: number): ConfigDocument => ({ device: "x", blocks: { b: { fields: { range: { value: "r", raw } } } } });
  const byRange = (values: Record<string, number>, fallback?: number): FieldDesc => ({
    id: "v",
    divisor: { byField: "range", values, ...(fallback === undefined ? {} : { default: fallback }) },
  });
  it.each([
    ["none", { id: "v" }, 0, 1],
    ["a fixed number", { id: "v", divisor: 10 }, 0, 10],
    ["a fixed 0", { id: "v", divisor: 0 }, 0, 1],
    ["listed for the raw number", byRange({ "0x01": 100 }, 10), 1, 100],
    ["listed as 0, which does not fall back to the default", byRange({ "0x01": 0 }, 10), 1, 1],
    ["not listed: the default", byRange({ "0x01": 100 }, 10), 2, 10],
    ["not listed and no default", byRange({ "0x01": 100 }), 2, 1],
  ] as [string, FieldDesc, number, number][])("%s", (_name, field, raw, expected) => {
    expect(divisorOf(field, doc(raw), "b")).toBe(expected);
  });
});

describe("configuration mode", () => {
  it.each([
    [{ id: "a", write: { configMode: true, settleMs: 9000 } }, true],
    [{ id: "b", write: { configMode: false } }, false],
    [{ id: "c" }, false],
  ])("%o: %s", (desc, expected) => {
    expect(usesConfigMode(desc)).toBe(expected);
  });
});
