// How old and new values of a planned write read in the review table: as the
// device page would show them, in the units and labels the user edited.

import type { Lang } from "../live/common";
import {
  divisorOf,
  docValue,
  findBlock,
  findField,
  hasDocValue,
  isHiddenField,
  isIdentityField,
  isWritable,
  optionLabel,
  plainNumber,
  plainValue,
  rawNumber,
  unitOf,
  type DescriptionLike,
  type DocumentLike,
  type FieldDesc,
} from "../live/description";

/** One block's writes as the device page hands them over. */
export interface WriteStep {
  block: string;
  /** Field id → value as text, in the units of the document. */
  sets: Readonly<Record<string, string>>;
  /** The ids among `sets` that the tool added itself. */
  derived?: readonly string[];
}

export interface FormatContext {
  description: DescriptionLike;
  document: DocumentLike;
  /** Every step of the dialog: the user's edits, from which unit rules take their values. */
  steps: readonly WriteStep[];
  lang: Lang;
  yes: string;
  no: string;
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

/** The field as a parameter of the device page, or undefined when the page does not offer it. */
export function parameterField(desc: DescriptionLike, doc: DocumentLike, block: string, fieldId: string): FieldDesc | undefined {
  const b = findBlock(desc, block);
  if (!b || !isWritable(b)) return undefined;
  const field = findField(desc, block, fieldId);
  if (!field || isHiddenField(field) || isIdentityField(desc, fieldId)) return undefined;
  return hasDocValue(doc, block, fieldId) ? field : undefined;
}

type Kind = "enum" | "bool" | "text" | "number";

function kindOf(field: FieldDesc, docVal: unknown): Kind {
  if (field.type === "enum" || (typeof field.values === "object" && field.values !== null)) return "enum";
  if (field.type === "bool" || typeof docVal === "boolean") return "bool";
  if (field.type === "ascii") return "text";
  return "number";
}

export function formatPlanValue(ctx: FormatContext, block: string, fieldId: string, value: unknown): string {
  if (value === null || value === undefined) return "–";
  const field = parameterField(ctx.description, ctx.document, block, fieldId);
  if (!field) return valueText(value);
  const plain = plainValue(value);
  switch (kindOf(field, docValue(ctx.document, block, fieldId))) {
    case "bool":
      return typeof plain === "boolean" ? (plain ? ctx.yes : ctx.no) : valueText(value);
    case "enum":
      return typeof plain === "string" && Object.values(field.values ?? {}).includes(plain)
        ? optionLabel(field, plain, ctx.lang)
        : valueText(value);
    case "text":
      return valueText(value);
    case "number": {
      if (typeof plain !== "number") return valueText(value);
      const divisor = divisorOf(field, ctx.document, block);
      const shown = plainNumber(divisor === 1 ? plain : plain / divisor);
      const unit = unitOf(ctx.description, field, ctx.document, block, (b, f) => currentValue(ctx, b, f));
      return unit === "" ? shown : `${shown} ${unit}`;
    }
  }
}

/** A field's value as the user left it: the edit, else the document's. */
function currentValue(ctx: FormatContext, block: string, fieldId: string): unknown {
  for (const step of ctx.steps) {
    if (step.block === block && Object.hasOwn(step.sets, fieldId)) return step.sets[fieldId];
  }
  return docValue(ctx.document, block, fieldId);
}
