// The flow driver: runs one engine flow to its end over a link.
//
// The flow decides everything; the driver only carries out the one step the
// flow asks for, records it in the trace log and hands the outcome back. A
// step that cannot be carried out is answered "failed" with the reason, and
// the flow decides what that means. Only a refusal of the flow itself (a
// fault of the caller or of the engine) ends the drive with an exception.

import type { Clock } from "./clock";
import { systemClock } from "./clock";
import { hex } from "./hex";
import type { Link } from "./link";
import type { TraceLog } from "./trace";

/** What the driver needs of a flow; the engine's Flow is one. */
export interface DrivableFlow {
  start(): string;
  resume(event: string, bytes: Uint8Array, errorText: string): string;
  expectedLen(bytes: Uint8Array): number;
}

/**
 * Where backup files go: "skip" answers every backup step "skipped"; a
 * function stores the bytes (and fails by throwing or rejecting); without a
 * target a backup step fails.
 */
export type BackupTarget = "skip" | ((name: string, bytes: Uint8Array) => void | Promise<void>) | undefined;

export interface FlowSuccess {
  ok: unknown;
  error?: undefined;
}

export interface FlowFailure {
  error: string;
  code: string;
  /** The device state after a failed write, when the flow reported one. */
  state?: string;
  ok?: undefined;
}

export type FlowOutcome = FlowSuccess | FlowFailure;

/**
 * One step as the driver carried it out: what it asked of the line and how
 * long it took. No telegram content, so a record can be handed on freely.
 */
export interface StepTiming {
  do: string;
  ms: number;
  failed?: true;
  /** open: the rate. */
  baud?: number;
  /** sleep: the time asked for. */
  sleepMs?: number;
  /** transact: the time-out, the sizes sent and collected, and what the flow expected of the collected answer. */
  timeoutMs?: number;
  requestBytes?: number;
  answerBytes?: number;
  expectedBytes?: number;
}

/** One run of a flow, from its start to its done object. */
export interface FlowRecord {
  /** When it started, on the clock's time line (the page's performance time line by default). */
  start: number;
  ms: number;
  /** "ok", or the failure's code. */
  outcome: string;
  steps: StepTiming[];
}

/** Where finished runs are recorded. */
export type FlowRecorder = (record: FlowRecord) => void;

/** The name of the page's performance measures of flow runs. */
export const FLOW_MEASURE = "qelva flow";
/** Measures kept on the time line; the live view adds one a second. */
const KEPT_MEASURES = 120;
let measuresKept = 0;

/**
 * Puts a run on the page's performance time line, as a measure named
 * FLOW_MEASURE whose detail holds the outcome and the steps: the developer
 * tools show where a connect or a write spent its time, and automation reads
 * it with performance.getEntriesByName(FLOW_MEASURE). Only the latest runs
 * are kept. Timing must never break a flow, so any failure here is ignored.
 */
export const recordOnTimeline: FlowRecorder = (record) => {
  try {
    if (typeof performance === "undefined" || typeof performance.measure !== "function") return;
    if (++measuresKept > KEPT_MEASURES) {
      performance.clearMeasures(FLOW_MEASURE);
      measuresKept = 1;
    }
    performance.measure(FLOW_MEASURE, {
      start: record.start,
      duration: record.ms,
      detail: { outcome: record.outcome, steps: record.steps },
    });
  } catch {
    // A time line that refuses the entry loses only the entry.
  }
};

export interface DriveOptions {
  clock?: Clock;
  /** Gets the record of the run when it ends; the default puts it on the performance time line. */
  record?: FlowRecorder;
}

