import { describe, expect, it } from "vitest";
import { builtInDemos, demosFrom } from "./demos";

describe("the demo list", () => {
  it("is empty in a build without the demos flag", () => {
    expect(builtInDemos).toEqual([]);
  });

  it("names each capture by its file name, in name order", () => {
    expect(demosFrom({ "../../../docs/captures/ve3114.txt": "TX 01", "../../../docs/captures/ra9202.txt": "TX 02" })).toEqual([
      { name: "ra9202", capture: "TX 02" },
      { name: "ve3114", capture: "TX 01" },
    ]);
  });
});
