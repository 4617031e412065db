import { describe, expect, it } from "vitest";
import { nearestIndex, polylinePoints, secondsBefore, sparkPoints } from "./trend";

describe("sparkline geometry", () => {
  it("puts the newest sample on the right edge and one minute across the width", () => {
    const pts = sparkPoints([
      { t: 0, v: 0 },
      { t: 30_000, v: 10 },
      { t: 60_000, v: 5 },
    ]);
    expect(pts.map((p) => p.x)).toEqual([0, 120, 240]);
    // lo 0, hi 10, margin 1: the band -1 … 11 maps onto 44 … 4.
    expect(polylinePoints(pts)).toBe("0.0,40.7 120.0,7.3 240.0,24.0");
  });

  it.each([
    ["zero", 0],
    ["small", 3.2],
    ["large negative", -500],
  ])("draws a constant %s value on y = 24", (_name, v) => {
    const pts = sparkPoints([
      { t: 1000, v },
      { t: 2000, v },
      { t: 3000, v },
    ]);
    expect(pts.every((p) => p.y === 24)).toBe(true);
    expect(polylinePoints(pts)).toBe("232.0,24.0 236.0,24.0 240.0,24.0");
  });

  it("selects the nearest sample under the pointer, the earliest of equally near ones", () => {
    const pts = sparkPoints([
      { t: 0, v: 1 },
      { t: 30_000, v: 2 },
      { t: 60_000, v: 3 },
    ]);
    expect(nearestIndex(pts, 0.1)).toBe(0);
    expect(nearestIndex(pts, 0.25)).toBe(0); // x = 60, as near to 0 as to 120
    expect(nearestIndex(pts, 0.26)).toBe(1);
    expect(nearestIndex(pts, 1)).toBe(2);
    expect(secondsBefore(pts, 0)).toBe(60);
    expect(secondsBefore(sparkPoints([{ t: 0, v: 1 }, { t: 1499, v: 1 }]), 0)).toBe(1);
  });
});
