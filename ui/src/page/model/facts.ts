// What the page header says about the device: serial number, tags and SIL
// state as the engine reads them from the document.

import { deviceFacts as engineFacts, type DeviceFacts } from "../../engine";
import type { ConfigDocument } from "./types";

export type { DeviceFacts } from "../../engine";

/** What the page header shows of the device: serial number, tags and SIL state, by the engine's rule. */
export function deviceFacts(doc: ConfigDocument): DeviceFacts {
  return { serial: undefined, ...engineFacts(doc) };
}
