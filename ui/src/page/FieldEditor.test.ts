import { beforeAll, describe, expect, it } from "vitest";
import { loadBuiltEngine } from "../engine/testing/built-engine";
import { hintLine } from "./FieldEditor";
import { buildView, type Lang } from "./model";
import { description, factoryDocument } from "./testing/fixtures";

beforeAll(loadBuiltEngine);

const TEXTS: Record<string, Record<Lang, string>> = {
  range: { de: "Bereich", en: "Range" },
  chars: { de: "Zeichen", en: "characters" },
};

describe("hint lines", () => {
  it.each([
    ["rozOviz", "config.outputLowClamp", "en", "mA", "Range 3.5 … 20 mA"],
    ["rozOviz", "config.outputLowClamp", "de", "mA", "Bereich 3,5 … 20 mA"],
    ["rozOviz", "config.decimationAdc", "en", undefined, "Range 100 … 2000"],
    ["rozOviz", "info.userReference", "de", undefined, "max. 32 Zeichen"],
    ["ve3114", "config.tagText", "en", undefined, "max. 6 characters"],
    ["ve3114", "config.aOutLo", "en", "°F", "°F"],
    ["ve3114", "config.inputType", "en", undefined, undefined],
  ] as const)("%s %s (%s)", (device, key, lang, unit, hint) => {
    const field = buildView(description(device), factoryDocument(device), lang).byKey.get(key)!;
    expect(hintLine(field, unit, (k) => TEXTS[k][lang], lang)).toBe(hint);
  });
});
