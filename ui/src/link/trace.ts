// The trace log: the one log of the system, kept in memory for a run or for
// several runs that share it.

import { hex } from "./hex";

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
  /** Input thrown away after opening the line, for the log's whole life. */
  readonly discarded: Uint8Array[] = [];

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

  text(): string {
    return this.lines.join("\n") + "\n";
  }

  /** Records one exchange: its timing and its TX and RX lines. */
  exchange(sendTime: string, request: Uint8Array, answer: Uint8Array, ms: number): void {
    this.timings.push({ request: hex(request.subarray(0, 4)), answerBytes: answer.length, ms });
    this.lines.push(`${sendTime} TX ${loggedRequest(request)}`);
    this.lines.push(`${this.timeOfDay()} RX ${hex(answer)}  [${answer.length} B]`);
  }
}

/**
 * A configuration-mode request (function 0x46, 58 bytes) carries the device's
 * configuration password in bytes 48 to 55. The log may be saved, so those
 * bytes appear as "**", the capture texts' mark for an unrecorded byte.
 */
function loggedRequest(request: Uint8Array): string {
  const bytes = hex(request).split(" ");
  if (request.length === 58 && request[1] === 0x46) bytes.fill("**", 48, 56);
  return bytes.join(" ");
}

function mod(n: number, m: number): number {
  return ((n % m) + m) % m;
}
