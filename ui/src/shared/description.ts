// The one model of a device description and a configuration document in the
// page: their shapes, and the rules every screen reads them by (which blocks
// and fields there are, a field's label, divisor, unit and value labels).
// The device page takes its parameters from the engine, which applies the
// same divisor and unit rules; screens that show fields the engine does not
// offer for editing (live values, the review's hidden fields) read them here.
// Both documents are outside input (a file may have been loaded), so every
// key is checked for its type here rather than trusted.

import type { Lang } from "../texts";

export interface Label {
  de: string;
  en: string;
}

/** A field object of a description, with the keys the screens read. */
export interface FieldDesc {
  id: string;
  label?: Label;
  type?: string;
  values?: Record<string, string>;
  valueLabels?: Record<string, Label>;
  unit?: unknown;
  divisor?: unknown;
  hidden?: boolean;
  secret?: boolean;
  [key: string]: unknown;
}

export interface BlockDesc {
  id: string;
  fields?: FieldDesc[];
  layout?: string;
  write?: unknown;
  writable?: boolean;
  [key: string]: unknown;
}

/** A parsed device description, as `deviceDescription` gives it; everything but its id is checked where read. */
export interface Description {
  id: string;
  product?: string;
  name?: string;
  [key: string]: unknown;
}

/** An enumeration value as documents carry it; an undecodable value has only `invalid`. */
export interface EnumValue {
  value?: string | null;
  raw?: number;
  invalid?: string;
}

/** A document value: number, text, boolean, or an enum object with `value` and `raw`. */
export type DocValue = number | string | boolean | EnumValue | null;

export interface DocBlock {
  fields?: Record<string, DocValue>;
  [key: string]: unknown;
}

/** A configuration document: a read result, a factory configuration or a file. */
export interface ConfigDocument {
  device: string;
  variant?: string | null;
  name?: string | null;
  blocks: Record<string, DocBlock>;
  [key: string]: unknown;
}

/** A description from the engine's text or from an already parsed object. */
export function parseDescription(source: string | Description): Description {
  const value: unknown = typeof source === "string" ? JSON.parse(source) : source;
  if (!isObject(value)) throw new Error("device description is not a JSON object");
  if (typeof value.id !== "string") throw new Error("device description lacks its id");
  return value as Description;
}

/**
 * The title of a device: the variant, else the document's name, else the
 * name the device type is sold under as its description gives it (`product`
 * of a PR description, `name` of a Modbus one), else its id.
 */
export function deviceTitle(
  device: string,
  doc: { variant?: string | null; name?: string | null },
  description: { product?: unknown; name?: unknown } | null,
): string {
  if (doc.variant) return doc.variant;
  if (doc.name) return doc.name;
  for (const sold of [description?.product, description?.name]) {
    if (typeof sold === "string" && sold !== "") return sold;
  }
  return device;
}

/**
 * Whether writing makes the device take its settings over in a configuration
 * mode and restart: the write then takes seconds, and the dialog says why.
 */
