// A plan the engine refused because of a value the user entered. The engine
// names the field first ("linResHigh: 12000 outside 1..=9999"): the entry is
// the user's to fix, so it reads as the page's own range message naming the
// field and its range in display units, not as an unexpected device answer.

import type { ProblemInfo } from "../problem";
import { presentedField } from "../page/model";
import type { FormatContext, WriteStep } from "./format";

export function asInputProblem(problem: ProblemInfo, step: WriteStep, ctx: FormatContext): ProblemInfo {
  if (problem.code !== "device") return problem;
  const derived = new Set(step.derived ?? []);
  const id = Object.keys(step.sets).find((id) => !derived.has(id) && problem.detail.startsWith(`${id}: `));
  const field = id === undefined ? undefined : presentedField(ctx.view, step.block, id);
  if (field?.min === undefined || field.max === undefined) return problem;
  return { code: "outOfRange", detail: problem.detail, params: { field: field.label, min: field.min, max: field.max } };
}
