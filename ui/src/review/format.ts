// How old and new values of a planned write read in the review table: as the
// device page shows them, in the units and labels the user edited, and the
// values the tool derives in the same units. An old value reads by the
// configuration as it stands (its divisor and unit), a new one by the
// configuration as the steps leave it: a change of input type changes the
// unit of every value that follows it, and the row says both.

import { plainNumber, plainValue, unnamedRaw } from "../shared";
import { applySteps, displayNumber } from "../engine";
import {
  buildView,
  presentedField,
  shownUnit,
  type ConfigDocument,
  type Description,
  type DocValue,
  type PageView,
} from "../page/model";
import type { Lang } from "../texts";

/** One block's writes as the device page hands them over. */
export interface WriteStep {
  block: string;
  /** Field id → value as text, in the units of the document. */
  sets: Readonly<Record<string, string>>;
  /** The ids among `sets` that the tool added itself. */
  derived?: readonly string[];
}

/** Which side of a change a value stands on. */
export type ChangeSide = "old" | "new";

export interface FormatContext {
  /** The page's view of the loaded configuration: how old values read. */
  old: PageView;
  /** The view of the configuration with every step put in: how new values read. */
  new: PageView;
  lang: Lang;
  yes: string;
  no: string;
}

export function formatContext(
  description: Description,
  document: ConfigDocument,
  steps: readonly WriteStep[],
  lang: Lang,
  yes: string,
  no: string,
): FormatContext {
  let written = document;
  for (const step of steps) {
    // A step that cannot be put into the document fails its planning too; until then its values read as the old ones.
    const applied = applySteps(written, [{ ...step, derived: [...(step.derived ?? [])] }]);
    if (applied.ok) written = applied.value;
  }
  return { old: buildView(description, document, lang), new: buildView(description, written, lang), lang, yes, no };
}

/**
 * The context of a plan whose new values come from the engine alone, as a
 * backup's do: they read by the document with the plan's new values put into
 * its block, already in the document's form.
 */
export function planFormatContext(
  description: Description,
  document: ConfigDocument,
  block: string,
  changes: readonly { field: string; new: unknown }[],
  lang: Lang,
  yes: string,
  no: string,
): FormatContext {
  const before = document.blocks[block] ?? {};
  const fields: Record<string, DocValue> = { ...(before.fields ?? {}) };
  for (const c of changes) fields[c.field] = c.new as DocValue;
  const written: ConfigDocument = { ...document, blocks: { ...document.blocks, [block]: { ...before, fields } } };
  return { old: buildView(description, document, lang), new: buildView(description, written, lang), lang, yes, no };
}

/** The label of a field in the current language; the field id where the description has none. */
export function fieldLabel(ctx: FormatContext, block: string, fieldId: string): string {
  return presentedField(ctx.old, block, fieldId)?.label ?? fieldId;
}

/** The text form of a value as it stands in a document. */
export function valueText(value: unknown): string {
  const unnamed = unnamedRaw(value);
  if (unnamed !== undefined) return String(unnamed);
  const v = plainValue(value);
  if (typeof v === "string") return v;
  if (typeof v === "number") return plainNumber(v);
  if (typeof v === "boolean") return v ? "true" : "false";
  if (v === null || v === undefined) return "";
  return JSON.stringify(v);
}

export function formatPlanValue(ctx: FormatContext, side: ChangeSide, block: string, fieldId: string, value: unknown): string {
  if (value === null || value === undefined) return "–";
  // Every field of the block reads in its units, also those the tool sets itself; a field the description lacks as its plain text.
  const view = ctx[side];
  const field = presentedField(view, block, fieldId);
  if (!field) return valueText(value);
  const plain = plainValue(value);
  switch (field.kind) {
    case "bool":
      return typeof plain === "boolean" ? (plain ? ctx.yes : ctx.no) : valueText(value);
    case "enum": {
      const option = field.options.find((o) => o.value === plain);
      return option ? option.label : valueText(value);
    }
    case "text":
      return valueText(value);
    case "number": {
      if (typeof plain !== "number") return valueText(value);
      const shown = displayNumber(ctx.lang, field.divisor === 1 ? plain : plain / field.divisor, field.divisor);
      const unit = shownUnit(view, {}, field) ?? "";
      return unit === "" ? shown : `${shown} ${unit}`;
    }
  }
}
