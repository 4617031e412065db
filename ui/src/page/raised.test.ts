import { describe, expect, it } from "vitest";
import { loadBuiltEngine } from "../engine/testing/built-engine";
import { buildView, buildWriteSteps, setEdit, type Edits, type PageProblem } from "./model";
import { shownProblem, type RaisedProblem } from "./raised";
import { description, factoryDocument } from "./testing/fixtures";

// The views below are built while the tests are collected.
await loadBuiltEngine();

const doc = factoryDocument("ve3114");
const en = buildView(description("ve3114"), doc, "en");
const de = buildView(description("ve3114"), doc, "de");

function refused(edits: Edits): RaisedProblem {
  const result = buildWriteSteps(en, edits);
  if (result.ok) throw new Error("expected a refusal");
  return { problem: result.problem, edits, document: doc };
}

describe("the page's last failed review or save", () => {
  const emptied = setEdit({}, en.byKey.get("config.aOutLo")!, null);
  const outside = setEdit({}, en.byKey.get("config.linResHigh")!, 12000);

  it.each([
    ["an emptied number", emptied, "valueMissing", "Temperatur bei Ausgang 0 %"],
    ["a number outside its range", outside, "outOfRange", "Widerstand Bereichsende"],
  ])("%s raised in English names the field in German once German is chosen", (_name, edits, code, label) => {
    expect(shownProblem(refused(edits), de, edits)).toMatchObject({ code, params: { field: label } });
  });

  it("shows a failed save as it came, and nothing once the edits or the document change", () => {
    const failed: PageProblem = { code: "unknown", detail: "disk full" };
    const raised: RaisedProblem = { problem: failed, edits: emptied, document: doc };
    expect(shownProblem(raised, de, emptied)).toBe(failed);
    expect(shownProblem(raised, de, {})).toBeNull();
    expect(shownProblem(raised, buildView(description("ve3114"), factoryDocument("ve3114"), "de"), emptied)).toBeNull();
  });
});
