// The configuration rules of the engine, as the page calls them: the
// parameters of a configuration, edits taken from a file, write steps with
// the values the tool derives, applying steps to a copy of a document, and
// what a document says about its device. Page and command line run the same
// rules; the page keeps only how they are shown.
//
// Documents and edits cross as JSON text. A refusal (input that is no
// configuration of a known device) arrives as EngineError; what the rules
// find themselves (a check that refuses the write, a file of another device
// type) is part of the result.

import { engine, EngineError, resultText, withInputs } from "./instance";

export interface Label {
  de: string;
  en: string;
}

export interface Condition {
  field: string;
  in: ReadonlyArray<string | boolean>;
}

/** A value as a person edits it: a number in display units, a text, a state, a value name, or null for an emptied number. */
export type EditValue = number | string | boolean | null;

/** Pending changes: "block.field" to the new value. */
export type Edits = Readonly<Record<string, EditValue>>;

export type FieldKind = "enum" | "bool" | "text" | "number";

export interface ParamOption {
  value: string;
  label: Label;
}

/** A unit that follows an enumeration of the same block: value name to unit. */
export interface UnitBy {
  field: string;
  units: Readonly<Record<string, string>>;
  default?: string;
}

/** One parameter a person may edit, as the engine finds it in a configuration. */
export interface Param {
  block: string;
  id: string;
  /** block id and field id joined by a dot */
  key: string;
  label: Label;
  kind: FieldKind;
  options: ParamOption[];
  maxLength?: number;
  divisor: number;
  min?: number;
  max?: number;
  /** the unit as the document stands */
  unit?: string;
  unitBy?: UnitBy;
  /** the text field whose current text is the unit */
  unitFrom?: { block: string; field: string };
  readOnly: boolean;
  safety: boolean;
  visibleIf: Condition[];
  /** the document's value in display units; null when it has none to show */
  value: EditValue;
}

export interface ParamGroup {
  key: string;
  title: Label;
  fields: Param[];
}

/** One block's writes: field id to the value as text in document units, and the ids the tool added. */
export interface WriteStep {
  block: string;
  sets: Record<string, string>;
  derived: string[];
}

/** A refusal of the rules, in the application's problem form ("valueMissing", "outOfRange", "reducedRange", "unknown"). */
export interface RuleProblem {
  code: string;
  detail: string;
  params?: Record<string, string | number>;
}

export type RuleResult<T> = { ok: true; value: T } | { ok: false; problem: RuleProblem };

/** A file taken over: its edits and the keys of read-only parameters it would change; or why not. */
export type FileEdits =
  | { kind: "invalid"; detail: string }
  | { kind: "other" }
  /** a configuration of the same device type but another variant, named by the file */
  | { kind: "otherVariant"; variant: string }
  | { kind: "loaded"; edits: Edits; skipped: string[] };

/** The parameters of a configuration, and the other fields of its writable blocks seen the same way. */
export interface ParamFields {
  groups: ParamGroup[];
  /** hidden fields and those the tool derives, for reading values it writes itself */
  others: Param[];
}

export interface DeviceFacts {
  serial?: string;
  tags: string[];
  sil: "none" | "open" | "locked";
}

function call(run: (args: [number, number][]) => number, inputs: readonly string[]): unknown {
  const [rc, text] = withInputs(inputs, (args) => {
    const rc = run(args);
    return [rc, resultText()] as const;
  });
  if (rc !== 0) throw new EngineError(text);
  return JSON.parse(text);
}

function docText(document: unknown): string {
  return typeof document === "string" ? document : JSON.stringify(document);
}

/** The parameters of a configuration of a built-in device, grouped as its description says. */
export function paramFields(document: unknown): ParamFields {
  return call(([[p, l]]) => engine().qelva_param_fields(p, l), [docText(document)]) as ParamFields;
}

/**
 * A configuration file's values as edits of `document`; "other" for a file of
 * another device type, "otherVariant" for one of another variant of it (the
 * engine answers {"other": true, "variant": {"file", "device"}}).
 */
export function editsFromFile(document: unknown, file: unknown): FileEdits {
  const out = call(([[dp, dl], [fp, fl]]) => engine().qelva_edits_from_file(dp, dl, fp, fl), [
    docText(document),
    JSON.stringify(file),
  ]) as { invalid?: string; other?: true; variant?: { file?: unknown }; edits?: Edits; skipped?: string[] };
  if (out.invalid !== undefined) return { kind: "invalid", detail: out.invalid };
  if (out.other && out.variant !== undefined) return { kind: "otherVariant", variant: String(out.variant.file ?? "") };
  return out.other ? { kind: "other" } : { kind: "loaded", edits: out.edits ?? {}, skipped: out.skipped ?? [] };
}

/** The changed parameters whose number lies outside their limits, in page order, each with its problem. */
export function rangeProblems(
  document: unknown,
  edits: Edits,
  lang: "de" | "en",
): Array<{ key: string; problem: RuleProblem }> {
  return call(([[dp, dl], [ep, el], [lp, ll]]) => engine().qelva_range_problems(dp, dl, ep, el, lp, ll), [
    docText(document),
    JSON.stringify(edits),
    lang,
  ]) as Array<{ key: string; problem: RuleProblem }>;
}

