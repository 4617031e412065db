import { describe, expect, it } from "vitest";
import { loadBuiltEngine } from "../engine/testing/built-engine";
import type { ConfigDocument } from "../page/model";
import { parseDescription } from "../shared";
import { descriptionText, factoryDocument, withFields } from "../page/testing/fixtures";
import { fieldLabel, formatContext, formatPlanValue, planFormatContext, type FormatContext, type WriteStep } from "./format";
import { asInputProblem } from "./refusal";

// The review reads values as the engine's rules present each field: a ve3114
// with a current input, as factory settings make it.
await loadBuiltEngine();

const description = parseDescription(descriptionText("ve3114"));
const document: ConfigDocument = withFields(factoryDocument("ve3114"), "config", {
  inputType: { value: "curr", raw: 3 },
  aOutLo: 40,
  tagText: "P-101",
  calibPoint0: 4000,
  bias: 0.25,
});

function ctx(steps: WriteStep[], lang: "de" | "en" = "en", doc = document, desc = description): FormatContext {
  return formatContext(desc, doc, steps, lang, lang === "de" ? "ja" : "yes", lang === "de" ? "nein" : "no");
}

describe("plan value formatting", () => {
  const plain = ctx([{ block: "config", sets: { aOutLo: "45" } }]);
  it.each([
    ["no value", "aOutLo", null, "–"],
    ["a number by its divisor, with its decimals and its unit", "aOutLo", 45, "4.5 °C"],
    ["a whole number with the decimals of its divisor", "aOutLo", 40, "4.0 °C"],
    ["a number without fraction noise", "aOutLo", 3, "0.3 °C"],
    ["a boolean", "useCalib", true, "yes"],
    ["an enum by its value label", "inputType", { value: "temp", raw: 0 }, "Temperature"],
    ["an enum without label, made readable", "decPoint", { value: "xx_xx", raw: 2 }, "Xx xx"],
    ["an enum name the field does not know", "inputType", { value: "other", raw: 9 }, "other"],
    ["an enum raw number without a name", "inputType", { value: null, raw: 9 }, "9"],
    ["a text", "tagText", "P-102", "P-102"],
    ["a hidden derived field by its divisor, in its unit", "calibPoint0", 4500, "4.500 mA"],
    ["a hidden field without divisor or unit, as its number", "bias", 0.5, "0.5"],
    ["an identity field, as its text", "deviceNo", "0x3114", "0x3114"],
    ["a field the description lacks", "mystery", 7, "7"],
  ])("%s", (_name, field, value, expected) => {
    expect(formatPlanValue(plain, "old", "config", field, value)).toBe(expected);
  });

  it("reads a new value by the steps' unit rule fields, an old one by the document's", () => {
    const edited = ctx([{ block: "config", sets: { tempUnit: "fahr", aOutLo: "45" } }]);
    expect(formatPlanValue(edited, "new", "config", "aOutLo", 45)).toBe("4.5 °F");
    expect(formatPlanValue(edited, "old", "config", "aOutLo", 40)).toBe("4.0 °C");
    const other = ctx([{ block: "config", sets: { inputType: "volt" } }]);
    expect(formatPlanValue(other, "new", "config", "calibPoint0", 4500)).toBe("4.500 V");
    expect(formatPlanValue(other, "old", "config", "calibPoint0", 4000)).toBe("4.000 mA");
  });

  it("reads a backup's new values by the unit rule fields the backup brings back", () => {
    const restored = planFormatContext(
      description,
      document,
      "config",
      [{ field: "inputType", new: { value: "volt", raw: 4 } }, { field: "calibPoint0", new: 2000 }],
      "en",
      "yes",
      "no",
    );
    expect(formatPlanValue(restored, "new", "config", "calibPoint0", 2000)).toBe("2.000 V");
    expect(formatPlanValue(restored, "old", "config", "calibPoint0", 4000)).toBe("4.000 mA");
    expect(formatPlanValue(restored, "new", "config", "inputType", { value: "volt", raw: 4 })).toBe("Voltage");
  });

  it("reads a derived row's old value without the unit the new input type brings", () => {
    const temperature = withFields(document, "config", { inputType: { value: "temp", raw: 0 }, displayLo: -500 });
    const step: WriteStep = {
      block: "config",
      sets: { inputType: "curr", iRange: "cr4_20", displayLo: "4000" },
      derived: ["displayLo"],
    };
    const format = ctx([step], "en", temperature);
    expect(formatPlanValue(format, "old", "config", "displayLo", -500)).toBe("-0.500");
    expect(formatPlanValue(format, "new", "config", "displayLo", 4000)).toBe("4.000 mA");
    // A step the document cannot take (it fails its own planning) leaves the others' units alone.
    const withBroken = ctx([{ block: "nosuch", sets: { x: "1" } }, step], "en", temperature);
    expect(formatPlanValue(withBroken, "new", "config", "displayLo", 4000)).toBe("4.000 mA");
  });

  it("writes numbers, booleans and labels in the current language", () => {
    const de = ctx([], "de");
    expect(formatPlanValue(de, "new", "config", "aOutLo", 1505)).toBe("150,5 °C");
    expect(formatPlanValue(de, "old", "config", "calibPoint0", 4000)).toBe("4,000 mA");
    expect(formatPlanValue(de, "old", "config", "useCalib", false)).toBe("nein");
    expect(formatPlanValue(de, "new", "config", "inputType", { value: "temp", raw: 0 })).toBe("Temperatur");
  });

  it("labels a row by the field's label, else by its id", () => {
    expect(fieldLabel(ctx([], "de"), "config", "calibPoint0")).toBe("Kalibrierpunkt 0 %");
    expect(fieldLabel(ctx([]), "config", "mystery")).toBe("mystery");
  });
});

describe("a plan refused for a value", () => {
  const rozOviz = factoryDocument("rozOviz");
  const format = ctx([], "de", rozOviz, parseDescription(descriptionText("rozOviz")));
  const step: WriteStep = {
    block: "config",
    sets: { outputLow: "25", engineeringUnit: "bar", dampingFactor: "400" },
    derived: ["dampingFactor"],
  };
  const refused = (detail: string, code = "device") => asInputProblem({ code, detail }, step, format);

  it("reads as the entry to fix, naming the field and its range in display units", () => {
    expect(refused("outputLow: 25000 outside 3500..=20000")).toEqual({
      code: "outOfRange",
      detail: "outputLow: 25000 outside 3500..=20000",
      params: { field: "Ausgang Anfang", min: "3,5", max: "20" },
    });
  });

  it.each([
    ["a text the device cannot hold", "engineeringUnit: needs at most 2 printable ASCII characters", "Einheit"],
    ["a ranged field refused for another reason", "outputLow: not a number", "Ausgang Anfang"],
  ])("reads %s as the entry to fix, naming the field and keeping the engine's reason", (_name, detail, label) => {
    expect(refused(detail)).toEqual({ code: "valueRefused", detail, params: { field: label } });
  });

  it.each([
    ["another refusal of the device", "wrong device: device number 0x9202, expected 0x3114 (ve3114)", "device"],
    ["a field the user did not enter", "dampingFactor: 400 outside 0..=300", "device"],
    ["another code", "outputLow: 25000 outside 3500..=20000", "transfer"],
  ])("leaves %s as it is", (_name, detail, code) => {
    expect(refused(detail, code)).toEqual({ code, detail });
  });
});
