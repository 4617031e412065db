import { evidenceOf, withEvidence } from "../link/evidence";
import { text, type Lang, type TextKey, type TextParams } from "../texts";

/** The device state a failed write leaves behind. */
export type DeviceState = "unchanged" | "written" | "mixed" | "unknown";

/** The one form in which every error reaches the screen. */
export interface ProblemInfo {
  /** The kind of error; picks the message. */
  code: string;
  /** Technical text, shown only in the collapsed details; may be empty. */
  detail: string;
  /** Only for write failures: the device state after the failure. */
  state?: DeviceState;
  /** Only for input check errors: values put into the message. */
  params?: TextParams;
}

/**
 * An input check that the user interface makes itself (a missing value, a
 * reduced range outside its limits, a file that is no configuration). The
 * message carries the technical text; `params` fill the translated message.
 */
export class CheckError extends Error {
  constructor(
    readonly code: "valueMissing" | "reducedRange" | "fileInvalid",
    message: string,
    readonly params?: TextParams,
  ) {
    super(message);
    this.name = "CheckError";
  }
}

/** A failed flow as the flow driver reports it. */
export interface FlowFailure {
  error: string;
  code: string;
  state?: string;
}

const MESSAGE_KEYS: Readonly<Record<string, TextKey>> = {
  noDevice: "errNoDevice",
  transfer: "errTransfer",
  io: "errPort",
  port: "errPort",
  silActive: "errSil",
  silChange: "errSil",
  changedSincePlan: "errChanged",
  corruptBlock: "errCorrupt",
  backupFailed: "errBackup",
  backupMismatch: "errBackupMismatch",
  backupCorrupt: "errBackupCorrupt",
  device: "errDevice",
  unplugged: "unplugged",
  valueMissing: "errValueMissing",
  outOfRange: "errOutOfRange",
  notNumber: "errNotNumber",
  tooPrecise: "errTooPrecise",
  textTooLong: "errTooLong",
  valueRefused: "errValueRefused",
  reducedRange: "errReducedRange",
  fileInvalid: "errFile",
  fileUnreadable: "errFileRead",
};

const STATE_KEYS: Readonly<Record<DeviceState, TextKey>> = {
  unchanged: "stateUnchanged",
  written: "stateWritten",
  mixed: "stateMixed",
  unknown: "stateUnknown",
};

/** Input checks: the user's entries need fixing; nothing was written to a device. */
const INPUT_CHECKS = new Set([
  "valueMissing",
  "outOfRange",
  "notNumber",
  "tooPrecise",
  "textTooLong",
  "reducedRange",
  "valueRefused",
]);

/**
 * Codes whose detail would only repeat the message or mean nothing to the
 * user. A refused value keeps its detail: the engine's reason ("at most 6
 * printable ASCII characters") is what the user needs to mend the entry.
 */
const NO_DETAILS = new Set(["unplugged", "valueMissing", "outOfRange", "notNumber", "tooPrecise", "textTooLong", "reducedRange"]);

/** Whether the problem is one of the user's entries rather than a failure of the tool, a file or the device. */
export function isInputProblem(problem: ProblemInfo): boolean {
  return INPUT_CHECKS.has(problem.code);
}

function isDeviceState(value: unknown): value is DeviceState {
  return typeof value === "string" && Object.hasOwn(STATE_KEYS, value);
}

/**
 * The text key for a problem. `loaded` says whether a configuration is on
 * screen: a device that was identified and then stops answering is "gone",
 * not "not found".
 */
export function messageKey(problem: ProblemInfo, loaded: boolean): TextKey {
  if (problem.code === "writeFailed" && problem.state && isDeviceState(problem.state)) {
    return STATE_KEYS[problem.state];
  }
  if (problem.code === "noDevice" && loaded) return "errDeviceGone";
  return Object.hasOwn(MESSAGE_KEYS, problem.code) ? MESSAGE_KEYS[problem.code] : "errUnknown";
}

export function problemMessage(lang: Lang, problem: ProblemInfo, loaded: boolean): string {
  return text(lang, messageKey(problem, loaded), problem.params);
}

/**
 * Whether the remedy is writing a backup back: the stored configuration is
 * damaged, a write stopped halfway and left the device partly written, or
 * the backup chosen does not fit or is damaged itself (another one, then).
 */
export function offersRestore(problem: ProblemInfo): boolean {
  if (problem.code === "writeFailed") return problem.state === "mixed";
  return problem.code === "corruptBlock" || problem.code === "backupMismatch" || problem.code === "backupCorrupt";
}

/** Whether the notice offers the collapsed technical details. */
export function showsDetails(problem: ProblemInfo): boolean {
  return problem.detail !== "" && !NO_DETAILS.has(problem.code);
}

/**
 * A failed flow: its code, its text as detail, and the device state when it
 * has one; the failure's evidence stays attached to the problem.
 */
export function problemFromFlow(failure: FlowFailure): ProblemInfo {
  const problem: ProblemInfo = { code: failure.code, detail: failure.error };
  if (isDeviceState(failure.state)) problem.state = failure.state;
  return withEvidence(problem, evidenceOf(failure));
}

/** A failure of the browser's own serial-port access. */
export function problemFromPort(error: { name: string; message: string }): ProblemInfo {
  return { code: "port", detail: `${error.name}: ${error.message}` };
}

function isFlowFailure(value: unknown): value is FlowFailure {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.error === "string" && typeof v.code === "string";
}

/** Any thrown or returned error, normalised to a `ProblemInfo`. */
export function toProblem(error: unknown): ProblemInfo {
  if (error instanceof CheckError) {
    const problem: ProblemInfo = { code: error.code, detail: error.message };
    if (error.params) problem.params = error.params;
    return problem;
  }
  if (isFlowFailure(error)) return problemFromFlow(error);
  if (error instanceof Error) return { code: "unknown", detail: error.message };
  return { code: "unknown", detail: String(error) };
}
