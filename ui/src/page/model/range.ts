// Numbers typed outside their field's limits, as the engine's rule finds
// them (in the display units the field shows them in): the page marks each
// such field as it is typed and offers neither review nor saving while one
// is, so that such a value never reaches the device as a failed write.

import { rangeProblems } from "../../engine";
import type { Edits, PageProblem } from "./types";
import type { PageView, ParamField } from "./view";

export interface RangeProblem {
  field: ParamField;
  problem: PageProblem;
}

/** The changed fields whose value lies outside their range, in page order, shown or not. */
export function outOfRange(view: PageView, edits: Edits): RangeProblem[] {
  const out: RangeProblem[] = [];
  for (const { key, problem } of rangeProblems(view.document, edits, view.lang)) {
    const field = view.byKey.get(key);
    if (field) out.push({ field, problem });
  }
  return out;
}
