// The built-in descriptions as the engine hands them over, and configuration
// documents made from their defaults the way factory settings are made: every
// writable block whose fields all have a default, each value in its JSON form.

import ra9202 from "../../../../engine/devices/ra9202.json?raw";
import rozoviz from "../../../../engine/devices/rozoviz.json?raw";
import ve3114 from "../../../../engine/devices/ve3114.json?raw";
import { blockFields, hexNumber, isWritable, parseDescription, rawOfName } from "../model/description";
import type { ConfigDocument, DescField, Description, DocValue } from "../model/types";

const TEXTS: Readonly<Record<string, string>> = { ve3114, ra9202, rozOviz: rozoviz };

/** The description text of a built-in device, as `deviceDescription` returns it. */
export function descriptionText(device: string): string {
  const text = TEXTS[device];
  if (text === undefined) throw new Error(`no built-in description of ${device}`);
  return text;
}

export function description(device: string): Description {
  return parseDescription(descriptionText(device));
}

type RawField = DescField & { default?: string | number | boolean; mask?: string };

function singleBit(mask: string | undefined): boolean {
  const m = mask ? hexNumber(mask) : null;
  return m !== null && m !== 0 && (m & (m - 1)) === 0;
}

function defaultValue(field: RawField): DocValue {
  const d = field.default!;
  if (field.secret) return "***";
  if (field.values) return { raw: rawOfName(field, String(d)) ?? -1, value: String(d) };
  if (field.type === "bool") return d === true || d === "true" || d === "1";
  if (field.type === "bits") {
    if (singleBit(field.mask)) return d === true || d === "true" || d === "1" || d === 1;
    return Number(d);
  }
  if (field.type === "ascii" || field.type === "bytes" || field.type === "raw") return String(d);
  return Number(d);
}

/** A factory-like document; `variant` is a variant's name for devices that have them. */
export function factoryDocument(device: string, variant?: string): ConfigDocument {
  const desc = description(device) as Description & {
    protocol: string;
    name?: string;
    deviceNo?: string;
    variants?: Array<{ name: string; value: string }>;
  };
  const blocks: ConfigDocument["blocks"] = {};
  for (const block of desc.blocks) {
    if (!isWritable(block)) continue;
    const fields = blockFields(desc, block) as RawField[];
    if (!fields.every((f) => f.default !== undefined)) continue;
    const values: Record<string, DocValue> = {};
    for (const f of fields) values[f.id] = defaultValue(f);
    const chosen = desc.variants?.find((v) => v.name === variant);
    const variantField = desc.identification?.variantField;
    if (chosen && variantField && fields.some((f) => f.id === variantField && f.values)) {
      const f = fields.find((x) => x.id === variantField)!;
      const raw = hexNumber(chosen.value)!;
      values[variantField] = { raw, value: f.values![Object.keys(f.values!).find((k) => hexNumber(k) === raw)!] };
    }
    blocks[block.id] = { fields: values };
  }
  if (desc.protocol === "modbus") return { device, name: desc.name, blocks };
  return { device, deviceNo: desc.deviceNo, variant: variant ?? null, blocks };
}

/** A copy of `doc` with some fields of one block replaced. */
export function withFields(doc: ConfigDocument, block: string, fields: Record<string, DocValue>): ConfigDocument {
  const copy = structuredClone(doc);
  copy.blocks[block] = { ...copy.blocks[block], fields: { ...copy.blocks[block]?.fields, ...fields } };
  return copy;
}
