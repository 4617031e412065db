// Stand-ins for the live view's tests: a clock whose sleeps wait until the
// test moves time on, and a connection that answers identify and live reads
// from a script.

import type { DrivableFlow, FlowOutcome } from "../link";
import type { LiveClock, LiveFlow, LiveFlows } from "./poller";

export class FakeClock implements LiveClock {
  t = 0;
  wallBase = Date.UTC(2026, 11, 13, 18, 0, 0);
  readonly sleeps: number[] = [];
  #pending: { due: number; resolve: () => void }[] = [];

  now = (): number => this.t;
  wall = (): number => this.wallBase + this.t;

  sleep = (ms: number): Promise<void> => {
    this.sleeps.push(ms);
    return new Promise((resolve) => this.#pending.push({ due: this.t + ms, resolve }));
  };

  /** Moves time on by `ms`, waking every sleep that falls due on the way. */
  async advance(ms: number): Promise<void> {
    const end = this.t + ms;
    for (;;) {
      await settle();
      this.#pending.sort((a, b) => a.due - b.due);
      const next = this.#pending[0];
      if (!next || next.due > end) break;
      this.#pending.shift();
      this.t = Math.max(this.t, next.due);
      next.resolve();
    }
    this.t = end;
    await settle();
  }
}

/** Lets every promise that can settle do so. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

interface Tagged extends DrivableFlow {
  kind: "identify" | "live";
  freed: boolean;
  free(): void;
}

function tagged(kind: Tagged["kind"]): Tagged {
  return {
    kind,
    freed: false,
    start: () => ({ done: true, ok: null }),
    resume: () => ({ done: true, ok: null }),
    expectedLen: () => 0,
    free() {
      this.freed = true;
    },
  };
}

export const scriptedFlows: LiveFlows = {
  identify: () => tagged("identify") as LiveFlow,
  readLive: () => tagged("live") as LiveFlow,
};

/**
 * Answers identify with success and each live read with the next reading of
 * `readings` (the last one repeats); a reading may be a failure. A read takes
 * `readMs` on the clock; `hold` keeps the next run waiting until released.
 */
export class ScriptedConnection {
  readonly runs: string[] = [];
  identifyOutcome: FlowOutcome = { ok: { device: "ve3114" } };
  readMs = 100;
  #next = 0;
  #held: (() => void) | null = null;
  holdNext = false;

  constructor(
    readonly clock: FakeClock,
    public readings: FlowOutcome[],
  ) {}

  async run(flow: DrivableFlow): Promise<FlowOutcome> {
    const kind = (flow as Tagged).kind;
    this.runs.push(kind);
    if (this.holdNext) {
      this.holdNext = false;
      await new Promise<void>((resolve) => (this.#held = resolve));
    }
    if (kind === "identify") return this.identifyOutcome;
    this.clock.t += this.readMs;
    const outcome = this.readings[Math.min(this.#next, this.readings.length - 1)];
    this.#next++;
    return outcome;
  }

  release(): void {
    this.#held?.();
    this.#held = null;
  }
}
