// Polling of the live values: identify once, then one live read a second,
// the first reading dropped (it may still show the state from before the
// line was opened). Only numbers make samples; samples older than a minute
// are dropped. Everything runs on the connection's queue, so the page's own
// flows are never interleaved with a poll.

import type { DrivableFlow, FlowOutcome } from "../link";
import { liveValues } from "../engine";
import { mergeReading } from "./classify";
import { problemFromFlow, toProblem, type ProblemInfo } from "../shared";
import type { ConfigDocument } from "../shared";

export const POLL_INTERVAL_MS = 1000;
export const SAMPLE_WINDOW_MS = 60_000;

/** Time as the poller sees it; tests hand in their own. */
export interface LiveClock {
  /** Monotonic milliseconds: the one-second rhythm. */
  now(): number;
  /** Wall-clock milliseconds since the epoch: sample times and the time shown. */
  wall(): number;
  sleep(ms: number): Promise<void>;
}

export const systemLiveClock: LiveClock = {
  now: () => performance.now(),
  wall: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

/** A flow the poller runs; released after its run when it can be. */
export type LiveFlow = DrivableFlow & { free?(): void };

/** How the poller makes its flows; the engine's Flow.identify and Flow.readLive. */
export interface LiveFlows {
  identify(device: string): LiveFlow;
  /** `config`: the loaded configuration, by which the engine scales values that depend on it. */
  readLive(device: string, config: ConfigDocument): LiveFlow;
}

/** Where flows run: the device connection (its queue keeps them one at a time). */
export interface FlowRunner {
  run(flow: DrivableFlow): Promise<FlowOutcome>;
}

export interface Sample {
  /** Wall-clock milliseconds. */
  t: number;
  /** Numeric measured values by block id and field id joined by a dot. */
  values: ReadonlyMap<string, number>;
}

/** The samples of one connection; they outlive the tab, which may be left and opened again. */
export class SampleStore {
  #samples: Sample[] = [];

  get samples(): readonly Sample[] {
    return this.#samples;
  }

  /** Appends a sample, dropping those not younger than a minute relative to it. */
  add(sample: Sample): void {
    this.#samples = this.#samples.filter((s) => sample.t - s.t < SAMPLE_WINDOW_MS);
    this.#samples.push(sample);
  }

  /** The points of one value, oldest first. */
  series(key: string): { t: number; v: number }[] {
    const out: { t: number; v: number }[] = [];
    for (const s of this.#samples) {
      const v = s.values.get(key);
      if (v !== undefined) out.push({ t: s.t, v });
    }
    return out;
  }
}

const stores = new WeakMap<object, SampleStore>();

/** The sample store of a connection, made on first use and gone with the connection. */
export function samplesOf(connection: object): SampleStore {
  let store = stores.get(connection);
  if (!store) {
    store = new SampleStore();
    stores.set(connection, store);
  }
  return store;
}

export interface LiveState {
  snapshot: ConfigDocument;
  /** Polling is wanted (the user has not paused and no failure paused it). */
  running: boolean;
  /** A reading has been shown since polling started. */
  live: boolean;
  problem: ProblemInfo | null;
  /** Wall-clock time of the last shown reading. */
  lastRead: number | null;
  samples: readonly Sample[];
}

export interface PollerOptions {
  runner: FlowRunner;
  flows: LiveFlows;
  /** The loaded configuration; the snapshot starts from it and never changes it. */
  document: ConfigDocument;
  store: SampleStore;
  clock?: LiveClock;
}

interface Run {
  /** Set by pause or by leaving: no further reading starts. */
  stopped: boolean;
  /** Set by leaving: nothing more is shown. */
  left: boolean;
}

export class LivePoller {
  #state: LiveState;
  #run: Run | null = null;
  readonly #listeners = new Set<(state: LiveState) => void>();
  readonly #opts: PollerOptions;
  readonly #clock: LiveClock;
  readonly #device: string;

  constructor(opts: PollerOptions) {
    this.#opts = opts;
    this.#clock = opts.clock ?? systemLiveClock;
    this.#device = opts.document.device;
    this.#state = {
      snapshot: opts.document,
      running: true,
      live: false,
      problem: null,
      lastRead: null,
      samples: opts.store.samples,
    };
  }

  get state(): LiveState {
    return this.#state;
  }

  subscribe(listener: (state: LiveState) => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** The tab is shown: polling starts when it is wanted. */
  open(): void {
    if (this.#state.running) this.#start();
  }

  /** The tab (or the page) is left: the flow in progress completes on the queue, nothing more is shown. */
  close(): void {
    if (this.#run) {
      this.#run.stopped = true;
      this.#run.left = true;
      this.#run = null;
    }
  }

  /** The pause and resume button: clears the problem and toggles polling. */
  toggle(): void {
    if (this.#state.running) {
      if (this.#run) this.#run.stopped = true;
      this.#set({ running: false, problem: null });
    } else {
      this.#set({ running: true, problem: null });
      this.#start();
    }
  }

  #start(): void {
    if (this.#run && !this.#run.stopped) return;
    const run: Run = { stopped: false, left: false };
    this.#run = run;
    void this.#poll(run);
  }

  #set(patch: Partial<LiveState>): void {
    this.#state = { ...this.#state, ...patch };
    for (const listener of this.#listeners) listener(this.#state);
  }

  async #runFlow(make: () => LiveFlow): Promise<FlowOutcome> {
    let flow: LiveFlow | undefined;
    try {
      flow = make();
      return await this.#opts.runner.run(flow);
    } catch (e) {
      // A flow the engine refused, or a run that threw: no code of a flow fits.
      return { error: toProblem(e).detail, code: "unknown" };
    } finally {
      flow?.free?.();
    }
  }

  async #poll(run: Run): Promise<void> {
    const fail = (outcome: { error: string; code: string; state?: string }) => {
      // A failure after the stop mark concerns a poll nobody waits for any more.
      if (run.stopped) return;
      run.stopped = true;
      this.#set({ running: false, problem: problemFromFlow(outcome) });
    };
    try {
      const identified = await this.#runFlow(() => this.#opts.flows.identify(this.#device));
      if (identified.error !== undefined) return fail(identified);
      let first = true;
      while (!run.stopped) {
        const started = this.#clock.now();
        const reading = await this.#runFlow(() => this.#opts.flows.readLive(this.#device, this.#opts.document));
        if (reading.error !== undefined) return fail(reading);
        if (run.left) return;
        if (first) {
          first = false;
        } else {
          this.#show(reading.ok);
        }
        if (run.stopped) return;
        await this.#clock.sleep(Math.max(0, POLL_INTERVAL_MS - (this.#clock.now() - started)));
      }
    } finally {
      // A run started by resume cannot have shown a reading yet: its flows
      // queue behind the ones of this run.
      if (this.#state.live && !run.left) this.#set({ live: false });
    }
  }

  #show(reading: unknown): void {
    const snapshot = mergeReading(this.#state.snapshot, reading);
    const t = this.#clock.wall();
    this.#opts.store.add({ t, values: liveValues(snapshot) });
    this.#set({ snapshot, lastRead: t, live: true, samples: this.#opts.store.samples });
  }
}
