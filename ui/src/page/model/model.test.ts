import { beforeAll, describe, expect, it } from "vitest";
import { loadBuiltEngine } from "../../engine/testing/built-engine";
import { description, factoryDocument, withFields } from "../testing/fixtures";
import type { ConfigDocument, Edits, EditValue, Lang } from "./types";
import {
  applySteps,
  buildView,
  buildWriteSteps,
  changedFields,
  configFileName,
  deviceFacts,
  deviceFileName,
  displayNumber,
  entryProblems,
  readEntry,
  withEntry,
  documentText,
  isShown,
  loadFile,
  noticeOfLoad,
  noticeText,
  noticeTone,
  outOfRange,
  setEdit,
  shownUnit,
  type PageView,
  type ParamField,
} from "./index";
import { deviceTitle } from "../../shared";

// The page runs on the engine's configuration rules: these tests hold the
// page's view, edits, steps and files to them through the engine module.
beforeAll(loadBuiltEngine);

const B2B = "ZADUDI-2DOZ-2OZU-ZAZ";
const B1A = "ZUREZI-RIZ-ERI";

function view(device: string, doc?: ConfigDocument, lang: Lang = "en", variant?: string): PageView {
  return buildView(description(device), doc ?? factoryDocument(device, variant), lang);
}

function field(v: PageView, key: string): ParamField {
  const f = v.byKey.get(key);
  if (!f) throw new Error(`no parameter ${key}`);
  return f;
}

/** Edits made one after another through the page's own rule. */
function edit(v: PageView, changes: Record<string, EditValue>, start: Edits = {}): Edits {
  let edits = start;
  for (const [key, value] of Object.entries(changes)) edits = setEdit(edits, field(v, key), value);
  return edits;
}

function steps(v: PageView, edits: Edits) {
  const result = buildWriteSteps(v, edits);
  if (!result.ok) throw new Error(`refused: ${result.problem.detail}`);
  return result.value;
}

describe("parameters of the built-in devices", () => {
  it.each([
    // device, key, kind, maxLength, divisor, min, max, value
    ["ve3114", "config.inputType", "enum", undefined, 1, undefined, undefined, "temp"],
    ["ve3114", "config.useCalib", "bool", undefined, 1, undefined, undefined, false],
    ["ve3114", "config.tagText", "text", 6, 1, undefined, undefined, "TAGNO"],
    ["ve3114", "config.aOutHi", "number", undefined, 10, undefined, undefined, 150],
    ["ve3114", "config.calibRange100", "number", undefined, 1000, undefined, undefined, 0.1],
    ["ve3114", "config.linResHigh", "number", undefined, 1, 1, 9999, 1000],
    ["rozOviz", "config.threeWireSensing", "bool", undefined, 1, undefined, undefined, true],
    ["rozOviz", "config.engineeringUnit", "text", 2, 1, undefined, undefined, "mA"],
    ["rozOviz", "config.outputLowClamp", "number", undefined, 1, 3.5, 20, 3.5],
    ["rozOviz", "config.alarmType", "enum", undefined, 1, undefined, undefined, "high"],
    ["rozOviz", "info.deviceTag", "text", 32, 1, undefined, undefined, "TAGNO"],
  ] as const)("%s %s is a %s field", (device, key, kind, maxLength, divisor, min, max, value) => {
    const f = field(view(device), key);
    expect(f).toMatchObject({ kind, maxLength, divisor, min, max, value });
  });

  it.each([
    // identity, hidden, secret, display-front (4501), unlabelled and bytes fields are not offered
    ["ve3114", ["config.deviceNo", "config.version", "config.variant", "config.password", "config.displayLo",
      "config.calibPoint0", "config.bias", "config.contrast", "config.decPoint", "config.reserved1"]],
    ["ra9202", ["config.deviceType", "config.enableSil", "config.enableRailError", "config.blank",
      "config.spareCh1", "config.spare", "config.lineFunction", "config.passwordTry"]],
    ["rozOviz", ["config.sincFilterAdc", "info.lastConfigDate", "identity.serialNumber", "process.inputValue"]],
  ] as const)("%s does not offer identity, hidden, secret or display-front fields", (device, keys) => {
    const v = view(device, undefined, "en", device === "ra9202" ? B2B : undefined);
    for (const key of keys) expect(v.byKey.has(key), key).toBe(false);
  });

  it.each([
    ["ve3114", undefined, ["channel", "input", "output"]],
    ["ra9202", B2B, ["alarm", "ch1", "ch2"]],
    ["rozOviz", undefined, ["input", "output", "alarm", "ident", "general"]],
  ] as const)("%s groups follow the description with general last", (device, variant, keys) => {
    expect(view(device, undefined, "en", variant).groups.map((g) => g.key)).toEqual(keys);
  });

  it("labels options and fields in the chosen language, in the file's order", () => {
    const de = field(view("ve3114", undefined, "de"), "config.vRange");
    expect(de.label).toBe("Spannungsbereich Eingang");
    expect(de.options.map((o) => o.value)).toEqual(["vr00_1", "vr02_1", "vr0_5", "vr1_5", "vr0_10", "vr2_10"]);
    expect(de.options[1].label).toBe("0,2 – 1 V");
    const en = field(view("ve3114"), "config.vRange");
    expect(en.options[1].label).toBe("0.2 – 1 V");
    expect(field(view("rozOviz", undefined, "de"), "info.unitAddress").label).toBe("Modbus-Adresse");
  });

  it("shows only fields of writable blocks that the document holds", () => {
    const doc = factoryDocument("rozOviz");
    delete doc.blocks.info;
    const v = view("rozOviz", doc);
    expect(v.fields.some((f) => f.block === "info")).toBe(false);
    expect(v.groups.map((g) => g.key)).toEqual(["input", "output", "alarm"]);
  });
});