/** Where a number parameter may lie, in display units, by key. */
export interface Limits {
  min: number;
  max: number;
}

/**
 * Where each number parameter may lie with the edits laid over the document:
 * the range the engine's one range rule checks, in display units, a set-up's
 * plausible range (a sensor's standard range) and a minimum span included.
 */
export function fieldLimits(document: unknown, edits: Edits): Record<string, Limits> {
  return call(([[dp, dl], [ep, el]]) => engine().qelva_field_limits(dp, dl, ep, el), [
    docText(document),
    JSON.stringify(edits),
  ]) as Record<string, Limits>;
}

/** The write steps for the edits, or the check that refuses them (its label texts in `lang`). */
export function writeSteps(document: unknown, edits: Edits, lang: "de" | "en"): RuleResult<WriteStep[]> {
  const out = call(([[dp, dl], [ep, el], [lp, ll]]) => engine().qelva_write_steps(dp, dl, ep, el, lp, ll), [
    docText(document),
    JSON.stringify(edits),
    lang,
  ]) as { steps?: WriteStep[]; problem?: RuleProblem };
  return out.problem ? { ok: false, problem: out.problem } : { ok: true, value: out.steps ?? [] };
}

/** A copy of the document with the steps' values put in, or why that cannot be. */
export function applySteps<D>(document: D, steps: readonly WriteStep[]): RuleResult<D> {
  const out = call(([[dp, dl], [sp, sl]]) => engine().qelva_apply_steps(dp, dl, sp, sl), [
    docText(document),
    JSON.stringify(steps),
  ]) as { document?: D; problem?: RuleProblem };
  return out.problem ? { ok: false, problem: out.problem } : { ok: true, value: out.document as D };
}

/** Serial number, tags and SIL state of the device a document was read from. */
export function deviceFacts(document: unknown): DeviceFacts {
  return call(([[p, l]]) => engine().qelva_device_facts(p, l), [docText(document)]) as DeviceFacts;
}

/** One shown live value. `key` is block id and field id joined by a dot. */
export interface LiveEntry {
  key: string;
  block: string;
  id: string;
  /** in the language asked for */
  label: string;
  /** A number in display units, a flag, a text (an enumeration value's label), or null for no value. */
  value: number | string | boolean | null;
  /** the field's divisor: a number reads with the decimals it resolves */
  divisor: number;
  /** "" where the value has none */
  unit: string;
}

/** What the live view shows of a snapshot: measured values, error flags and state flags. */
export interface LiveView {
  measured: LiveEntry[];
  errors: LiveEntry[];
  states: LiveEntry[];
}

/** The live view of a snapshot (a configuration with the latest live reading merged in), by the engine's rules. */
export function liveView(snapshot: unknown, lang: "de" | "en"): LiveView {
  return call(([[sp, sl], [lp, ll]]) => engine().qelva_live_view(sp, sl, lp, ll), [docText(snapshot), lang]) as LiveView;
}

/** The measured numbers of a snapshot in display units, by key: what one sample holds. */
export function liveValues(snapshot: unknown): Map<string, number> {
  const values = call(([[p, l]]) => engine().qelva_live_values(p, l), [docText(snapshot)]) as Record<string, number>;
  return new Map(Object.entries(values));
}

/** A number typed for a field: its value, or why it is none. */
export type Entry =
  | { ok: true; value: number }
  | { ok: false; fault: "notNumber" }
  /** more decimals than the field resolves: `decimals` is how many it does */
  | { ok: false; fault: "tooPrecise"; decimals: number };

/**
 * A number in display units as `lang` writes it for a field of `divisor`: the
 * language's decimal separator and the decimals the divisor resolves ("150,5"
 * in German for a field of tenths).
 */
export function displayNumber(lang: "de" | "en", n: number, divisor = 1): string {
  const [rc, text] = withInputs([lang], ([[lp, ll]]) => {
    const rc = engine().qelva_display_number(lp, ll, n, divisor);
    return [rc, resultText()] as const;
  });
  if (rc !== 0) throw new EngineError(text);
  return text;
}

/** A number typed in `lang` for a field of `divisor`, read by the engine's one rule; never cut or guessed at. */
export function parseEntry(lang: "de" | "en", entry: string, divisor = 1): Entry {
  const out = call(([[lp, ll], [tp, tl]]) => engine().qelva_parse_entry(lp, ll, tp, tl, divisor), [lang, entry]) as {
    value?: number;
    fault?: "notNumber" | "tooPrecise";
    decimals?: number;
  };
  if (out.fault === "tooPrecise") return { ok: false, fault: "tooPrecise", decimals: out.decimals ?? 0 };
  if (out.fault !== undefined || typeof out.value !== "number") return { ok: false, fault: "notNumber" };
  return { ok: true, value: out.value };
}
