// The link over the web view's own serial-port access, for the variant of the
// page that runs in a browser without the host.
//
// A pump reads the port into a buffer for as long as the line is open; a
// transaction empties the buffer, writes, and waits on the pump's wake signal
// until the answer is complete or its time is up. When the stream ends (the
// adapter was pulled, a read error) the link stops counting as open, so the
// next flow's open starts afresh. After a time-out it waits for a quiet line
// before the next request (late-answer.ts).

import { LateAnswerGuard } from "./late-answer";
import { sameSettings, type ExpectedLen, type LineSettings, type Link } from "./link";

/** The part of a Web Serial port this link uses. */
export interface SerialPortLike {
  readonly readable: ReadableStream<Uint8Array> | null;
  readonly writable: WritableStream<Uint8Array> | null;
  open(options: SerialOpenOptions): Promise<void>;
  setSignals(signals: { requestToSend?: boolean; dataTerminalReady?: boolean }): Promise<void>;
  close(): Promise<void>;
}

/** A Web Serial port as the page uses it: the link's part, its USB ids and its disconnect event. */
export interface WebSerialPort extends SerialPortLike {
  getInfo(): { usbVendorId?: number; usbProductId?: number };
  /** False once the device is gone; browsers before this attribute leave it out. */
  readonly connected?: boolean;
  addEventListener(type: "disconnect", listener: () => void): void;
  removeEventListener(type: "disconnect", listener: () => void): void;
}

export interface SerialOpenOptions {
  baudRate: number;
  dataBits: number;
  stopBits: number;
  parity: "none";
  flowControl: "none";
}

/** How one open went: settings, milliseconds taken, attempts made. */
export interface OpenRecord extends LineSettings {
  ms: number;
  attempts: number;
}

/** The adapter as the browser's port chooser filters for it. */
export const ADAPTER_FILTERS = [{ usbVendorId: 0x0403, usbProductId: 0x6001 }] as const;

export const OPEN_ATTEMPTS = 10;
export const OPEN_RETRY_MS = 100;

export class SerialLink implements Link {
  readonly instant = false;
  reuses = 0;
  readonly opens: OpenRecord[] = [];
  #buffer: number[] = [];
  #reader: ReadableStreamDefaultReader<Uint8Array> | null = null;
  #pump: Promise<void> | null = null;
  #wake: (() => void) | null = null;
  #settings: LineSettings | null = null;
  readonly #late = new LateAnswerGuard();

  constructor(readonly port: SerialPortLike) {}

  /** Open with settings and a reader that is still reading. */
  get isOpen(): boolean {
    return this.#settings !== null && this.#reader !== null;
  }

  async open(baud: number, rts: boolean, dtr: boolean): Promise<void> {
    const settings = { baud, rts, dtr };
    if (this.isOpen && sameSettings(this.#settings, settings)) {
      this.reuses++;
      return;
    }
    await this.close();
    const started = performance.now();
    let attempts = 0;
    for (;;) {
      attempts++;
      try {
        await this.port.open({ baudRate: baud, dataBits: 8, stopBits: 1, parity: "none", flowControl: "none" });
        break;
      } catch (e) {
        if (attempts >= OPEN_ATTEMPTS) throw e;
        await delay(OPEN_RETRY_MS);
      }
    }
    await this.port.setSignals({ requestToSend: rts, dataTerminalReady: dtr });
    this.#buffer = [];
    const readable = this.port.readable;
    if (!readable) throw new Error("port opened without a readable stream");
    const reader = readable.getReader();
    this.#reader = reader;
    this.#pump = this.#runPump(reader);
    this.#settings = settings;
    this.opens.push({ ...settings, ms: performance.now() - started, attempts });
  }

  async discard(): Promise<Uint8Array> {
    const thrown = Uint8Array.from(this.#buffer);
    this.#buffer = [];
    return thrown;
  }

  async transact(request: Uint8Array, expectedLen: ExpectedLen, timeoutMs: number): Promise<Uint8Array> {
    const writable = this.port.writable;
    if (!writable) throw new Error("port not open");
    await this.#late.beforeRequest(
      async (ms) => {
        const before = this.#buffer.length;
        await this.#arrivalOr(ms);
        return this.#buffer.length - before;
      },
      () => performance.now(),
    );
    this.#buffer = [];
    const writer = writable.getWriter();
    try {
      await writer.write(request);
    } finally {
      writer.releaseLock();
    }
    const deadline = performance.now() + timeoutMs;
    while (this.#buffer.length < expectedLen(Uint8Array.from(this.#buffer))) {
      const remaining = deadline - performance.now();
      if (remaining <= 0) break;
      await this.#arrivalOr(remaining);
    }
    const answer = Uint8Array.from(this.#buffer);
    this.#late.ended(answer, expectedLen);
    return answer;
  }

  async close(): Promise<void> {
    this.#settings = null;
    this.#late.forget();
    const reader = this.#reader;
    if (reader) {
      try {
        await reader.cancel();
      } catch {
        // A reader that already failed or was released has nothing to cancel.
      }
      await this.#pump;
      this.#reader = null;
      this.#pump = null;
    }
    if (this.port.readable || this.port.writable) await this.port.close();
  }

  async #runPump(reader: ReadableStreamDefaultReader<Uint8Array>): Promise<void> {
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        if (value) for (const b of value) this.#buffer.push(b);
        this.#wake?.();
      }
    } catch {
      // A failed read ends the pump like the end of the stream does.
    } finally {
      try {
        reader.releaseLock();
      } catch {
        // Already released.
      }
      if (this.#reader === reader) this.#settings = null;
    }
  }

  /** Waits until the pump brings bytes or `ms` pass. */
  #arrivalOr(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        if (this.#wake === done) this.#wake = null;
        resolve();
      };
      const timer = setTimeout(done, ms);
      this.#wake = done;
    });
  }
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
