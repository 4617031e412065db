// What the feature screens (device page, live view, review dialog) take from
// the application: the texts of the current language and how a problem is
// drawn. They are handed in, so each screen runs with the application's own
// text table and problem notice and can be tried with stand-ins.

import type { ComponentChildren } from "preact";
import type { Lang, TextParams } from "../texts";
import type { ProblemInfo } from "./problem";

/** The text keys the live view and the review dialog show. */
export type UiTextKey =
  | "reviewTitle" | "reviewDevice" | "reviewText" | "field" | "before" | "after" | "back" | "write"
  | "writeNoBackup" | "planning" | "writing" | "writingDevice" | "writingItx" | "leaveWhileWriting" | "auto" | "autoHint" | "setByProgram" | "stepOf"
  | "nothingToWrite" | "demoBackup" | "readFailed" | "writeFailed" | "backupFile" | "close" | "yes" | "no" | "written"
  | "restoreTitle" | "restoreFrom" | "restoreDamaged" | "restoreHidden" | "damaged"
  | "liveTitle" | "liveHint" | "errorsTitle" | "noErrors" | "allChecks" | "statesTitle" | "trend"
  | "pause" | "resume" | "liveOn" | "livePaused" | "liveStarting" | "secondsAgo" | "lastRead" | "saveCsv";

/** The current language's texts: a lookup in the text table and the language's number format. */
export interface UiTexts {
  lang: Lang;
  t(key: UiTextKey, params?: TextParams): string;
  num(n: number): string;
}

/**
 * Draws the problem notice. The screens are always connected when they show
 * one; `title` is given only where the notice is not titled `errorTitle`.
 * `close` ends the screen that shows it, for a notice whose remedy needs the
 * device page (a restore of a damaged device).
 */
export type RenderProblem = (problem: ProblemInfo, title?: "readFailed" | "writeFailed", close?: () => void) => ComponentChildren;
