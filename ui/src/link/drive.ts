// The flow driver: runs one engine flow to its end over a link.
//
// The flow decides everything; the driver only carries out the one step the
// flow asks for, records it in the trace log and hands the outcome back. A
// step that cannot be carried out, or not even read, is answered "failed"
// with the reason, and the flow decides what that means. Only a refusal of
// the flow itself (a fault of the caller or of the engine) ends the drive
// with an exception. The native driver (host/driver) is held to the same
// table of cases (host/driver/tests/driver_cases.json).

import type { DeviceStateCode, Done, FlowAnswer, FlowErrorCode, ReplyEvent, Step } from "../engine/protocol";
import type { Clock } from "./clock";
import { systemClock } from "./clock";
import type { Link } from "./link";
import type { TraceLog } from "./trace";

/** What the driver needs of a flow; the engine's Flow is one. */
export interface DrivableFlow {
  start(): FlowAnswer;
  resume(event: ReplyEvent, bytes: Uint8Array, errorText: string): FlowAnswer;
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
  /** The flow's code, or "unplugged" when the connection found its port gone (connection.ts). */
  code: FlowErrorCode | "unplugged";
  /** The device state after a failed write, when the flow reported one. */
  state?: DeviceStateCode;
  ok?: undefined;
}

export type FlowOutcome = FlowSuccess | FlowFailure;

/**
 * One step as the driver carried it out: what it asked of the line and how
 * long it took. No telegram content, so a record can be handed on freely.
 */
export interface StepTiming {
  /** The step's kind, or "unreadable" for a step that could not be read. */
  do: Step["do"] | "unreadable";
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
  let answer = flow.start();
  for (;;) {
    if ("done" in answer) {
      const outcome = outcomeOf(answer);
      record({ start, ms: clock.now() - start, outcome: outcome.error === undefined ? "ok" : outcome.code, steps });
      return outcome;
    }

    const stepStart = clock.now();
    let reply: Reply;
    let timing: StepTiming;
    if ("unreadable" in answer) {
      timing = { do: "unreadable", ms: 0 };
      reply = failed(answer.unreadable);
    } else {
      timing = { do: answer.do, ms: 0 };
      try {
        reply = await carryOut(answer, timing, flow, link, log, backupTarget, clock);
      } catch (e) {
        reply = failed(errorMessage(e));
      }
    }
    if (reply.event === "failed") timing.failed = true;
    timing.ms = clock.now() - stepStart;
    steps.push(timing);
    answer = flow.resume(reply.event, reply.bytes, reply.errorText);
  }
}

interface Reply {
  event: ReplyEvent;
  bytes: Uint8Array;
  errorText: string;
}

const NO_BYTES = new Uint8Array(0);

function done(event: ReplyEvent, bytes: Uint8Array = NO_BYTES): Reply {
  return { event, bytes, errorText: "" };
}

function failed(errorText: string): Reply {
  return { event: "failed", bytes: NO_BYTES, errorText };
}

/** Carries out one step; a failure of the link, the wait or the backup target throws. */
async function carryOut(
  step: Step,
  timing: StepTiming,
  flow: DrivableFlow,
  link: Link,
  log: TraceLog,
  backupTarget: BackupTarget,
  clock: Clock,
): Promise<Reply> {
  switch (step.do) {
    case "open":
      log.restart();
      timing.baud = step.baud;
      await link.open(step.baud, step.rts, step.dtr);
      return done("opened");
    case "discard": {
      // Stale input may be a whole earlier answer, secrets and all, and
      // nothing tells which bytes those are: only its size is kept.
      const thrown = await link.discard();
      if (thrown.length > 0) {
        log.discarded.push(thrown.length);
        log.note(`discarded after open: ${thrown.length} B`);
      }
      return done("discarded");
    }
    case "transact": {
      const request = Uint8Array.from(step.bytes);
      const sendTime = log.timeOfDay();
      const started = clock.now();
      timing.timeoutMs = step.timeoutMs;
      timing.requestBytes = request.length;
      const answer = await link.transact(request, (b) => flow.expectedLen(b), step.timeoutMs);
      timing.answerBytes = answer.length;
      timing.expectedBytes = flow.expectedLen(answer);
      log.exchange(sendTime, request, answer, clock.now() - started, {
        tx: step.secretTx,
        rx: step.secretRx,
        rxHead: step.rxHead,
        rxLength: step.rxLength,
      });
      return done("received", answer);
    }
    case "sleep":
      timing.sleepMs = step.ms;
      if (!link.instant) await clock.sleep(step.ms);
      return done("slept");
    case "saveBackup": {
      if (backupTarget === "skip") return done("skipped");
      if (backupTarget === undefined) throw new Error("no backup target given");
      const bytes = Uint8Array.from(step.bytes);
      await backupTarget(step.name, bytes);
      log.note(`backup saved: ${step.name} (${bytes.length} B)`);
      return done("saved");
    }
    case "note":
      log.note(step.text);
      return done("noted");
  }
}

/** The message of an error, or its text form when it has none. */
export function errorMessage(e: unknown): string {
  if (typeof e === "object" && e !== null && "message" in e && typeof e.message === "string") {
    return e.message;
  }
  return String(e);
}

function outcomeOf(answer: Done): FlowOutcome {
  if (answer.error === undefined) return { ok: answer.ok };
  const failure: FlowFailure = { error: answer.error, code: answer.code };
  if (answer.state !== undefined) failure.state = answer.state;
  return failure;
}
