// The demo link: every telegram goes to an engine simulator and is answered
// at once, so time does not matter and sleep steps are skipped.

import type { ExpectedLen, Link } from "./link";

/** What the demo link needs of a simulator; the engine's Sim is one. */
export interface SimLike {
  handle(bytes: Uint8Array): Uint8Array | ArrayLike<number>;
}

export class SimLink implements Link {
  readonly instant = true;

  constructor(readonly sim: SimLike) {}

  async open(): Promise<void> {}

  async discard(): Promise<Uint8Array> {
    return new Uint8Array(0);
  }

  async transact(request: Uint8Array, _expectedLen?: ExpectedLen, _timeoutMs?: number): Promise<Uint8Array> {
    return Uint8Array.from(this.sim.handle(request));
  }

  async close(): Promise<void> {}
}