describe("units", () => {
  it.each([
    ["ve3114", "config.aOutLo", {}, "°C"],
    ["ve3114", "config.aOutLo", { "config.tempUnit": "fahr" }, "°F"],
    ["ve3114", "config.calibRange0", {}, undefined],
    ["ve3114", "config.calibRange0", { "config.inputType": "curr" }, "mA"],
    ["ve3114", "config.calibRange0", { "config.inputType": "volt" }, "V"],
    ["ve3114", "config.linResLow", {}, "Ω"],
    ["rozOviz", "config.inputLow", {}, "mA"],
    ["rozOviz", "config.inputLow", { "config.engineeringUnit": "bar " }, "bar"],
    ["rozOviz", "config.inputLow", { "config.engineeringUnit": "  " }, undefined],
    ["rozOviz", "config.alarmTripDelay", {}, "s"],
  ] as const)("%s %s with %o reads %s", (device, key, changes, unit) => {
    const v = view(device);
    expect(shownUnit(v, edit(v, changes), field(v, key))).toBe(unit);
  });

  it("takes a unit from a text field of the document and a by-field unit from its raw value", () => {
    const doc = withFields(factoryDocument("rozOviz"), "config", { engineeringUnit: " V" });
    expect(field(view("rozOviz", doc), "config.inputHigh").unit).toBe("V");
    const fahr = withFields(factoryDocument("ve3114"), "config", { tempUnit: { raw: 1, value: "fahr" } });
    const v = view("ve3114", fahr);
    expect(field(v, "config.aOutHi").unit).toBe("°F");
    expect(shownUnit(v, edit(v, { "config.tempUnit": "cels" }), field(v, "config.aOutHi"))).toBe("°C");
  });
});

