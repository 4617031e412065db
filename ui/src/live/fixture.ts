// A ve3114 document and live readings in the device's shapes, for tests; what
// the live view makes of them is the engine's rule, so tests that show it run
// the real engine module.

import type { ConfigDocument } from "../shared";

export function document(percent = 5000, primary = 21.5): ConfigDocument {
  return {
    device: "ve3114",
    blocks: {
      config: { fields: { deviceNo: "0x3114", inputType: { value: "curr", raw: 3 }, outputType: { value: "ao_curr", raw: 0 } } },
      dispData: { fields: reading(percent, primary).fields },
    },
  };
}

export function reading(percent: number, primary: number, flags: Partial<Record<string, boolean>> = {}) {
  return {
    fields: {
      percentPv: percent,
      outputUnderrange: false,
      inputOverrange: false,
      programmingMode: false,
      primaryValue: primary,
      scanCounter: 7,
      ...flags,
    },
  };
}

/** A live read's `ok` value holding the dispData block. */
export function liveOk(percent: number, primary: number, flags: Partial<Record<string, boolean>> = {}) {
  return { ok: { device: "ve3114", blocks: { dispData: reading(percent, primary, flags) } } };
}
