import { beforeAll, describe, expect, it } from "vitest";
import { loadBuiltEngine } from "../engine/testing/built-engine";
import { hintLine } from "./FieldEditor";
import { buildView, limitsOf, type Edits, type Lang } from "./model";
import { description, factoryDocument } from "./testing/fixtures";

beforeAll(loadBuiltEngine);

const TEXTS: Record<string, Record<Lang, string>> = {
  range: { de: "Bereich", en: "Range" },
  chars: { de: "Zeichen", en: "characters" },
};

describe("hint lines", () => {
  // The range is the one the engine's range rule checks with the edits given: a ve3114 temperature's
  // follows the sensor and the unit chosen, a range end the other end.
  it.each([
    ["rozOviz", "config.outputLowClamp", "en", {}, "mA", "Range 3.5 … 20 mA"],
    ["rozOviz", "config.outputLowClamp", "de", {}, "mA", "Bereich 3,5 … 20 mA"],
    ["rozOviz", "config.decimationAdc", "en", {}, undefined, "Range 100 … 2000"],
    ["rozOviz", "info.userReference", "de", {}, undefined, "max. 32 Zeichen"],
    ["ve3114", "config.tagText", "en", {}, undefined, "max. 6 characters"],
    ["ve3114", "config.aOutLo", "en", {}, "°C", "Range -200.0 … 850.0 °C"],
    ["ve3114", "config.aOutHi", "de", {}, "°C", "Bereich -200,0 … 850,0 °C"],
    ["ve3114", "config.aOutHi", "de", { "config.tempUnit": "fahr" }, "°F", "Bereich -328,0 … 1562,0 °F"],
    ["ve3114", "config.aOutHi", "en", { "config.tempType": "tc", "config.tcType": "tc_k" }, "°C", "Range -270.0 … 1372.0 °C"],
    ["ve3114", "config.linResHigh", "en", { "config.linResLow": 500 }, "Ω", "Range 501 … 9999 Ω"],
    ["ve3114", "config.inputType", "en", {}, undefined, undefined],
  ] as const)("%s %s (%s, %o)", (device, key, lang, edits: Edits, unit, hint) => {
    const view = buildView(description(device), factoryDocument(device), lang);
    const field = view.byKey.get(key)!;
    expect(hintLine(field, unit, (k) => TEXTS[k][lang], lang, limitsOf(view, edits).get(key))).toBe(hint);
  });
});