describe("visibility", () => {
  it.each([
    ["ve3114", "config.iRange", {}, false],
    ["ve3114", "config.iRange", { "config.inputType": "curr" }, true],
    ["ve3114", "config.vRange", { "config.inputType": "volt" }, true],
    ["ve3114", "config.ptType", {}, true],
    ["ve3114", "config.ptType", { "config.tempType": "ni" }, false],
    ["ve3114", "config.niType", { "config.tempType": "ni" }, true],
    ["ve3114", "config.calibRange0", { "config.inputType": "curr" }, false],
    ["ve3114", "config.calibRange0", { "config.inputType": "curr", "config.useCalib": true }, true],
    ["rozOviz", "config.threeWireSensing", {}, false],
    ["rozOviz", "config.threeWireSensing", { "config.sensorType": "rtd_pt100" }, true],
    ["rozOviz", "config.alarmWindow", { "config.alarmType": "window" }, true],
  ] as const)("%s %s with %o shown: %s", (device, key, changes, shown) => {
    const v = view(device);
    expect(isShown(v, edit(v, changes), field(v, key))).toBe(shown);
  });

  it.each([
    [B2B, true],
    [B1A, false],
  ])("ra9202 channel 2 follows the variant %s", (variant, shown) => {
    const v = view("ra9202", undefined, "en", variant);
    expect(isShown(v, {}, field(v, "config.tagCh2"))).toBe(shown);
    expect(v.groups.map((g) => g.key).includes("ch2")).toBe(true);
  });

  it("keeps the edit of a field hidden after it was made, counts it and writes it", () => {
    const v = view("ve3114");
    let edits = edit(v, { "config.inputType": "curr", "config.iRange": "cr0_20" });
    expect(isShown(v, edits, field(v, "config.iRange"))).toBe(true);
    edits = edit(v, { "config.inputType": "temp" }, edits);
    expect(isShown(v, edits, field(v, "config.iRange"))).toBe(false);
    expect(edits).toEqual({ "config.iRange": "cr0_20" });
    expect(changedFields(v, edits).map((f) => f.key)).toEqual(["config.iRange"]);
    expect(steps(v, edits)).toEqual([{ block: "config", sets: { iRange: "cr0_20" }, derived: [] }]);
  });
});

describe("edits", () => {
  it("drops an edit equal to the field's value", () => {
    const v = view("ve3114");
    let edits = edit(v, { "config.aOutHi": 120, "config.tagText": "A1" });
    expect(changedFields(v, edits)).toHaveLength(2);
    edits = edit(v, { "config.aOutHi": 150.0, "config.tagText": "TAGNO" }, edits);
    expect(edits).toEqual({});
  });

  it("keeps an emptied number as a change", () => {
    const v = view("ve3114");
    expect(edit(v, { "config.aOutLo": null })).toEqual({ "config.aOutLo": null });
  });
});

describe("write steps", () => {
  it("writes numbers in document units and every other value as text", () => {
    const v = view("ve3114");
    const edits = edit(v, {
      "config.aOutLo": 4.5,
      "config.aOutHi": -12.34,
      "config.tagText": "FT-101",
      "config.outputLimit": true,
      "config.outputType": "ao_volt",
    });
    expect(steps(v, edits)).toEqual([
      {
        block: "config",
        sets: { aOutLo: "45", aOutHi: "-123", tagText: "FT-101", outputLimit: "true", outputType: "ao_volt" },
        derived: [],
      },
    ]);
  });

  it("keeps scaled Modbus values in shown units and orders the steps by block", () => {
    const v = view("rozOviz");
    const edits = edit(v, { "info.deviceTag": "PT-7", "config.outputLow": 4.5, "config.threeWireSensing": false });
    expect(steps(v, edits)).toEqual([
      { block: "config", sets: { outputLow: "4.5", threeWireSensing: "false" }, derived: [] },
      { block: "info", sets: { deviceTag: "PT-7" }, derived: [] },
    ]);
  });

  it.each([
    ["en", "Temperature at output 0 %", "no value"],
    ["de", "Temperatur bei Ausgang 0 %", "kein Wert"],
  ] as const)("refuses an emptied number naming its label (%s)", (lang, label, missing) => {
    const v = view("ve3114", undefined, lang);
    const result = buildWriteSteps(v, edit(v, { "config.tagText": "X", "config.aOutLo": null }));
    expect(result).toEqual({
      ok: false,
      problem: { code: "valueMissing", detail: `${label}: ${missing}`, params: { field: label } },
    });
  });

  it("writes no step without changes", () => {
    expect(steps(view("ra9202", undefined, "en", B2B), {})).toEqual([]);
  });
});

