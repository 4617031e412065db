// The range rule for numbers the user types. A value outside the field's
// limits, in the display units the field shows them in, is the user's to fix:
// it is refused here, before anything is reviewed, saved or planned, so that
// it never reaches the device as a failed write.

import type { EditValue, Edits, PageProblem } from "./types";
import { changedFields, type PageView, type ParamField } from "./view";

/** The problem of `value` for `field`: a number outside the field's range; null otherwise. */
export function rangeProblem(field: ParamField, value: EditValue | undefined): PageProblem | null {
  if (field.kind !== "number" || typeof value !== "number" || !Number.isFinite(value)) return null;
  const { min, max } = field;
  if (min === undefined || max === undefined || (value >= min && value <= max)) return null;
  return {
    code: "outOfRange",
    detail: `${field.label}: ${value} outside ${min} … ${max}`,
    params: { field: field.label, min, max },
  };
}

/** The changed fields whose value lies outside their range, in page order, shown or not. */
export function outOfRangeFields(view: PageView, edits: Edits): ParamField[] {
  return changedFields(view, edits).filter((f) => rangeProblem(f, edits[f.key]) !== null);
}
