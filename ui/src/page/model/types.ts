// Shapes the device page reads from a device description and a configuration
// document. Both arrive as JSON from the engine or from a file, so every key
// is optional here and the page checks what it relies on.

import type { ProblemInfo } from "../../problem";
import type { Lang } from "../../texts";

export type { Lang };

/** The page's text lookup: a key of the text table and the values for its placeholders. */
export type Texts = (key: string, params?: Record<string, string | number>) => string;

export interface Label {
  de: string;
  en: string;
}

export interface Condition {
  field: string;
  in: ReadonlyArray<string | boolean>;
}

/** `{byField, values, default}`: a value chosen by the raw number of another field of the block. */
export interface ByFieldRule<T> {
  byField: string;
  values: Readonly<Record<string, T>>;
  default?: T;
}

export interface FromFieldRule {
  fromField: string;
  block?: string;
}

export type UnitRule = string | FromFieldRule | ByFieldRule<string>;

export interface DescField {
  id: string;
  type: string;
  label?: Label;
  values?: Readonly<Record<string, string>>;
  valueLabels?: Readonly<Record<string, Label>>;
  range?: { min: number; max: number };
  length?: number;
  registers?: number;
  unit?: UnitRule;
  divisor?: number | ByFieldRule<number>;
  scale?: number | ByFieldRule<number>;
  readOnly?: boolean;
  safetyRelated?: boolean;
  hidden?: boolean;
  secret?: boolean;
  visibleIf?: ReadonlyArray<Condition>;
  group?: string;
}

export interface DescBlock {
  id: string;
  fields?: ReadonlyArray<DescField>;
  layout?: string;
  write?: unknown;
  writable?: boolean;
}

export interface Description {
  id: string;
  product?: string;
  name?: string;
  groups?: ReadonlyArray<{ id: string; label: Label }>;
  identification?: { block?: string; deviceNoField?: string; variantField?: string; field?: string };
  layouts?: Readonly<Record<string, ReadonlyArray<DescField>>>;
  blocks: ReadonlyArray<DescBlock>;
}

/** An enumeration value as documents carry it; an undecodable value has only `invalid`. */
export interface EnumValue {
  value?: string | null;
  raw?: number;
  invalid?: string;
}

export type DocValue = number | string | boolean | EnumValue | null;

export interface DocBlock {
  fields?: Record<string, DocValue>;
  [key: string]: unknown;
}

export interface ConfigDocument {
  device: string;
  variant?: string | null;
  name?: string | null;
  blocks: Record<string, DocBlock>;
  [key: string]: unknown;
}

/** A pending value: a number in display units, a text, a boolean, a value name, or null for an emptied number. */
export type EditValue = number | string | boolean | null;

/** Pending changes: "block.field" to the new value. */
export type Edits = Readonly<Record<string, EditValue>>;

/** A check the page makes itself before a write or a save, in the application's one problem form. */
export type PageProblem = ProblemInfo;

export type Result<T> = { ok: true; value: T } | { ok: false, problem: PageProblem };
