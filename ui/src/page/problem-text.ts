import { messageKey } from "../shared";
import type { PageProblem, Texts } from "./model";

/** The translated message of a check or save failure, by the application's one mapping of problem codes. */
export function problemText(problem: PageProblem, t: Texts): string {
  return t(messageKey(problem, true), problem.params);
}
