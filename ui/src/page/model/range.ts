// Numbers typed outside their field's limits, as the engine's rule finds
// them (in the display units the field shows them in): the page marks each
// such field as it is typed and offers neither review nor saving while one
// is, so that such a value never reaches the device as a failed write. The
// same rule's limits are the fields' hints, so a hint names what is taken.

import { fieldLimits, rangeProblems, type Limits } from "../../engine";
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

export type { Limits };

/**
 * Where each number field may lie with the edits laid over the configuration,
 * by key: a sensor's standard range follows the sensor chosen, a range end
 * the other end.
 */
export function limitsOf(view: PageView, edits: Edits): ReadonlyMap<string, Limits> {
  return new Map(Object.entries(fieldLimits(view.document, edits)));
}
