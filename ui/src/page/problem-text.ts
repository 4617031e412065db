import type { PageProblem, Texts } from "./model";

/** The translated message of a check or save failure, without technical details. */
export function problemText(problem: PageProblem, t: Texts): string {
  switch (problem.code) {
    case "valueMissing":
      return t("errValueMissing", problem.params);
    case "reducedRange":
      return t("errReducedRange", problem.params);
    default:
      return t("errUnknown");
  }
}