describe("typed numbers outside their range", () => {
  it.each([
    // device, key, value, outside: the value, min … max in display units as the field shows them
    // (its decimals), and the unit; a Pt100 input's temperatures lie in the sensor's standard range
    ["ve3114", "config.linResHigh", 12000, ["12000", "1", "9999", "Ω"]],
    ["ve3114", "config.linResHigh", 0, ["0", "1", "9999", "Ω"]],
    ["ve3114", "config.linResHigh", 9999, null],
    ["ve3114", "config.linResHigh", 1, null],
    ["rozOviz", "config.outputLow", 3.4, ["3.4", "3.5", "20", "mA"]],
    ["rozOviz", "config.outputLow", 3.5, null],
    ["rozOviz", "config.outputHigh", 23.001, ["23.001", "4", "23", "mA"]],
    ["ve3114", "config.aOutLo", -99999, ["-99999.0", "-200.0", "850.0", "°C"]],
    ["ve3114", "config.aOutLo", -200, null],
  ] as const)("%s %s = %s", (device, key, value, outside) => {
    const v = view(device);
    const edits = edit(v, { [key]: value });
    const result = buildWriteSteps(v, edits);
    const f = field(v, key);
    if (outside === null) {
      expect(result.ok).toBe(true);
      expect(outOfRange(v, edits)).toEqual([]);
      return;
    }
    const [shown, min, max, unit] = outside;
    const detail = `${f.label}: ${shown} ${unit} outside ${min} … ${max} ${unit}`;
    const problem = { code: "outOfRange", detail, params: { field: f.label, value: shown, min, max, unit } };
    expect(result).toEqual({ ok: false, problem });
    expect(outOfRange(v, edits)).toEqual([{ field: f, problem }]);
  });

  it("leaves an emptied number to the missing-value check and a field's own value alone", () => {
    const v = view("ve3114");
    expect(outOfRange(v, edit(v, { "config.linResHigh": null }))).toEqual([]);
    const outside = withFields(factoryDocument("ve3114"), "config", { linResHigh: 20000 });
    expect(outOfRange(view("ve3114", outside), {})).toEqual([]);
  });
});

describe("ve3114 input range", () => {
  const current = (fields: Record<string, unknown>) =>
    withFields(factoryDocument("ve3114"), "config", {
      inputType: { raw: 3, value: "curr" },
      iRange: { raw: 0, value: "cr0_20" },
      ...(fields as object),
    });

  it("derives calibration and display values when only the current range changes", () => {
    const v = view("ve3114", current({}));
    expect(steps(v, edit(v, { "config.iRange": "cr4_20" }))).toEqual([
      {
        block: "config",
        sets: {
          iRange: "cr4_20",
          calibPoint0: "4000",
          calibPoint100: "20000",
          displayLo: "4000",
          displayHi: "20000",
          calibRange0: "4000",
          calibRange100: "20000",
        },
        derived: ["calibPoint0", "calibPoint100", "displayLo", "displayHi", "calibRange0", "calibRange100"],
      },
    ]);
  });

  it("refuses a reduced range outside the input range", () => {
    const doc = current({ iRange: { raw: 1, value: "cr4_20" }, useCalib: true, calibRange0: 4000, calibRange100: 20000 });
    const v = view("ve3114", doc);
    expect(buildWriteSteps(v, edit(v, { "config.calibRange0": 3 }))).toEqual({
      ok: false,
      problem: {
        code: "reducedRange",
        detail: "reduced range 3.000 … 20.000 mA must lie within 4.000 … 20.000 mA",
        params: { a: "3.000", b: "20.000", lo: "4.000", hi: "20.000", unit: "mA" },
      },
    });
  });

  it.each([
    ["start equal to end", { "config.calibRange0": 8, "config.calibRange100": 8 }],
    ["end beyond the range", { "config.calibRange100": 10.5 }],
  ])("refuses a voltage reduced range with %s", (_name, changes) => {
    const doc = current({ inputType: { raw: 4, value: "volt" }, useCalib: true, calibRange0: 2000, calibRange100: 8000 });
    const v = view("ve3114", doc);
    const result = buildWriteSteps(v, edit(v, changes));
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.problem.params).toMatchObject({ lo: "0.000", hi: "10.000", unit: "V" });
  });

  it("keeps a reduced range inside the input range and derives only the points", () => {
    const v = view("ve3114", current({ inputType: { raw: 4, value: "volt" } }));
    const result = steps(v, edit(v, { "config.useCalib": true, "config.calibRange0": 2, "config.calibRange100": 8 }));
    expect(result[0].sets).toMatchObject({ calibRange0: "2000", calibRange100: "8000", calibPoint0: "0", calibPoint100: "10000" });
    expect(result[0].derived).toEqual(["calibPoint0", "calibPoint100", "displayLo", "displayHi"]);
  });

  it("does not override a value the user set", () => {
    const v = view("ve3114", current({}));
    const result = steps(v, edit(v, { "config.iRange": "cr4_20", "config.calibRange0": 5 }));
    expect(result[0].sets.calibRange0).toBe("5000");
    expect(result[0].derived).not.toContain("calibRange0");
  });

  it.each([
    ["a temperature input", {}, { "config.useCalib": true }],
    ["no range edit", {}, { "config.tagText": "X" }],
  ])("derives nothing for %s", (_name, fields, changes) => {
    const v = view("ve3114", _name === "a temperature input" ? factoryDocument("ve3114") : current(fields));
    expect(steps(v, edit(v, changes))[0].derived).toEqual([]);
  });

  it("refuses a range the tool does not know", () => {
    const v = view("ve3114", current({ iRange: { raw: 7, value: null } }));
    expect(buildWriteSteps(v, edit(v, { "config.useCalib": true }))).toEqual({
      ok: false,
      problem: { code: "reducedRange", detail: "unknown input range" },
    });
  });
});

