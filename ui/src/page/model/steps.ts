// Turning the edits into write steps: one per block, each a map from field id
// to the value as text in document units, plus the values the tool derives
// itself. The rules and every check that can refuse the write before anything
// is planned are the engine's; the page asks with its own language, so that a
// refusal names the field as the page shows it.

import { writeSteps, type WriteStep } from "../../engine";
import type { Edits, Result } from "./types";
import type { PageView } from "./view";

export type { WriteStep };

/** The write steps for the edits, ordered by block as in the description, or the check that refuses them. */
export function buildWriteSteps(view: PageView, edits: Edits): Result<WriteStep[]> {
  return writeSteps(view.document, edits, view.lang);
}
