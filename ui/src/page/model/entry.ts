// Numbers as they are typed on the page: read in the page's language by the
// engine's one rule, and, when they are no number there, kept as typed and
// marked with the reason instead of being cut or reinterpreted. Such an
// entry changes no edit; while one stands, nothing is reviewed or saved.

import { displayNumber, parseEntry } from "../../engine";
import type { EditValue, Lang, PageProblem } from "./types";
import type { PageView, ParamField } from "./view";

export { displayNumber };

/** A number field's text that is no number in the page's language, and why. */
export interface NumberEntry {
  text: string;
  fault: "notNumber" | "tooPrecise";
  /** for "tooPrecise": the decimals the field resolves */
  decimals?: number;
}

/** Entries that are no number, by field key. */
export type Entries = Readonly<Record<string, NumberEntry>>;

export type EntryRead = { kind: "value"; value: EditValue } | { kind: "entry"; entry: NumberEntry };

/** What a typed text means for a number field of `divisor`: a value (null when emptied), or an entry to mark. */
export function readEntry(lang: Lang, text: string, divisor: number): EntryRead {
  if (text.trim() === "") return { kind: "value", value: null };
  const read = parseEntry(lang, text, divisor);
  if (read.ok) return { kind: "value", value: read.value };
  return { kind: "entry", entry: read.fault === "tooPrecise" ? { text, fault: read.fault, decimals: read.decimals } : { text, fault: read.fault } };
}

/** The entries with the field's entry set, or removed for null. */
export function withEntry(entries: Entries, key: string, entry: NumberEntry | null): Entries {
  const next: Record<string, NumberEntry> = { ...entries };
  if (entry) next[key] = entry;
  else delete next[key];
  return next;
}

/** The problem an entry raises, naming the field by its label. */
export function entryProblem(field: ParamField, entry: NumberEntry): PageProblem {
  if (entry.fault === "tooPrecise") {
    const decimals = entry.decimals ?? 0;
    return {
      code: "tooPrecise",
      detail: `${field.label}: ${entry.text} has more than ${decimals} decimals`,
      params: { field: field.label, decimals },
    };
  }
  return { code: "notNumber", detail: `${field.label}: ${entry.text} is no number`, params: { field: field.label, text: entry.text } };
}

/** The problems of the entries, in page order. */
export function entryProblems(view: PageView, entries: Entries): Array<{ field: ParamField; problem: PageProblem }> {
  return view.fields.filter((f) => Object.hasOwn(entries, f.key)).map((f) => ({ field: f, problem: entryProblem(f, entries[f.key]) }));
}
