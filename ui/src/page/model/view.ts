// The page's view of one configuration: its parameters as the engine's
// configuration rules find them (which fields, their kinds, options, limits,
// divisors, units and values in display units), labelled in the page's
// language. The view depends on the document and the language only; edits
// are laid over it by the functions below, so that visibility, units and the
// change count follow every edit at once.

import { paramFields, type Param } from "../../engine";
import { docValue, plainValue } from "../../shared";
import type { ConfigDocument, Description, DocValue, EditValue, Edits, Label, Lang } from "./types";

export type { FieldKind, UnitBy } from "../../engine";

export interface FieldOption {
  value: string;
  label: string;
}

/** A parameter as the page shows it: the engine's, with its texts in the page's language. */
export interface ParamField extends Omit<Param, "label" | "options"> {
  label: string;
  options: FieldOption[];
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
  /** the other fields of the writable blocks (hidden ones, those the tool derives), read the same way */
  others: ReadonlyMap<string, ParamField>;
}

function inLanguage(param: Param, lang: Lang): ParamField {
  return {
    // What a field lacks stays in its shape as undefined, as the page's own fields always had it.
    maxLength: undefined,
    min: undefined,
    max: undefined,
    unit: undefined,
    unitBy: undefined,
    unitFrom: undefined,
    ...param,
    label: param.label[lang],
    options: param.options.map((o) => ({ value: o.value, label: o.label[lang] })),
  };
}

/** The page's parameters for a description and a document, labelled in `lang`. */
export function buildView(description: Description, document: ConfigDocument, lang: Lang): PageView {
  const found = paramFields(document);
  const groups = found.groups.map((g) => ({ key: g.key, title: g.title, fields: g.fields.map((f) => inLanguage(f, lang)) }));
  const fields = groups.flatMap((g) => g.fields);
  const others = found.others.map((f) => inLanguage(f, lang));
  return {
    description,
    document,
    lang,
    groups,
    fields,
    byKey: new Map(fields.map((f) => [f.key, f])),
    others: new Map(others.map((f) => [f.key, f])),
  };
}

/**
 * How a field of a writable block reads: the parameter field where the page
 * offers it, else the engine's view of it (such as a hidden field the tool
 * sets itself), so that its values still read by its divisor and in its unit.
 */
export function presentedField(view: PageView, block: string, id: string): ParamField | undefined {
  const key = fieldKey(block, id);
  return view.byKey.get(key) ?? view.others.get(key);
}

/** Rounds away the binary noise of a division, so 45 / 10 reads 4.5 and not 4.499999999. */
export function tidy(n: number): number {
  return Number.isFinite(n) ? Number(n.toPrecision(15)) : n;
}

export function fieldKey(block: string, id: string): string {
  return `${block}.${id}`;
}

/** A document value as the page compares it: an enumeration by its value name (null when it has none). */
function comparableValue(v: DocValue | undefined): EditValue | undefined {
  if (typeof v !== "object" || v === null) return v;
  const name = plainValue(v);
  return typeof name === "string" ? name : null;
}

function unitText(text: DocValue | EditValue | undefined): string | undefined {
  return typeof text === "string" && text.trim() !== "" ? text.trim() : undefined;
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
  return comparableValue(docValue(view.document, block, id));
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
