// A plan the engine refused because of a value the user entered. The engine
// names the field first ("linResHigh: 12000 outside 1..=9999", "tagText:
// needs at most 6 printable ASCII characters"): the entry is the user's to
// fix, so it reads as an input problem naming the field as the page shows
// it (with its range in display units where the value lies outside it), not
// as an unexpected device answer with its advice to call support.

import { displayNumber } from "../engine";
import type { ProblemInfo } from "../shared";
import { presentedField } from "../page/model";
import type { FormatContext, WriteStep } from "./format";

/** The engine's text for a number outside its field's limits: "<field>: <value> outside <min>..=<max>". */
const OUTSIDE_RANGE = /^[^:]+: \S+ outside /;

export function asInputProblem(problem: ProblemInfo, step: WriteStep, ctx: FormatContext): ProblemInfo {
  if (problem.code !== "device") return problem;
  // A value the tool derived itself is not the user's to fix.
  const derived = new Set(step.derived ?? []);
  const id = Object.keys(step.sets).find((id) => !derived.has(id) && problem.detail.startsWith(`${id}: `));
  const field = id === undefined ? undefined : presentedField(ctx.old, step.block, id);
  if (!field) return problem;
  if (field.min !== undefined && field.max !== undefined && OUTSIDE_RANGE.test(problem.detail)) {
    // Written as the field shows its numbers, like the page's own range messages.
    const shown = (n: number) => displayNumber(ctx.lang, n, field.divisor);
    return { code: "outOfRange", detail: problem.detail, params: { field: field.label, min: shown(field.min), max: shown(field.max) } };
  }
  return { code: "valueRefused", detail: problem.detail, params: { field: field.label } };
}
