// The page's view of one configuration: the editable parameters of every
// writable block, grouped as the description says, with kinds, options,
// divisors, limits and units. The view depends on the document and the
// language only; edits are laid over it by the functions below, so that
// visibility, units and the change count follow every edit at once.

import { blockFields, byRaw, hexNumber, isWritable } from "./description";
import type {
  ByFieldRule,
  Condition,
  ConfigDocument,
  DescField,
  Description,
  DocValue,
  EditValue,
  Edits,
  Label,
  Lang,
} from "./types";

export type FieldKind = "enum" | "bool" | "text" | "number";

export interface FieldOption {
  value: string;
  label: string;
}

/** The unit of a field that follows an enumeration of its block: value name to unit. */
export interface UnitBy {
  field: string;
  units: Readonly<Record<string, string>>;
  default?: string;
}

export interface ParamField {
  /** block id and field id joined by a dot */
  key: string;
  block: string;
  id: string;
  label: string;
  kind: FieldKind;
  options: FieldOption[];
  maxLength?: number;
  divisor: number;
  min?: number;
  max?: number;
  unit?: string;
  unitBy?: UnitBy;
  /** the text field whose current text is the unit, so an edited unit shows before it is written */
  unitFrom?: { block: string; field: string };
  readOnly: boolean;
  safety: boolean;
  visibleIf: ReadonlyArray<Condition>;
  /** the document's value in display units; null when it has none the page can show */
  value: EditValue;
}

export interface ParamGroup {
  key: string;
  title: Label;
  fields: ParamField[];
}

export interface PageView {
  description: Description;
  document: ConfigDocument;
  lang: Lang;
  /** groups in page order, empty ones left out */
  groups: ParamGroup[];
  /** every parameter field, in group order */
  fields: ParamField[];
  byKey: ReadonlyMap<string, ParamField>;
}

export const GENERAL_GROUP: Label = { de: "Allgemein", en: "General" };

const IDENTITY_IDS = new Set(["deviceNo", "version", "variant", "enableSil"]);

/** Rounds away the binary noise of a division, so 45 / 10 reads 4.5 and not 4.499999999. */
export function tidy(n: number): number {
  return Number.isFinite(n) ? Number(n.toPrecision(15)) : n;
}

export function fieldKey(block: string, id: string): string {
  return `${block}.${id}`;
}

function docValue(doc: ConfigDocument, block: string, id: string): DocValue | undefined {
  return doc.blocks?.[block]?.fields?.[id];
}

function isObjectValue(v: DocValue | undefined): v is Exclude<DocValue, number | string | boolean | null> {
  return typeof v === "object" && v !== null;
}

/** A document value as the page compares it: an enumeration by its value name. */
export function plainValue(v: DocValue | undefined): EditValue | undefined {
  if (isObjectValue(v)) return typeof v.value === "string" ? v.value : null;
  return v;
}

function rawNumber(v: DocValue | undefined): number | undefined {
  if (isObjectValue(v)) return typeof v.raw === "number" ? v.raw : undefined;
  if (typeof v === "number") return v;
  if (typeof v === "boolean") return v ? 1 : 0;
  return undefined;
}

function byFieldLookup<T>(rule: ByFieldRule<T>, doc: ConfigDocument, block: string): T | undefined {
  const raw = rawNumber(docValue(doc, block, rule.byField));
  const hit = raw === undefined ? undefined : byRaw(rule.values, raw);
  return hit ?? rule.default;
}

function divisorOf(field: DescField, doc: ConfigDocument, block: string): number {
  const d = field.divisor;
  if (typeof d === "number") return d > 0 ? d : 1;
  if (typeof d === "object" && d !== null) {
    const hit = byFieldLookup(d, doc, block);
    return typeof hit === "number" && hit > 0 ? hit : 1;
  }
  return 1;
}

function scaleOf(field: DescField): number {
  const s = field.scale;
  if (typeof s === "number") return s > 0 ? s : 1;
  if (typeof s === "object" && s !== null && typeof s.default === "number" && s.default > 0) return s.default;
  return 1;
}

