// The trace log: the one log of the system, kept in memory for a run or for
// several runs that share it.

import type { ByteRange } from "../engine/protocol";
import { hex } from "./hex";

/**
 * The bytes of one exchange that carry a secret, as the transact step names
 * them: the answer's ranges hold for an answer that starts with `rxHead` and
 * has `rxLength` bytes.
 */
export interface Secrets {
  tx: readonly ByteRange[];
  rx: readonly ByteRange[];
  rxHead: readonly number[];
  rxLength: number;
}

const NO_SECRETS: Secrets = { tx: [], rx: [], rxHead: [], rxLength: 0 };

/**
 * The answer bytes the trace writes as "**". A line can shift an answer (a
 * stray byte before it, an adapter that echoes the request, lost bytes), and
 * then the ranges the flow named miss the secret: so they hold only for an
 * answer of the expected shape; one that starts with the expected head but
 * has another length is masked from the end of the head on (the head holds no
 * secret, any byte after it may); one with another head is masked whole. No
 * secret expected, nothing masked. The native driver keeps the same rule
 * (core::masked_answer_bytes), held to the shared driver cases.
 */
export function maskedAnswerBytes(secrets: Secrets, answer: Uint8Array): readonly ByteRange[] {
  if (secrets.rx.length === 0 || answer.length === 0) return [];
  const compared = Math.min(answer.length, secrets.rxHead.length);
  for (let i = 0; i < compared; i++) {
    if (answer[i] !== secrets.rxHead[i]) return [[0, answer.length]];
  }
  if (answer.length !== secrets.rxLength) return answer.length > compared ? [[compared, answer.length - compared]] : [];
  return secrets.rx;
}

export interface Timing {
  /** The first four request bytes as hex text. */
  request: string;
  answerBytes: number;
  /** Time the exchange took, fractional milliseconds. */
  ms: number;
}

export class TraceLog {
  /** The readable trace since the last opening of the line. */
  lines: string[] = [];
  /** One record per exchange, for the log's whole life. */
  readonly timings: Timing[] = [];
  /** How many bytes each discard threw away, for the log's whole life; never the bytes, which may hold secrets. */
  readonly discarded: number[] = [];

  /** `wallClock` gives milliseconds since the epoch. */
  constructor(private readonly wallClock: () => number = Date.now) {}

  /** The current time of day in UTC, as 08:05:03.042. */
  timeOfDay(): string {
    const now = Math.floor(this.wallClock());
    const ms = mod(now, 1000);
    const secs = mod(Math.floor(now / 1000), 86400);
    const two = (n: number) => String(n).padStart(2, "0");
    return `${two(Math.floor(secs / 3600))}:${two(Math.floor(secs / 60) % 60)}:${two(secs % 60)}.${String(ms).padStart(3, "0")}`;
  }

  note(text: string): void {
    this.lines.push(`${this.timeOfDay()} -- ${text}`);
  }

  /** Starts the readable trace afresh; timings and discarded input stay. */
  restart(): void {
    this.lines = [];
  }

  /** The lines joined with line feeds and one final line feed ("\n" when there are none). */
  text(): string {
    return this.lines.join("\n") + "\n";
  }

  /**
   * Records one exchange: its timing and its TX and RX lines, every byte the
   * flow named as secret written as "**", and in an answer of another shape
   * every byte that may hold one.
   */
  exchange(sendTime: string, request: Uint8Array, answer: Uint8Array, ms: number, secrets: Secrets = NO_SECRETS): void {
    this.timings.push({ request: hex(request.subarray(0, 4)), answerBytes: answer.length, ms });
    this.lines.push(`${sendTime} TX ${maskedHex(request, secrets.tx)}`);
    this.lines.push(`${this.timeOfDay()} RX ${maskedHex(answer, maskedAnswerBytes(secrets, answer))}  [${answer.length} B]`);
  }
}

/**
 * Hex text with the secret bytes as "**", the capture texts' mark for a byte
 * whose value was not recorded: the log may be saved, and a saved log still
 * loads as a capture.
 */
function maskedHex(bytes: Uint8Array, secret: readonly ByteRange[]): string {
  if (secret.length === 0) return hex(bytes);
  const text = hex(bytes).split(" ");
  for (const [start, length] of secret) text.fill("**", start, Math.min(start + length, bytes.length));
  return text.join(" ");
}

function mod(n: number, m: number): number {
  return ((n % m) + m) % m;
}