describe("configuration files", () => {
  it("applies steps to a copy in the form each value already has", () => {
    const doc = factoryDocument("ve3114");
    const v = view("ve3114", doc);
    const edits = edit(v, { "config.aOutLo": 4.5, "config.inputType": "curr", "config.outputLimit": true, "config.tagText": "AB" });
    const result = applySteps(v, steps(v, edits));
    if (!result.ok) throw new Error(result.problem.detail);
    const fields = result.value.blocks.config.fields!;
    expect(fields.aOutLo).toBe(45);
    expect(fields.inputType).toEqual({ raw: 3, value: "curr" });
    expect(fields.outputLimit).toBe(true);
    expect(fields.tagText).toBe("AB");
    expect(fields.calibPoint0).toBe(4000);
    expect(doc.blocks.config.fields!.aOutLo).toBe(0);
    expect(buildView(description("ve3114"), result.value, "en").byKey.get("config.aOutLo")?.value).toBe(4.5);
  });

  it("fails instead of saving a value name the field does not have", () => {
    const v = view("ve3114");
    const result = applySteps(v, [{ block: "config", sets: { inputType: "steam" }, derived: [] }]);
    expect(result.ok).toBe(false);
  });

  it.each([
    [{ device: "ve3114", variant: null, blocks: {} }, "de", "ve3114_geraet.json"],
    [{ device: "ve3114", variant: null, blocks: {} }, "en", "ve3114_device.json"],
    [{ device: "ra9202", variant: B2B, blocks: { factory: { fields: { mainSerNr: " 1234567 " } } } }, "en", "ra9202_1234567.json"],
    [{ device: "rozOviz", blocks: { identity: { fields: { serialNumber: "12/34" } } } }, "de", "rozOviz_12_34.json"],
  ] as const)("suggests the name of a read document (%#, %s)", (doc, lang, name) => {
    expect(deviceFileName(doc as ConfigDocument, deviceFacts(doc as ConfigDocument), lang)).toBe(name);
  });

  it.each([
    [{ device: "ra9202", variant: B2B, blocks: {} }, "de", `ra9202_${B2B}_konfiguration.json`],
    [{ device: "ra9202", variant: B2B, blocks: {} }, "en", `ra9202_${B2B}_configuration.json`],
    [{ device: "ve3114", variant: null, blocks: {} }, "de", "ve3114_konfiguration.json"],
    [{ device: "rozOviz", name: "ROVORU-ZO-ZI-ZU-RE", blocks: {} }, "en", "rozOviz_configuration.json"],
  ] as const)("suggests the name of a configuration without a device (%#, %s)", (doc, lang, name) => {
    expect(configFileName(doc as ConfigDocument, lang)).toBe(name);
  });

  it("writes the document indented by two spaces", () => {
    const text = documentText({ device: "ve3114", blocks: { config: { fields: { a: 1 } } } });
    expect(text).toBe('{\n  "device": "ve3114",\n  "blocks": {\n    "config": {\n      "fields": {\n        "a": 1\n      }\n    }\n  }\n}\n');
  });
});

