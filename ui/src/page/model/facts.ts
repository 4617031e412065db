// What the page header says about the device: serial number, tags and SIL
// state as the engine reads them from the document, and the title.

import { deviceFacts as engineFacts, type DeviceFacts } from "../../engine";
import type { ConfigDocument, Description } from "./types";

export type { DeviceFacts } from "../../engine";

/** What the page header shows of the device: serial number, tags and SIL state, by the engine's rule. */
export function deviceFacts(doc: ConfigDocument): DeviceFacts {
  return { serial: undefined, ...engineFacts(doc) };
}

const FIXED_TITLES: Readonly<Record<string, string>> = {
  ra9202: "DUDODI",
  rozOviz: "ROVORU-ZO-ZI-ZU-RE",
};

/** The device's title: variant, else name, else the description's product, else the fixed name, else the id. */
export function deviceTitle(
  device: string,
  doc: { variant?: string | null; name?: string | null },
  description?: Pick<Description, "product"> | null,
): string {
  if (doc.variant) return doc.variant;
  if (doc.name) return doc.name;
  if (description && typeof description.product === "string" && description.product) return description.product;
  return Object.hasOwn(FIXED_TITLES, device) ? FIXED_TITLES[device] : device;
}
