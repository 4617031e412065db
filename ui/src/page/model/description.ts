// Reading a description: which blocks the page may write and which fields each holds.

import type { DescBlock, DescField, Description } from "./types";

/** A description from the engine's text or from an already parsed object. */
export function parseDescription(source: string | Description): Description {
  const value: unknown = typeof source === "string" ? JSON.parse(source) : source;
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw new Error("device description is not a JSON object");
  }
  const desc = value as Description;
  if (typeof desc.id !== "string" || !Array.isArray(desc.blocks)) {
    throw new Error("device description lacks its id or blocks");
  }
  return desc;
}

export function isWritable(block: DescBlock): boolean {
  return block.write !== undefined || block.writable === true;
}

/** The block's own fields, else those of its layout, else none. */
export function blockFields(desc: Description, block: DescBlock): ReadonlyArray<DescField> {
  if (Array.isArray(block.fields)) return block.fields;
  if (block.layout !== undefined) return desc.layouts?.[block.layout] ?? [];
  return [];
}

export function findField(desc: Description, blockId: string, fieldId: string): DescField | undefined {
  const block = desc.blocks.find((b) => b.id === blockId);
  return block ? blockFields(desc, block).find((f) => f.id === fieldId) : undefined;
}

/** "0x1F" (either case) as a number; null for anything else. */
export function hexNumber(text: string): number | null {
  return /^0x[0-9A-Fa-f]+$/.test(text) ? parseInt(text.slice(2), 16) : null;
}

/** The entry of a map keyed by hex texts whose key denotes `raw`. */
export function byRaw<T>(map: Readonly<Record<string, T>>, raw: number): T | undefined {
  for (const [key, value] of Object.entries(map)) {
    if (hexNumber(key) === raw) return value;
  }
  return undefined;
}

/** The raw number of an enumeration value name, from the field's `values`. */
export function rawOfName(field: DescField, name: string): number | undefined {
  for (const [key, value] of Object.entries(field.values ?? {})) {
    if (value === name) return hexNumber(key) ?? undefined;
  }
  return undefined;
}
