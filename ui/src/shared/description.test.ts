import { describe, expect, it } from "vitest";
import { usesConfigMode } from "./description";

describe("configuration mode", () => {
  it.each([
    [{ id: "a", write: { configMode: true, settleMs: 9000 } }, true],
    [{ id: "b", write: { configMode: false } }, false],
    [{ id: "c" }, false],
  ])("%o: %s", (desc, expected) => {
    expect(usesConfigMode(desc)).toBe(expected);
  });
});