describe("loading a file", () => {
  const roundTrip = (doc: ConfigDocument): unknown => JSON.parse(documentText(doc));

  it.each(["ve3114", "rozOviz"])("takes nothing from an unchanged %s file", (device) => {
    const doc = factoryDocument(device);
    const load = loadFile(view(device, doc), roundTrip(doc));
    expect(load).toEqual({ kind: "loaded", edits: {}, count: 0, skipped: [] });
  });

  it("takes changed values as edits in display units and lists read-only ones as not taken", () => {
    const doc = factoryDocument("rozOviz");
    const file = withFields(withFields(doc, "info", { unitAddress: 7, deviceTag: "TT-1" }), "config", {
      outputLow: 5,
      alarmType: { raw: 1, value: "window" },
    });
    const load = loadFile(view("rozOviz", doc), roundTrip(file));
    expect(load).toEqual({
      kind: "loaded",
      edits: { "config.outputLow": 5, "config.alarmType": "window", "info.deviceTag": "TT-1" },
      count: 3,
      skipped: ["info.unitAddress"],
    });
    if (load.kind !== "loaded") return;
    // The notice names the fields in the language chosen when it is shown.
    const notice = noticeOfLoad(load);
    expect(noticeText(notice, (key) => key, view("rozOviz", doc))).toBe("fileLoaded: 3 · fileSkipped: Unit address");
    expect(noticeText(notice, (key) => key, view("rozOviz", doc, "de"))).toBe("fileLoaded: 3 · fileSkipped: Modbus-Adresse");
  });

  it("converts PR numbers by their divisor", () => {
    const doc = factoryDocument("ve3114");
    const load = loadFile(view("ve3114", doc), roundTrip(withFields(doc, "config", { aOutLo: 45 })));
    expect(load).toMatchObject({ edits: { "config.aOutLo": 4.5 }, count: 1 });
  });

  it("changes nothing for a file of another device type", () => {
    const load = loadFile(view("ve3114"), roundTrip(factoryDocument("rozOviz")));
    expect(load).toEqual({ kind: "other" });
    const notice = noticeOfLoad({ kind: "other" });
    expect(noticeText(notice, (key) => `<${key}>`, view("ve3114"))).toBe("<fileOther>");
    expect(noticeTone(notice)).toBe("warning");
    expect(noticeTone({ key: "fileSaved" })).toBe("ok");
  });
  it("refuses a file of another variant with the variant it names, like one of another device type", () => {
    const notice = noticeOfLoad({ kind: "otherVariant", variant: B1A });
    expect(notice).toEqual({ key: "fileOtherVariant", variant: B1A });
    expect(noticeText(notice, (key, params) => `<${key} ${params?.variant}>`, view("ra9202", undefined, "en", B2B))).toBe(
      `<fileOtherVariant ${B1A}>`,
    );
    expect(noticeTone(notice)).toBe("warning");
  });
});

