// The link through the host's serial commands: the one the desktop uses.
//
// The host keeps the port open between flows. This link remembers the line
// settings of its last successful open and skips `link_open` while they stay
// the same; after any failed command it forgets them, so the next flow's open
// reopens the port in the host, which is how a broken exchange recovers.
// After a time-out it waits for a quiet line before the next request
// (late-answer.ts).

import { systemClock, type Clock } from "./clock";
import { parseByteArray, type HostInvoke } from "./host";
import { LateAnswerGuard } from "./late-answer";
import { sameSettings, type ExpectedLen, type LineSettings, type Link } from "./link";

/** Longest single wait handed to `link_receive`, so that answers are picked up promptly. */
export const RECEIVE_SLICE_MS = 50;

export class NativeLink implements Link {
  readonly instant = false;
  /** How many opens were served without calling the host. */
  reuses = 0;
  #memo: LineSettings | null = null;
  readonly #late = new LateAnswerGuard();

  constructor(
    readonly port: string,
    private readonly invoke: HostInvoke,
    private readonly clock: Clock = systemClock,
  ) {}

  async open(baud: number, rts: boolean, dtr: boolean): Promise<void> {
    const settings = { baud, rts, dtr };
    if (sameSettings(this.#memo, settings)) {
      this.reuses++;
      return;
    }
    this.#memo = null;
    await this.invoke("link_open", { name: this.port, baud, rts, dtr });
    this.#memo = settings;
  }

  async discard(): Promise<Uint8Array> {
    await this.#failureForgets(() => this.invoke("link_discard", {}));
    return new Uint8Array(0);
  }

  transact(request: Uint8Array, expectedLen: ExpectedLen, timeoutMs: number): Promise<Uint8Array> {
    return this.#failureForgets(async () => {
      // `link_receive` returns at the first bytes, or empty after a whole quiet wait.
      await this.#late.beforeRequest(
        async (waitMs) => parseByteArray("link_receive", await this.invoke("link_receive", { waitMs })).length,
        () => this.clock.now(),
      );
      await this.invoke("link_send", { bytes: Array.from(request) });
      const deadline = this.clock.now() + timeoutMs;
      let answer: Uint8Array = new Uint8Array(0);
      while (answer.length < expectedLen(answer)) {
        const remaining = deadline - this.clock.now();
        if (remaining <= 0) break;
        const waitMs = Math.ceil(Math.min(remaining, RECEIVE_SLICE_MS));
        const chunk = parseByteArray("link_receive", await this.invoke("link_receive", { waitMs }));
        if (chunk.length > 0) answer = concat(answer, chunk);
      }
      this.#late.ended(answer, expectedLen);
      return answer;
    });
  }

  async close(): Promise<void> {
    this.#memo = null;
    this.#late.forget();
    await this.invoke("link_close", {});
  }

  /** Any failure of an exchange leaves the line in doubt: the next open reopens it. */
  async #failureForgets<T>(work: () => Promise<T>): Promise<T> {
    try {
      return await work();
    } catch (e) {
      this.#memo = null;
      throw e;
    }
  }
}

function concat(a: Uint8Array, b: Uint8Array): Uint8Array {
  const out = new Uint8Array(a.length + b.length);
  out.set(a);
  out.set(b, a.length);
  return out;
}
