// The shapes of a device description and a configuration document in the
// page, and the few plain readings of them the screens share (a device's
// title, a document's value). Every device rule (which blocks are live,
// which fields are shown, divisors, units, labels of values) is the engine's:
// the page asks it (engine/rules.ts). Both documents are outside input (a
// file may have been loaded), so every key is checked for its type here
// rather than trusted.

export interface Label {
  de: string;
  en: string;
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

/** The fields object of one block of a document. */
function docFields(doc: ConfigDocument, blockId: string): Record<string, DocValue> | undefined {
  const block = isObject(doc.blocks) ? doc.blocks[blockId] : undefined;
  return isObject(block) && isObject(block.fields) ? block.fields : undefined;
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
function rawNumber(v: unknown): number | undefined {
  if (isObject(v) && typeof v.raw === "number") return v.raw;
  return undefined;
}

/** The raw number of an enumeration value whose raw number has no name: such a value is known by that number. */
export function unnamedRaw(v: unknown): number | undefined {
  const raw = rawNumber(v);
  return raw !== undefined && plainValue(v) === null ? raw : undefined;
}

/** A number in plain form with a point as decimal separator, free of binary fraction noise. */
export function plainNumber(n: number): string {
  if (!Number.isFinite(n)) return String(n);
  return String(Number(n.toPrecision(12)));
}
