// After a time-out the device may still answer: a loaded machine or adapter
// delivers an answer a few tens of milliseconds after its time-out. Emptying
// the input before the next request does not catch it (it has not arrived
// yet), and it would be collected together with the next answer, which then
// fails as too long. So after a time-out a link waits, before its next
// request, until the line has been quiet for QUIET_MS (MAX_SETTLE_MS at most,
// for a line that never goes quiet), and throws away what came. The command
// line's link keeps the same rule (cli/command_link.hpp).

import type { ExpectedLen } from "./link";

export const QUIET_MS = 150;
export const MAX_SETTLE_MS = 1000;

/**
 * Waits up to `waitMs` for input and resolves to how many bytes came (0: the
 * line was quiet all that time). A link may return early on the first bytes.
 */
export type Arrivals = (waitMs: number) => Promise<number>;

/** Remembers whether a late answer may be on its way, and waits it out before the next request. */
export class LateAnswerGuard {
  #possible = false;

  /** Notes how an exchange ended: short of its expected length, the device may still be answering. */
  ended(answer: Uint8Array, expectedLen: ExpectedLen): void {
    this.#possible = answer.length < expectedLen(answer);
  }

  /** Before a request: after a time-out, waits for a quiet line; the caller then throws the input away. */
  async beforeRequest(arrivals: Arrivals, now: () => number): Promise<void> {
    if (!this.#possible) return;
    const deadline = now() + MAX_SETTLE_MS;
    while (now() < deadline) {
      if ((await arrivals(QUIET_MS)) === 0) break;
    }
    this.#possible = false;
  }

  /** A closed line has nothing on its way. */
  forget(): void {
    this.#possible = false;
  }
}
