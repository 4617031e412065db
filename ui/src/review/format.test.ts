import { describe, expect, it } from "vitest";
import type { ConfigDocument, Description } from "../page/model";
import { fieldLabel, formatContext, formatPlanValue, type FormatContext, type WriteStep } from "./format";
import { asInputProblem } from "./refusal";

const label = (de: string, en: string) => ({ de, en });

const description: Description = {
  id: "ve3114",
  identification: { block: "config", deviceNoField: "deviceNo" },
  layouts: {
    config: [
      { id: "deviceNo", type: "u16le", label: label("Gerätenummer", "Device number") },
      { id: "inputType", type: "enum", values: { "0x00": "temp", "0x03": "curr", "0x04": "volt_dc" }, valueLabels: { temp: label("Temperatur", "Temperature") }, label: label("Eingangsart", "Input type") },
      { id: "aOutLo", type: "i16le", divisor: 10, unit: { byField: "inputType", values: { "0x0": "°C", "0x3": "mA" }, default: "V" }, label: label("Ausgang Anfang", "Output low") },
      { id: "damping", type: "u8", divisor: { byField: "inputType", values: { "0x03": 100 }, default: 1 }, label: label("Dämpfung", "Damping") },
      { id: "useCalib", type: "bool", label: label("Kalibrierung", "Calibration") },
      { id: "tag", type: "ascii", label: label("TAG", "Tag") },
      { id: "contrast", type: "u8", range: { min: 0, max: 90 }, divisor: 10, label: label("Kontrast", "Contrast") },
      { id: "calibPoint0", type: "i32le", hidden: true, divisor: 1000, unit: { byField: "inputType", values: { "0x03": "mA" } }, label: label("Kalibrierpunkt", "Calibration point") },
      { id: "bias", type: "f32le", hidden: true, label: label("Offset", "Offset") },
    ],
  },
  blocks: [{ id: "config", layout: "config", write: { address: "0x0", length: 128, chunk: 64 } }],
};

const document: ConfigDocument = {
  device: "ve3114",
  blocks: {
    config: {
      fields: {
        deviceNo: "0x3114",
        inputType: { value: "curr", raw: 3 },
        aOutLo: 40,
        damping: 250,
        useCalib: false,
        tag: "P-101",
        contrast: 30,
        calibPoint0: 4000,
        bias: 0.25,
      },
    },
  },
};

function ctx(steps: WriteStep[], lang: "de" | "en" = "en"): FormatContext {
  return formatContext(description, document, steps, lang, lang === "de" ? "ja" : "yes", lang === "de" ? "nein" : "no");
}

describe("plan value formatting", () => {
  const plain = ctx([{ block: "config", sets: { aOutLo: "45" } }]);
  it.each([
    ["no value", "aOutLo", null, "–"],
    ["a number by its divisor, with a point and its unit", "aOutLo", 45, "4.5 mA"],
    ["a number without fraction noise", "aOutLo", 3, "0.3 mA"],
    ["a divisor chosen by another field", "damping", 250, "2.5"],
    ["a boolean", "useCalib", true, "yes"],
    ["an enum by its value label", "inputType", { value: "temp", raw: 0 }, "Temperature"],
    ["an enum without label, made readable", "inputType", { value: "volt_dc", raw: 4 }, "Volt dc"],
    ["an enum name the field does not know", "inputType", { value: "other", raw: 9 }, "other"],
    ["an enum raw number without a name", "inputType", { value: null, raw: 9 }, "9"],
    ["a text", "tag", "P-102", "P-102"],
    ["a hidden derived field by its divisor, in its unit", "calibPoint0", 4500, "4.5 mA"],
    ["a hidden field without divisor or unit, as its number", "bias", 0.5, "0.5"],
    ["an identity field, as its text", "deviceNo", "0x3114", "0x3114"],
    ["a field the description lacks", "mystery", 7, "7"],
  ])("%s", (_name, field, value, expected) => {
    expect(formatPlanValue(plain, "config", field, value)).toBe(expected);
  });

  it("takes a unit rule's field from the edits before the document", () => {
    const edited = ctx([{ block: "config", sets: { inputType: "temp", aOutLo: "45" } }]);
    expect(formatPlanValue(edited, "config", "aOutLo", 45)).toBe("4.5 °C");
    const other = ctx([{ block: "config", sets: { inputType: "volt_dc" } }]);
    expect(formatPlanValue(other, "config", "aOutLo", 45)).toBe("4.5 V");
  });

  it("writes booleans and labels in the current language", () => {
    const de = ctx([], "de");
    expect(formatPlanValue(de, "config", "useCalib", false)).toBe("nein");
    expect(formatPlanValue(de, "config", "inputType", { value: "temp", raw: 0 })).toBe("Temperatur");
  });

  it("labels a row by the field's label, else by its id", () => {
    expect(fieldLabel(ctx([], "de"), "config", "calibPoint0")).toBe("Kalibrierpunkt");
    expect(fieldLabel(ctx([]), "config", "mystery")).toBe("mystery");
  });
});

describe("a plan refused for a value", () => {
  const step: WriteStep = { block: "config", sets: { contrast: "95", tag: "P-102", calibPoint0: "4000" }, derived: ["calibPoint0"] };
  const refused = (detail: string, code = "device") => asInputProblem({ code, detail }, step, ctx([step], "de"));

  it("reads as the entry to fix, naming the field and its range in display units", () => {
    expect(refused("contrast: 95 outside 0..=90")).toEqual({
      code: "outOfRange",
      detail: "contrast: 95 outside 0..=90",
      params: { field: "Kontrast", min: 0, max: 9 },
    });
  });

  it.each([
    ["another refusal of the device", "wrong device: device number 0x9202, expected 0x3114 (ve3114)", "device"],
    ["a field the user did not enter", "calibPoint0: 4000 outside 0..=100", "device"],
    ["a field without a range", "tag: needs at most 6 printable ASCII characters", "device"],
    ["another code", "contrast: 95 outside 0..=90", "transfer"],
  ])("leaves %s as it is", (_name, detail, code) => {
    expect(refused(detail, code)).toEqual({ code, detail });
  });
});
