// What the page header says about the device: serial number, tags, SIL state
// and title, read from the document. Recovery copies are left out because
// they hold the previous configuration, not the device's present one.

import type { ConfigDocument, Description, DocValue } from "./types";

export type SilState = "none" | "open" | "locked";

export interface DeviceFacts {
  serial?: string;
  tags: string[];
  sil: SilState;
}

const SERIAL_IDS = new Set(["mainsernr", "serialnumber", "sernr"]);

const FIXED_TITLES: Readonly<Record<string, string>> = {
  ra9202: "DUDODI",
  rozOviz: "ROVORU-ZO-ZI-ZU-RE",
};

function currentFields(doc: ConfigDocument): Array<[string, DocValue]> {
  const out: Array<[string, DocValue]> = [];
  for (const [blockId, block] of Object.entries(doc.blocks ?? {})) {
    if (blockId.includes("recovery")) continue;
    for (const entry of Object.entries(block?.fields ?? {})) out.push(entry);
  }
  return out;
}

export function deviceFacts(doc: ConfigDocument): DeviceFacts {
  const fields = currentFields(doc);
  const serialEntry = fields.find(([id]) => SERIAL_IDS.has(id.toLowerCase()));
  const serialText = typeof serialEntry?.[1] === "string" ? serialEntry[1].trim() : "";
  const tags: string[] = [];
  for (const [id, value] of fields) {
    const lower = id.toLowerCase();
    if (!lower.startsWith("tag") && !lower.startsWith("devicetag")) continue;
    if (typeof value !== "string") continue;
    const tag = value.trim();
    if (tag !== "" && !tags.includes(tag)) tags.push(tag);
  }
  const sil = fields.find(([id]) => id === "enableSil");
  let state: SilState = "none";
  if (sil) {
    const conf = fields.find(([id]) => id === "confStatus")?.[1];
    const locked = sil[1] === true || (typeof conf === "string" && conf.trim() === "LOCK");
    state = locked ? "locked" : "open";
  }
  return { serial: serialText === "" ? undefined : serialText, tags, sil: state };
}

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
