// What the live view and the review dialog take from the application: the
// texts of the current language, the one problem form, and how a problem is
// drawn. They are handed in, so both screens run with the application's own
// text table and problem notice and can be tried with stand-ins.

import type { ComponentChildren } from "preact";

export type Lang = "de" | "en";

/** The text keys these two screens show. */
export type UiTextKey =
  | "reviewTitle" | "reviewDevice" | "reviewText" | "field" | "before" | "after" | "back" | "write"
  | "writeNoBackup" | "planning" | "writing" | "writingItx" | "auto" | "autoHint" | "stepOf"
  | "nothingToWrite" | "demoBackup" | "writeFailed" | "backupFile" | "close" | "yes" | "no"
  | "liveTitle" | "liveHint" | "errorsTitle" | "noErrors" | "allChecks" | "statesTitle" | "trend"
  | "pause" | "resume" | "liveOn" | "livePaused" | "liveStarting" | "secondsAgo" | "lastRead";

export type TextParams = Readonly<Record<string, string | number>>;

/** The current language's texts: a lookup in the text table and the language's number format. */
export interface UiTexts {
  lang: Lang;
  t(key: UiTextKey, params?: TextParams): string;
  num(n: number): string;
}

export type DeviceState = "unchanged" | "written" | "mixed" | "unknown";

/** The one form in which every error reaches the screen. */
export interface ProblemInfo {
  code: string;
  detail: string;
  state?: DeviceState;
  params?: TextParams;
}

/**
 * Draws the problem notice. The screens are always connected when they show
 * one; `title` is given only where the notice is not titled `errorTitle`.
 */
export type RenderProblem = (problem: ProblemInfo, title?: "writeFailed") => ComponentChildren;

const STATES: readonly string[] = ["unchanged", "written", "mixed", "unknown"];

/** A failed flow as the driver reports it. */
export function problemFromFailure(failure: { error: string; code: string; state?: string }): ProblemInfo {
  const problem: ProblemInfo = { code: failure.code, detail: failure.error };
  if (failure.state !== undefined && STATES.includes(failure.state)) problem.state = failure.state as DeviceState;
  return problem;
}

/** Anything thrown while starting or running a flow (an engine refusal, a broken link object). */
export function problemFromThrown(e: unknown): ProblemInfo {
  if (typeof e === "object" && e !== null && "message" in e && typeof e.message === "string") {
    return { code: "unknown", detail: e.message };
  }
  return { code: "unknown", detail: String(e) };
}

/** A Material Icons glyph by its ligature name; decorative. */
export function Icon(props: { name: string; class?: string }) {
  return (
    <span class={props.class ? `icon ${props.class}` : "icon"} aria-hidden="true">
      {props.name}
    </span>
  );
}