export async function driveFlow(
  flow: DrivableFlow,
  link: Link,
  log: TraceLog,
  backupTarget: BackupTarget,
  options: DriveOptions = {},
): Promise<FlowOutcome> {
  const clock = options.clock ?? systemClock;
  const record = options.record ?? recordOnTimeline;
  const start = clock.now();
  const steps: StepTiming[] = [];
  let message = parseObject(flow.start());
  for (;;) {
    if ("done" in message) {
      const outcome = outcomeOf(message);
      record({ start, ms: clock.now() - start, outcome: outcome.error === undefined ? "ok" : outcome.code, steps });
      return outcome;
    }

    let event = "";
    let answer: Uint8Array = new Uint8Array(0);
    let errorText = "";
    const timing: StepTiming = { do: String(message.do), ms: 0 };
    const stepStart = clock.now();
    try {
      switch (message.do) {
        case "open":
          log.restart();
          timing.baud = num(message, "baud");
          await link.open(timing.baud, bool(message, "rts"), bool(message, "dtr"));
          event = "opened";
          break;
        case "discard": {
          const thrown = await link.discard();
          if (thrown.length > 0) {
            log.discarded.push(thrown);
            log.note(`discarded after open: ${hex(thrown)}`);
          }
          event = "discarded";
          break;
        }
        case "transact": {
          const request = byteArray(message, "bytes");
          const timeoutMs = num(message, "timeoutMs");
          const sendTime = log.timeOfDay();
          const started = clock.now();
          timing.timeoutMs = timeoutMs;
          timing.requestBytes = request.length;
          answer = await link.transact(request, (b) => flow.expectedLen(b), timeoutMs);
          timing.answerBytes = answer.length;
          timing.expectedBytes = flow.expectedLen(answer);
          log.exchange(sendTime, request, answer, clock.now() - started);
          event = "received";
          break;
        }
        case "sleep": {
          const ms = num(message, "ms");
          timing.sleepMs = ms;
          if (!link.instant) await clock.sleep(ms);
          event = "slept";
          break;
        }
        case "saveBackup": {
          const name = str(message, "name");
          const bytes = byteArray(message, "bytes");
          if (backupTarget === "skip") {
            event = "skipped";
          } else if (backupTarget === undefined) {
            throw new Error("no backup target given");
          } else {
            await backupTarget(name, bytes);
            log.note(`backup saved: ${name} (${bytes.length} B)`);
            event = "saved";
          }
          break;
        }
        case "note":
          log.note(str(message, "text"));
          event = "noted";
          break;
        default:
          // An unknown step is answered with no event at all, which the flow
          // refuses: a driver older than its engine must not guess.
          break;
      }
    } catch (e) {
      event = "failed";
      answer = new Uint8Array(0);
      errorText = errorMessage(e);
      timing.failed = true;
    }
    timing.ms = clock.now() - stepStart;
    steps.push(timing);
    message = parseObject(flow.resume(event, answer, errorText));
  }
}

/** The message of an error, or its text form when it has none. */
export function errorMessage(e: unknown): string {
  if (typeof e === "object" && e !== null && "message" in e && typeof e.message === "string") {
    return e.message;
  }
  return String(e);
}

type Message = Record<string, unknown>;

function parseObject(text: string): Message {
  const value: unknown = JSON.parse(text);
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw new Error(`flow answered neither a step nor a done object: ${text}`);
  }
  return value as Message;
}

function outcomeOf(done: Message): FlowOutcome {
  if (!("error" in done)) return { ok: done.ok };
  const failure: FlowFailure = {
    error: String(done.error),
    code: typeof done.code === "string" ? done.code : "unknown",
  };
  if (typeof done.state === "string" && done.state !== "") failure.state = done.state;
  return failure;
}

// A step with a missing or mistyped field cannot be carried out; it is
// answered "failed" like any other step that could not be done.

function num(step: Message, key: string): number {
  const v = step[key];
  if (typeof v !== "number" || !Number.isFinite(v) || v < 0) {
    throw new Error(`step ${String(step.do)}: ${key} is not a non-negative number`);
  }
  return v;
}

function bool(step: Message, key: string): boolean {
  const v = step[key];
  if (typeof v !== "boolean") throw new Error(`step ${String(step.do)}: ${key} is not a boolean`);
  return v;
}

function str(step: Message, key: string): string {
  const v = step[key];
  if (typeof v !== "string") throw new Error(`step ${String(step.do)}: ${key} is not a text`);
  return v;
}

function byteArray(step: Message, key: string): Uint8Array {
  const v = step[key];
  if (!Array.isArray(v) || !v.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) {
    throw new Error(`step ${String(step.do)}: ${key} is not a byte array`);
  }
  return Uint8Array.from(v as number[]);
}

