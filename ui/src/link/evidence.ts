// What support needs to see of a failure: the trace of the run that failed
// and the step records of the connection's latest runs, copied when the run
// ends, so that later runs sharing the log do not change what was seen.
// The trace is the driver's, whose secret bytes are masked already; step
// records carry no telegram content at all.
//
// Evidence travels beside a failure, not in it: a failed outcome and the
// problem made from it stay the plain values every screen and test compares,
// and whoever saves a support file asks for the evidence of the problem.

import type { FlowRecord } from "./drive";

export interface FlowEvidence {
  /** The failed run's trace lines (those since the line was last opened). */
  trace: readonly string[];
  /** The connection's latest runs, oldest first, the failed one last. */
  runs: readonly FlowRecord[];
}

/** The runs a connection remembers: enough for a connect, a write or a minute of live values. */
export const KEPT_RUNS = 20;

/** The latest runs of one connection. */
export class RunJournal {
  #runs: FlowRecord[] = [];

  add(run: FlowRecord): void {
    this.#runs.push(run);
    if (this.#runs.length > KEPT_RUNS) this.#runs.splice(0, this.#runs.length - KEPT_RUNS);
  }

  evidence(trace: readonly string[]): FlowEvidence {
    return { trace: [...trace], runs: this.#runs.map((r) => ({ ...r, steps: [...r.steps] })) };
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