function unitOf(field: DescField, doc: ConfigDocument, block: string): string | undefined {
  const u = field.unit;
  if (typeof u === "string") return u;
  if (typeof u !== "object" || u === null) return undefined;
  if ("fromField" in u) return unitText(docValue(doc, u.block ?? block, u.fromField));
  if ("byField" in u) return byFieldLookup(u, doc, block);
  return undefined;
}

function unitText(text: DocValue | EditValue | undefined): string | undefined {
  return typeof text === "string" && text.trim() !== "" ? text.trim() : undefined;
}

function unitFromOf(field: DescField, block: string): ParamField["unitFrom"] {
  const u = field.unit;
  if (typeof u !== "object" || u === null || !("fromField" in u)) return undefined;
  return { block: u.block ?? block, field: u.fromField };
}

function unitByOf(field: DescField, siblings: ReadonlyArray<DescField>): UnitBy | undefined {
  const u = field.unit;
  if (typeof u !== "object" || u === null || !("byField" in u)) return undefined;
  const ref = siblings.find((f) => f.id === u.byField);
  if (!ref?.values) return undefined;
  const units: Record<string, string> = {};
  for (const [key, name] of Object.entries(ref.values)) {
    const raw = hexNumber(key);
    const unit = raw === null ? undefined : byRaw(u.values, raw);
    if (unit !== undefined) units[name] = unit;
  }
  return { field: u.byField, units, default: u.default };
}

