// How old and new values of a planned write read in the review table: as the
// device page shows them, in the units and labels the user edited, and the
// values the tool derives in the same units. The page's own view of the
// configuration says how each field is labelled, divided and united.

import { plainNumber, plainValue, rawNumber } from "../live/description";
import {
  buildView,
  fieldKey,
  presentedField,
  shownUnit,
  type ConfigDocument,
  type Description,
  type EditValue,
  type Edits,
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

export interface FormatContext {
  /** The page's view of the loaded configuration. */
  view: PageView;
  /** Every step's values as edits: the fields unit rules follow. */
  edits: Edits;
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
  const edits: Record<string, EditValue> = {};
  for (const step of steps) {
    for (const [id, value] of Object.entries(step.sets)) edits[fieldKey(step.block, id)] = value;
  }
  return { view: buildView(description, document, lang), edits, lang, yes, no };
}

/** The label of a field in the current language; the field id where the description has none. */
export function fieldLabel(ctx: FormatContext, block: string, fieldId: string): string {
  return presentedField(ctx.view, block, fieldId)?.label ?? fieldId;
}

/** The text form of a value as it stands in a document. */
export function valueText(value: unknown): string {
  // An enum whose raw number has no name is known by that number.
  const raw = rawNumber(value);
  if (raw !== undefined && plainValue(value) === null) return String(raw);
  const v = plainValue(value);
  if (typeof v === "string") return v;
  if (typeof v === "number") return plainNumber(v);
  if (typeof v === "boolean") return v ? "true" : "false";
  if (v === null || v === undefined) return "";
  return JSON.stringify(v);
}

export function formatPlanValue(ctx: FormatContext, block: string, fieldId: string, value: unknown): string {
  if (value === null || value === undefined) return "–";
  // Every field of the block reads in its units, also those the tool sets itself; a field the description lacks as its plain text.
  const field = presentedField(ctx.view, block, fieldId);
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
      const shown = plainNumber(field.divisor === 1 ? plain : plain / field.divisor);
      const unit = shownUnit(ctx.view, ctx.edits, field) ?? "";
      return unit === "" ? shown : `${shown} ${unit}`;
    }
  }
}
