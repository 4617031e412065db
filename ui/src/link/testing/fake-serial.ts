// A stand-in for a Web Serial port: real streams, a scripted device behind them.

import type { SerialOpenOptions, SerialPortLike } from "../serial";

export class FakeSerialPort implements SerialPortLike {
  readable: ReadableStream<Uint8Array> | null = null;
  writable: WritableStream<Uint8Array> | null = null;
  readonly opens: SerialOpenOptions[] = [];
  readonly signals: object[] = [];
  readonly writes: number[][] = [];
  closes = 0;
  /** Errors the next opens fail with, one per attempt. */
  openErrors: Error[] = [];
  /** Whether an open provides a readable side. */
  hasReadable = true;
  /** The device: chunks it sends back after a write, each `gapMs` after the one before. */
  respond: (request: number[]) => number[][] = () => [];
  gapMs = 5;
  #controller: ReadableStreamDefaultController<Uint8Array> | null = null;

  async open(options: SerialOpenOptions): Promise<void> {
    this.opens.push(options);
    if (this.readable || this.writable) throw new DOMException("The port is already open.", "InvalidStateError");
    const error = this.openErrors.shift();
    if (error) throw error;
    if (this.hasReadable) {
      this.readable = new ReadableStream<Uint8Array>({ start: (c) => void (this.#controller = c) });
    }
    this.writable = new WritableStream<Uint8Array>({
      write: (chunk) => {
        const request = Array.from(chunk);
        this.writes.push(request);
        this.respond(request).forEach((bytes, i) => setTimeout(() => this.send(bytes), this.gapMs * (i + 1)));
      },
    });
  }

  async setSignals(signals: object): Promise<void> {
    this.signals.push(signals);
  }

  async close(): Promise<void> {
    if (this.readable?.locked || this.writable?.locked) throw new TypeError("Cannot close a locked stream");
    this.closes++;
    this.readable = null;
    this.writable = null;
    this.#controller = null;
  }

  /** Bytes arriving from the device. */
  send(bytes: number[]): void {
    this.#controller?.enqueue(Uint8Array.from(bytes));
  }

  /** The adapter is pulled: the readable side fails and goes away. */
  unplug(): void {
    this.#controller?.error(new DOMException("The device has been lost.", "NetworkError"));
    this.#controller = null;
    this.readable = null;
  }
}
