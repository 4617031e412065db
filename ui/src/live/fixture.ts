// A small description and document in the built-in devices' shapes, for tests.

import type { Description, ConfigDocument } from "../shared";

const label = (de: string, en: string) => ({ de, en });

export const description: Description = {
  id: "ve3114",
  identification: { block: "config", deviceNoField: "deviceNo" },
  layouts: {
    config: [
      { id: "deviceNo", type: "u16le", label: label("Gerätenummer", "Device number") },
      { id: "inputType", type: "enum", values: { "0x00": "temp", "0x03": "curr" }, label: label("Eingangsart", "Input type") },
      { id: "aOutLo", type: "i16le", divisor: 10, unit: "°C", label: label("Ausgang Anfang", "Output low") },
    ],
    factory: [{ id: "factoryTemp", type: "i16le", label: label("Werkswert", "Factory value") }],
    dispData: [
      { id: "percentPv", type: "i16le", divisor: 100, unit: "%", label: label("Prozentwert", "Percent value") },
      { id: "outputUnderrange", type: "bits", label: label("Ausgang unter Bereich", "Output underrange") },
      { id: "inputOverRange", type: "bits", label: label("Eingang über Bereich", "Input overrange") },
      { id: "outputCh1", type: "bits", label: label("Ausgang Kanal 1 aktiv", "Output channel 1 energized") },
      { id: "programmingMode", type: "bits", label: label("Programmiermodus", "Programming mode") },
      { id: "primaryValue", type: "f32le", unit: { fromField: "tempText", block: "config" }, label: label("Messwert", "Primary value") },
      { id: "unitName", type: "enum", values: { "0x00": "cels", "0x01": "fahr" }, valueLabels: { cels: label("Grad Celsius", "degrees Celsius") }, label: label("Einheit", "Unit") },
      { id: "dispUnit", type: "u8", label: label("Einheit (4501)", "Unit (4501)") },
      { id: "scanCounter", type: "u8" },
      { id: "rawBytes", type: "bytes", label: label("Rohdaten", "Raw data") },
    ],
  },
  blocks: [
    { id: "config", layout: "config", write: { address: "0x0", length: 128, chunk: 64 } },
    { id: "factory", layout: "factory" },
    { id: "dispData", layout: "dispData" },
  ],
};

export function document(percent = 5000, primary = 21.5): ConfigDocument {
  return {
    device: "ve3114",
    blocks: {
      config: { fields: { deviceNo: "0x3114", inputType: { value: "temp", raw: 0 }, aOutLo: 0, tempText: " °C " } },
      factory: { fields: { factoryTemp: 3 } },
      dispData: { fields: reading(percent, primary).fields },
    },
  };
}

export function reading(percent: number, primary: number, flags: Partial<Record<string, boolean>> = {}) {
  return {
    fields: {
      percentPv: percent,
      outputUnderrange: false,
      inputOverRange: false,
      outputCh1: true,
      programmingMode: false,
      primaryValue: primary,
      unitName: { value: "cels", raw: 0 },
      dispUnit: 1,
      scanCounter: 7,
      rawBytes: "00 01",
      ...flags,
    },
  };
}

/** A live read's `ok` value holding the dispData block. */
export function liveOk(percent: number, primary: number, flags: Partial<Record<string, boolean>> = {}) {
  return { ok: { device: "ve3114", blocks: { dispData: reading(percent, primary, flags) } } };
}
