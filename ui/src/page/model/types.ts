// Shapes the device page reads from a configuration document, which arrives
// as JSON from the engine or from a file, so every key is optional here and
// the page checks what it relies on. The values a person edits and their
// labels are the engine's types.

import type { ProblemInfo } from "../../problem";
import type { Lang } from "../../texts";

export type { Lang };

/** The page's text lookup: a key of the text table and the values for its placeholders. */
export type Texts = (key: string, params?: Record<string, string | number>) => string;

export type { Condition, EditValue, Edits, Label } from "../../engine";

/**
 * A device description as `deviceDescription` hands it over. The engine reads
 * everything that decides what the page offers; the page itself reads only
 * the product name for its title.
 */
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

/** A check the page makes itself before a write or a save, in the application's one problem form. */
export type PageProblem = ProblemInfo;

export type Result<T> = { ok: true; value: T } | { ok: false, problem: PageProblem };
