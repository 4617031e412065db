// Test doubles for the flow driver: a flow that asks a fixed list of steps,
// and a link that records what it was asked to do.

import { readFlowAnswer, type FlowAnswer, type ReplyEvent } from "../../engine/protocol";
import type { DrivableFlow } from "../drive";
import type { ExpectedLen, Link } from "../link";

const EVENTS = ["opened", "discarded", "received", "slept", "saved", "skipped", "noted", "failed"];

export interface Reply {
  event: string;
  bytes: number[];
  errorText: string;
}

/**
 * Asks its steps in order and then ends with `done`, which may depend on the
 * replies. Steps and done object go out as JSON text through the binding's
 * reader, as the engine's do; a step given as text is sent as it stands.
 * Like the engine, it refuses an event name it does not know.
 */
export class ScriptFlow implements DrivableFlow {
  readonly replies: Reply[] = [];
  #next = 0;

  constructor(
    private readonly steps: (object | string)[],
    private readonly done: object | ((replies: Reply[]) => object) = { done: true, ok: null },
    public lengthOf: (answer: Uint8Array) => number = () => 0,
  ) {}

  start(): FlowAnswer {
    return this.#emit();
  }

  resume(event: ReplyEvent, bytes: Uint8Array, errorText: string): FlowAnswer {
    if (!EVENTS.includes(event)) throw new Error(`unknown reply '${event}'`);
    this.replies.push({ event, bytes: Array.from(bytes), errorText });
    return this.#emit();
  }

  expectedLen(bytes: Uint8Array): number {
    return this.lengthOf(bytes);
  }

  #emit(): FlowAnswer {
    if (this.#next < this.steps.length) {
      const step = this.steps[this.#next++];
      return readFlowAnswer(typeof step === "string" ? step : JSON.stringify(step));
    }
    return readFlowAnswer(JSON.stringify(typeof this.done === "function" ? this.done(this.replies) : this.done));
  }
}

/** A link that records its calls and answers from a script. */
export class RecordingLink implements Link {
  readonly calls: string[] = [];
  discardBytes: number[] = [];
  answer: (request: Uint8Array, expectedLen: ExpectedLen) => number[] | Promise<number[]> = () => [];
  failOn: Partial<Record<"open" | "discard" | "transact" | "close", unknown>> = {};

  constructor(readonly instant = false) {}

  async open(baud: number, rts: boolean, dtr: boolean): Promise<void> {
    this.calls.push(`open ${baud} ${rts} ${dtr}`);
    this.#maybeFail("open");
  }

  async discard(): Promise<Uint8Array> {
    this.calls.push("discard");
    this.#maybeFail("discard");
    return Uint8Array.from(this.discardBytes);
  }

  async transact(request: Uint8Array, expectedLen: ExpectedLen, timeoutMs: number): Promise<Uint8Array> {
    this.calls.push(`transact ${Array.from(request).join(",")} ${timeoutMs}`);
    this.#maybeFail("transact");
    return Uint8Array.from(await this.answer(request, expectedLen));
  }

  async close(): Promise<void> {
    this.calls.push("close");
    this.#maybeFail("close");
  }

  #maybeFail(op: keyof RecordingLink["failOn"]): void {
    if (op in this.failOn) throw this.failOn[op];
  }
}

/** A clock that moves only when told to, or when something sleeps on it. */
export class ManualClock {
  t = 0;
  readonly sleeps: number[] = [];

  now = (): number => this.t;

  sleep = async (ms: number): Promise<void> => {
    this.sleeps.push(ms);
    this.t += ms;
  };
}