describe("numbers typed in the page's language", () => {
  // aOutHi: tenths of a degree (divisor 10), factory 150.0 °C.
  it.each([
    ["de", "150,5", { value: 150.5 }, "1505"],
    ["de", "150.5", { value: 150.5 }, "1505"],
    ["de", " -12,3 ", { value: -12.3 }, "-123"],
    ["en", "150.5", { value: 150.5 }, "1505"],
    ["en", "150,5", { fault: "notNumber" }, null],
    ["de", "1.505,5", { fault: "notNumber" }, null],
    ["de", "150,5 °C", { fault: "notNumber" }, null],
    ["de", "150,55", { fault: "tooPrecise", decimals: 1 }, null],
  ] as const)("%s %j", (lang, typed, meant, raw) => {
    const v = view("ve3114", undefined, lang);
    const aOutHi = field(v, "config.aOutHi");
    const read = readEntry(lang, typed, aOutHi.divisor);
    if ("value" in meant) {
      expect(read).toEqual({ kind: "value", value: meant.value });
      // The number goes to the device in its document units, as typed.
      expect(steps(v, edit(v, { "config.aOutHi": meant.value }))[0].sets).toEqual({ aOutHi: raw });
      return;
    }
    expect(read).toEqual({ kind: "entry", entry: { text: typed, ...meant } });
    if (read.kind !== "entry") return;
    // Kept as typed and marked with the reason, the field named by its label.
    const entries = withEntry({}, aOutHi.key, read.entry);
    const [problem] = entryProblems(v, entries);
    expect(problem.field.key).toBe("config.aOutHi");
    expect(problem.problem.code).toBe(meant.fault);
    expect(problem.problem.params?.field).toBe(lang === "de" ? "Temperatur bei Ausgang 100 %" : "Temperature at output 100 %");
    expect(withEntry(entries, aOutHi.key, null)).toEqual({});
  });

  it("reads an emptied field as no value", () => {
    expect(readEntry("de", "  ", 10)).toEqual({ kind: "value", value: null });
  });

  it("shows numbers with the language's separator and the field's decimals", () => {
    const de = view("ve3114", undefined, "de");
    const aOutHi = field(de, "config.aOutHi");
    expect(displayNumber("de", aOutHi.value as number, aOutHi.divisor)).toBe("150,0");
    expect(displayNumber("en", 150.5, 10)).toBe("150.5");
    expect(displayNumber("de", 4.5, 1000)).toBe("4,500");
  });

  it("marks a text longer than its field with the limit instead of cutting it", () => {
    const v = view("ve3114", undefined, "de");
    const edits = edit(v, { "config.tagText": "TT-4711" });
    const [outside] = outOfRange(v, edits);
    expect(outside.field.key).toBe("config.tagText");
    expect(outside.problem).toMatchObject({ code: "textTooLong", params: { max: 6, length: 7 } });
  });
});

describe("device facts", () => {
  const doc = (blocks: Record<string, Record<string, unknown>>, extra: object = {}): ConfigDocument => ({
    device: "ra9202",
    ...extra,
    blocks: Object.fromEntries(Object.entries(blocks).map(([id, fields]) => [id, { fields: fields as never }])),
  });

  it.each([
    ["no SIL field", doc({ config: { tagCh1: "A" } }), { serial: undefined, tags: ["A"], sil: "none" }],
    ["SIL open", doc({ config: { enableSil: false } }), { tags: [], sil: "open" }],
    ["SIL enabled", doc({ config: { enableSil: true } }), { sil: "locked" }],
    ["status LOCK", doc({ config: { enableSil: false }, dispData: { confStatus: "LOCK" } }), { sil: "locked" }],
    [
      "serial trimmed, tags distinct, recovery ignored",
      doc({
        factory: { mainSerNr: "  0815  " },
        recovery: { tagCh1: "OLD", enableSil: true },
        config: { tagCh1: " FT-1 ", tagCh2: "FT-1", enableSil: false },
      }),
      { serial: "0815", tags: ["FT-1"], sil: "open" },
    ],
    ["deviceTag", doc({ info: { deviceTag: "TT", userReference: "x" }, identity: { serialNumber: "42" } }), { serial: "42", tags: ["TT"] }],
    ["blank serial", doc({ factory: { SerNr: "   " } }), { serial: undefined }],
  ])("%s", (_name, d, facts) => {
    expect(deviceFacts(d)).toMatchObject(facts);
  });

  it.each([
    ["ra9202", { variant: B2B, name: "N" }, null, B2B],
    ["rozOviz", { name: "NAME" }, null, "NAME"],
    ["ve3114", {}, { product: "VIDERU-DA-RA" }, "VIDERU-DA-RA"],
    ["ra9202", { variant: null }, description("ra9202"), "DUDODI"],
    ["rozOviz", {}, description("rozOviz"), "ROVORU-ZO-ZI-ZU-RE"],
    ["other", {}, null, "other"],
  ])("title of %s %o", (device, d, desc, title) => {
    expect(deviceTitle(device, d, desc)).toBe(title);
  });
});
