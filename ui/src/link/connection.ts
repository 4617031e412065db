// One connected device: the link made from what the user connected to, and
// the queue through which every flow and the final close run, one at a time.
//
// The desktop host has one serial link for the whole page, and its close
// names no port. So every connection through the host runs on one queue in
// front of that link: the close of a connection the user left runs before
// the first open of the next one, never after it.
//
// The host notices no pulled adapter (or ended simulator): the next command
// fails with the system's text, "io" for the flow. So after an "io" failure a
// desktop connection asks the host's port list: a port no longer listed is
// unplugged, and the run ends "unplugged", as the browser's disconnect event
// reports it, with the listeners of onUnplugged told.

import type { Clock } from "./clock";
import { driveFlow, recordOnTimeline, type BackupTarget, type DrivableFlow, type FlowFailure, type FlowOutcome } from "./drive";
import { RunJournal, withEvidence } from "./evidence";
import { listPorts, type HostInvoke } from "./host";
import type { Link } from "./link";
import { NativeLink } from "./native";
import { RunQueue } from "./queue";
import { SerialLink, type SerialPortLike } from "./serial";
import { SimLink, type SimLike } from "./sim";
import { TraceLog } from "./trace";

/** What the user connected to. */
export type LinkSource =
  | { kind: "desktop"; port: string }
  | { kind: "demo"; index: number; sim: SimLike }
  | { kind: "serial"; port: SerialPortLike };

export interface ConnectionOptions {
  /** The host's command channel; needed for a "desktop" source. */
  invoke?: HostInvoke;
  /** The queue in front of the line, shared by every connection that reaches the same one; a queue of its own by default. */
  queue?: RunQueue;
  clock?: Clock;
}

/** What a run on a connection that was closed ends with: it must not reopen a line another connection may hold. */
export const CLOSED_CONNECTION: FlowFailure = { error: "connection closed", code: "io" };

/** Makes the link that reaches the device a source names. */
export function makeLink(source: LinkSource, options: ConnectionOptions = {}): Link {
  switch (source.kind) {
    case "desktop":
      if (!options.invoke) throw new Error("a desktop connection needs the host's command channel");
      return new NativeLink(source.port, options.invoke, options.clock);
    case "demo":
      return new SimLink(source.sim);
    case "serial":
      return new SerialLink(source.port);
  }
}

export class DeviceConnection {
  readonly link: Link;
  readonly #queue: RunQueue;
  readonly #clock: Clock | undefined;
  readonly #journal = new RunJournal();
  readonly #invoke: HostInvoke | undefined;
  readonly #unplugListeners = new Set<() => void>();
  #closed = false;

  constructor(
    readonly source: LinkSource,
    options: ConnectionOptions = {},
  ) {
    this.link = makeLink(source, options);
    this.#queue = options.queue ?? new RunQueue();
    this.#clock = options.clock;
    this.#invoke = options.invoke;
  }

  /** Calls `listener` when a run finds the connection's port gone; returns the unsubscribe. */
  onUnplugged(listener: () => void): () => void {
    this.#unplugListeners.add(listener);
    return () => this.#unplugListeners.delete(listener);
  }

  /**
   * Queues one run of a flow on this connection; completes with the driver's
   * outcome, a failure with its evidence attached (evidenceOf).
   */
  run(flow: DrivableFlow, log: TraceLog = new TraceLog(), backupTarget?: BackupTarget): Promise<FlowOutcome> {
    if (this.#closed) return Promise.resolve({ ...CLOSED_CONNECTION });
    return this.#queue.push(async (): Promise<FlowOutcome> => {
      const record = (run: Parameters<typeof recordOnTimeline>[0]) => {
        this.#journal.add(run);
        recordOnTimeline(run);
      };
      const outcome = await driveFlow(flow, this.link, log, backupTarget, { clock: this.#clock, record });
      if (outcome.error === undefined) return outcome;
      const failure = (await this.#portGone(outcome)) ? { ...outcome, code: "unplugged" as const } : outcome;
      if (failure.code === "unplugged") for (const listener of this.#unplugListeners) listener();
      return withEvidence(failure, this.#journal.evidence(log.lines));
    });
  }

  /** Whether an "io" failure of a desktop connection came from its port leaving the host's list. */
  async #portGone(failure: FlowFailure): Promise<boolean> {
    if (failure.code !== "io" || this.source.kind !== "desktop" || !this.#invoke) return false;
    const port = this.source.port;
    try {
      return !(await listPorts(this.#invoke)).some((p) => p.name === port);
    } catch {
      // A list that cannot be had proves nothing: the failure stays what it was.
      return false;
    }
  }

  /** Queues the closing of the link behind every flow queued so far; later runs are refused. */
  close(): Promise<void> {
    this.#closed = true;
    return this.#queue.push(() => this.link.close());
  }
}