export function usesConfigMode(desc: Description): boolean {
  return isObject(desc.write) && desc.write.configMode === true;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function isLabel(v: unknown): v is Label {
  return isObject(v) && typeof v.de === "string" && typeof v.en === "string";
}

/** The description's blocks, in file order. */
export function blocksOf(desc: Description): BlockDesc[] {
  if (!Array.isArray(desc.blocks)) return [];
  return desc.blocks.filter((b): b is BlockDesc => isObject(b) && typeof b.id === "string");
}

/** A block's fields: its own, else those of its layout, else none. */
export function fieldsOf(desc: Description, block: BlockDesc): FieldDesc[] {
  let list: unknown = block.fields;
  if (!Array.isArray(list) && typeof block.layout === "string" && isObject(desc.layouts)) {
    list = desc.layouts[block.layout];
  }
  if (!Array.isArray(list)) return [];
  return list.filter((f): f is FieldDesc => isObject(f) && typeof f.id === "string");
}

export function findBlock(desc: Description, blockId: string): BlockDesc | undefined {
  return blocksOf(desc).find((b) => b.id === blockId);
}

export function findField(desc: Description, blockId: string, fieldId: string): FieldDesc | undefined {
  const block = findBlock(desc, blockId);
  return block ? fieldsOf(desc, block).find((f) => f.id === fieldId) : undefined;
}

export function isWritable(block: BlockDesc): boolean {
  return block.write !== undefined || block.writable === true;
}

/** The identification block's id, if the description names one. */
export function identificationBlock(desc: Description): string | undefined {
  const ident = desc.identification;
  return isObject(ident) && typeof ident.block === "string" ? ident.block : undefined;
}

/** The label of a field, if it has a well-formed one. */
export function labelOf(field: FieldDesc): Label | undefined {
  return isLabel(field.label) ? field.label : undefined;
}

/** Fields the page never offers: unlabelled, hidden, secret, display-front settings, raw bytes. */
export function isHiddenField(field: FieldDesc): boolean {
  const label = labelOf(field);
  if (!label) return true;
  if (field.hidden === true || field.secret === true) return true;
  if (label.de.includes("(4501)")) return true;
  return field.type === "bytes" || field.type === "raw";
}

/** The fields object of one block of a document. */
export function docFields(doc: ConfigDocument, blockId: string): Record<string, DocValue> | undefined {
  const block = isObject(doc.blocks) ? doc.blocks[blockId] : undefined;
  return isObject(block) && isObject(block.fields) ? block.fields : undefined;
}

/** Whether the document has a value for the field (a key present in the block's fields). */
export function hasDocValue(doc: ConfigDocument, blockId: string, fieldId: string): boolean {
  const fields = docFields(doc, blockId);
  return fields !== undefined && Object.hasOwn(fields, fieldId);
}

export function docValue(doc: ConfigDocument, blockId: string, fieldId: string): DocValue | undefined {
  const fields = docFields(doc, blockId);
  return fields && Object.hasOwn(fields, fieldId) ? fields[fieldId] : undefined;
}

/** The plain value: the value name of an enum object, anything else as it is. */
export function plainValue(v: unknown): unknown {
  return isObject(v) && "value" in v ? v.value : v;
}

/** The raw number of an enum object value, else undefined. */
export function rawNumber(v: unknown): number | undefined {
  if (isObject(v) && typeof v.raw === "number") return v.raw;
  return undefined;
}

/** The raw number of an enumeration value whose raw number has no name: such a value is known by that number. */
export function unnamedRaw(v: unknown): number | undefined {
  const raw = rawNumber(v);
  return raw !== undefined && plainValue(v) === null ? raw : undefined;
}

/** Looks a raw number up in a map keyed by hexadecimal texts, comparing by value. */
export function byHexKey<T>(map: Record<string, T>, raw: number | undefined): T | undefined {
  if (raw === undefined) return undefined;
  for (const [key, value] of Object.entries(map)) {
    if (/^0x[0-9a-f]+$/i.test(key) && parseInt(key.slice(2), 16) === raw) return value;
  }
  return undefined;
}

/** The raw number a value name has in a field's `values`, else undefined. */
export function rawOfName(field: FieldDesc | undefined, name: unknown): number | undefined {
  if (!field || !isObject(field.values) || typeof name !== "string") return undefined;
  for (const [key, value] of Object.entries(field.values)) {
    if (value === name && /^0x[0-9a-f]+$/i.test(key)) return parseInt(key.slice(2), 16);
  }
  return undefined;
}

/**
 * The field's divisor: a number, or a rule looked up by the raw number of a
 * field of the same block in the document, its default where the raw number
 * is not listed. The engine's rule: what is found is used when it is above
 * 0, and 1 stands in for everything else (a listed 0 does not fall back to
 * the default).
 */
export function divisorOf(field: FieldDesc, doc: ConfigDocument, blockId: string): number {
  const d = field.divisor;
  let found: unknown;
  if (typeof d === "number") found = d;
  else if (isObject(d) && typeof d.byField === "string") {
    const raw = rawNumber(docValue(doc, blockId, d.byField));
    const listed = isObject(d.values) ? byHexKey(d.values, raw) : undefined;
    found = listed !== undefined ? listed : d.default;
  }
  return typeof found === "number" && found > 0 ? found : 1;
}

/**
 * Where a unit rule takes the referenced field's value from. `current` gives
 * the value of a field of the same block (an edit, else the document); a rule
 * that names another block reads the document.
 */
export type CurrentValue = (blockId: string, fieldId: string) => unknown;

/** The unit of a field, by the unit rules of the description; none as "". */
export function unitOf(
  desc: Description,
  field: FieldDesc,
  doc: ConfigDocument,
  blockId: string,
  current: CurrentValue = (b, f) => docValue(doc, b, f),
): string {
  const u = field.unit;
  if (typeof u === "string") return u;
  if (!isObject(u)) return "";
  if (typeof u.fromField === "string") {
    const block = typeof u.block === "string" ? u.block : blockId;
    const v = plainValue(current(block, u.fromField));
    return typeof v === "string" ? v.trim() : "";
  }
  if (typeof u.byField === "string") {
    const v = current(blockId, u.byField);
    let raw = rawNumber(v);
    if (raw === undefined) raw = rawOfName(findField(desc, blockId, u.byField), plainValue(v));
    const listed = isObject(u.values) ? byHexKey(u.values, raw) : undefined;
    if (typeof listed === "string") return listed;
    return typeof u.default === "string" ? u.default : "";
  }
  return "";
}

/** The label of a value name: its `valueLabels` entry, else undefined. */
export function valueLabel(field: FieldDesc, name: string, lang: Lang): string | undefined {
  const labels = field.valueLabels;
  if (!isObject(labels) || !Object.hasOwn(labels, name)) return undefined;
  const label = labels[name];
  return isLabel(label) ? label[lang] : undefined;
}

/** A number in plain form with a point as decimal separator, free of binary fraction noise. */
export function plainNumber(n: number): string {
  if (!Number.isFinite(n)) return String(n);
  return String(Number(n.toPrecision(12)));
}