/** "cr4_20" → "Cr4 20": the fallback label of a value name without a label. */
export function nameLabel(name: string): string {
  const spaced = name.replace(/_/g, " ");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

function kindOf(field: DescField, value: DocValue | undefined): FieldKind {
  if (field.type === "enum" || field.values !== undefined) return "enum";
  if (field.type === "bool" || typeof value === "boolean") return "bool";
  if (field.type === "ascii") return "text";
  return "number";
}

function isIdentity(desc: Description, id: string): boolean {
  const ident = desc.identification ?? {};
  return id === ident.deviceNoField || id === ident.variantField || id === ident.field || IDENTITY_IDS.has(id);
}

function offered(desc: Description, field: DescField, value: DocValue | undefined): boolean {
  if (!field.label) return false;
  if (field.hidden === true || field.secret === true) return false;
  if (field.label.de.includes("(4501)")) return false;
  if (field.type === "bytes" || field.type === "raw") return false;
  if (isIdentity(desc, field.id)) return false;
  return value !== undefined && value !== null;
}

function buildField(
  doc: ConfigDocument,
  block: string,
  field: DescField,
  siblings: ReadonlyArray<DescField>,
  lang: Lang,
): ParamField {
  const raw = docValue(doc, block, field.id);
  const divisor = divisorOf(field, doc, block);
  const limit = scaleOf(field) * divisor;
  let value = plainValue(raw) ?? null;
  if (typeof value === "number" && divisor !== 1) value = tidy(value / divisor);
  const kind = kindOf(field, raw);
  const options =
    kind === "enum"
      ? Object.values(field.values ?? {}).map((name) => ({
          value: name,
          label: field.valueLabels?.[name]?.[lang] ?? nameLabel(name),
        }))
      : [];
  const maxLength =
    typeof field.length === "number" ? field.length : typeof field.registers === "number" ? 2 * field.registers : undefined;
  return {
    key: fieldKey(block, field.id),
    block,
    id: field.id,
    label: field.label?.[lang] ?? field.id,
    kind,
    options,
    maxLength,
    divisor,
    min: field.range ? tidy(field.range.min / limit) : undefined,
    max: field.range ? tidy(field.range.max / limit) : undefined,
    unit: unitOf(field, doc, block),
    unitBy: unitByOf(field, siblings),
    unitFrom: unitFromOf(field, block),
    readOnly: field.readOnly === true,
    safety: field.safetyRelated === true,
    visibleIf: field.visibleIf ?? [],
    value,
  };
}

/** The page's parameters for a description and a document, labelled in `lang`. */
export function buildView(description: Description, document: ConfigDocument, lang: Lang): PageView {
  const declared = description.groups ?? [];
  const members = new Map<string, ParamField[]>();
  for (const g of declared) members.set(g.id, []);
  const general: ParamField[] = [];
  for (const block of description.blocks) {
    if (!isWritable(block)) continue;
    const fields = blockFields(description, block);
    for (const field of fields) {
      if (!offered(description, field, docValue(document, block.id, field.id))) continue;
      const param = buildField(document, block.id, field, fields, lang);
      const target = (field.group !== undefined && members.get(field.group)) || general;
      target.push(param);
    }
  }
  const groups: ParamGroup[] = declared
    .map((g) => ({ key: g.id, title: g.label, fields: members.get(g.id) ?? [] }))
    .filter((g) => g.fields.length > 0);
  if (general.length > 0) groups.push({ key: "general", title: GENERAL_GROUP, fields: general });
  const all = groups.flatMap((g) => g.fields);
  return { description, document, lang, groups, fields: all, byKey: new Map(all.map((f) => [f.key, f])) };
}

/**
 * How a field of a writable block reads: the parameter field where the page
 * offers it, else one made the same way for a field the page does not offer
 * (such as a hidden field the tool sets itself), so that its values still
 * read by its divisor and in its unit.
 */
export function presentedField(view: PageView, block: string, id: string): ParamField | undefined {
  const offered = view.byKey.get(fieldKey(block, id));
  if (offered) return offered;
  const described = view.description.blocks.find((b) => b.id === block);
  if (!described || !isWritable(described)) return undefined;
  const fields = blockFields(view.description, described);
  const field = fields.find((f) => f.id === id);
  return field && buildField(view.document, block, field, fields, view.lang);
}

// ---- edits laid over the view ----

export function sameValue(a: EditValue | undefined, b: EditValue | undefined): boolean {
  return a === b || (typeof a === "number" && typeof b === "number" && tidy(a) === tidy(b));
}

/**
 * The current value of a field of a block: its edit if one exists, else its
 * value on the page (display units), else the document value (an enumeration
 * by its value name).
 */
export function currentValue(view: PageView, edits: Edits, block: string, id: string): EditValue | undefined {
  const key = fieldKey(block, id);
  if (Object.hasOwn(edits, key)) return edits[key];
  const param = view.byKey.get(key);
  if (param) return param.value;
  return plainValue(docValue(view.document, block, id));
}

export function isShown(view: PageView, edits: Edits, field: ParamField): boolean {
  return field.visibleIf.every((c) => {
    const current = currentValue(view, edits, field.block, c.field);
    return c.in.some((v) => v === current);
  });
}

export function shownUnit(view: PageView, edits: Edits, field: ParamField): string | undefined {
  if (field.unitBy) {
    const current = currentValue(view, edits, field.block, field.unitBy.field);
    return (typeof current === "string" ? field.unitBy.units[current] : undefined) ?? field.unitBy.default;
  }
  if (field.unitFrom) return unitText(currentValue(view, edits, field.unitFrom.block, field.unitFrom.field));
  return field.unit;
}

/** The edits with `value` set for the field; a value equal to the field's own drops the edit. */
export function setEdit(edits: Edits, field: ParamField, value: EditValue): Edits {
  const next: Record<string, EditValue> = { ...edits };
  if (sameValue(value, field.value)) delete next[field.key];
  else next[field.key] = value;
  return next;
}

/** The fields whose edit differs from their value, shown or not, in page order. */
export function changedFields(view: PageView, edits: Edits): ParamField[] {
  return view.fields.filter((f) => Object.hasOwn(edits, f.key) && !sameValue(edits[f.key], f.value));
}

export function isChanged(edits: Edits, field: ParamField): boolean {
  return Object.hasOwn(edits, field.key) && !sameValue(edits[field.key], field.value);
}
