// What support needs to see of a failure: the connection's latest runs, each
// with its step records and every trace line it wrote, copied when the run
// ends, so that later runs do not change what was seen. A run that fails at
// its first command on the line (the adapter pulled during live values)
// wrote nothing itself, and one that found the device silent shows only its
// own unanswered requests: what led to the failure is in the runs before.
// Every line is the driver's, whose secret bytes are masked already; step
// records carry no telegram content at all.
//
// Evidence travels beside a failure, not in it: a failed outcome and the
// problem made from it stay the plain values every screen and test compares,
// and whoever saves a support file asks for the evidence of the problem.

import type { FlowRecord } from "./drive";

export interface FlowEvidence {
  /** The trace lines of the runs below, oldest first: all that each run wrote, also before its own later opens. */
  trace: readonly string[];
  /** The connection's latest runs, oldest first, the failed one last. */
  runs: readonly FlowRecord[];
}

/** The runs a connection remembers: enough for a connect, a write or a minute of live values. */
export const KEPT_RUNS = 20;

interface JournalEntry {
  run: FlowRecord;
  trace: readonly string[];
}

/** The latest runs of one connection. */
export class RunJournal {
  #entries: JournalEntry[] = [];

  /** Keeps a finished run with the trace lines it wrote. */
  add(run: FlowRecord, trace: readonly string[]): void {
    this.#entries.push({ run, trace: [...trace] });
    if (this.#entries.length > KEPT_RUNS) this.#entries.splice(0, this.#entries.length - KEPT_RUNS);
  }

  evidence(): FlowEvidence {
    return {
      trace: this.#entries.flatMap((e) => e.trace),
      runs: this.#entries.map((e) => ({ ...e.run, steps: [...e.run.steps] })),
    };
  }
}

const attached = new WeakMap<object, FlowEvidence>();

/** `value` with `evidence` attached; returns `value` itself. */
export function withEvidence<T extends object>(value: T, evidence: FlowEvidence | undefined): T {
  if (evidence) attached.set(value, evidence);
  return value;
}

/** The evidence attached to a failure or to the problem made from it. */
export function evidenceOf(value: object): FlowEvidence | undefined {
  return attached.get(value);
}
