// Shapes the device page reads from a configuration document, which arrives
// as JSON from the engine or from a file, so every key is optional here and
// the page checks what it relies on. The values a person edits and their
// labels are the engine's types.

import type { ProblemInfo } from "../../shared";
import type { Lang } from "../../texts";

export type { Lang };

/** The page's text lookup: a key of the text table and the values for its placeholders. */
export type Texts = (key: string, params?: Record<string, string | number>) => string;

export type { Condition, EditValue, Edits, Label } from "../../engine";

export type { ConfigDocument, Description, DocBlock, DocValue, EnumValue } from "../../shared";

/** A check the page makes itself before a write or a save, in the application's one problem form. */
export type PageProblem = ProblemInfo;

export type Result<T> = { ok: true; value: T } | { ok: false, problem: PageProblem };
