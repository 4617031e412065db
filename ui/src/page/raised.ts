// The page's last failed review or save, kept so that it is shown in the
// language chosen now. A refused input check is asked again of the current
// view, whose labels follow the language; any other failure is shown as it
// came. Either applies only to the edits and the document it was raised for.

import { isInputProblem } from "../shared";
import { buildWriteSteps, type ConfigDocument, type Edits, type PageProblem, type PageView } from "./model";

export interface RaisedProblem {
  problem: PageProblem;
  edits: Edits;
  document: ConfigDocument;
}

/** The problem to show now; none once the edits or the document have changed since it was raised. */
export function shownProblem(raised: RaisedProblem | null, view: PageView, edits: Edits): PageProblem | null {
  if (!raised || raised.edits !== edits || raised.document !== view.document) return null;
  if (!isInputProblem(raised.problem)) return raised.problem;
  const steps = buildWriteSteps(view, edits);
  return steps.ok ? null : steps.problem;
}
