import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { SerialLink } from "./serial";
import { FakeSerialPort } from "./testing/fake-serial";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/** Settles `p` while fake time runs on, and tells how long it took. */
async function timed<T>(p: Promise<T>, maxMs = 5000): Promise<{ value: T; ms: number }> {
  const start = performance.now();
  let settled = false;
  p.then(() => (settled = true), () => (settled = true));
  for (let i = 0; i < maxMs && !settled; i++) await vi.advanceTimersByTimeAsync(1);
  return { value: await p, ms: performance.now() - start };
}

async function openLink(port = new FakeSerialPort()) {
  const link = new SerialLink(port);
  await timed(link.open(9600, true, false));
  return { link, port };
}

describe("SerialLink opening", () => {
  test("opens 8N1 without flow control, sets the signals, and retries a busy port every 100 ms", async () => {
    const port = new FakeSerialPort();
    port.openErrors = [new Error("busy"), new Error("busy"), new Error("busy")];
    const link = new SerialLink(port);
    const { ms } = await timed(link.open(19200, false, true));
    expect(port.opens).toHaveLength(4);
    expect(port.opens[3]).toEqual({ baudRate: 19200, dataBits: 8, stopBits: 1, parity: "none", flowControl: "none" });
    expect(port.signals).toEqual([{ requestToSend: false, dataTerminalReady: true }]);
    expect(ms).toBe(300);
    expect(link.opens).toEqual([{ baud: 19200, rts: false, dtr: true, ms: 300, attempts: 4 }]);
    expect(link.isOpen).toBe(true);
  });

  test("gives up after ten attempts with the tenth attempt's error", async () => {
    const port = new FakeSerialPort();
    port.openErrors = Array.from({ length: 12 }, (_, i) => new Error(`attempt ${i + 1}`));
    const link = new SerialLink(port);
    const p = link.open(9600, true, false);
    p.catch(() => {});
    await vi.advanceTimersByTimeAsync(1000);
    await expect(p).rejects.toThrow("attempt 10");
    expect(port.opens).toHaveLength(10);
    expect(link.isOpen).toBe(false);
  });

  test("the same settings reuse the open port; others close and reopen it", async () => {
    const { link, port } = await openLink();
    await timed(link.open(9600, true, false));
    expect(port.opens).toHaveLength(1);
    expect(link.reuses).toBe(1);
    await timed(link.open(9600, true, true));
    expect(port.opens).toHaveLength(2);
    expect(port.closes).toBe(1);
    expect(link.isOpen).toBe(true);
  });

  test("a port without a readable side is refused", async () => {
    const port = new FakeSerialPort();
    port.hasReadable = false;
    await expect(new SerialLink(port).open(9600, true, false)).rejects.toThrow("port opened without a readable stream");
  });
});

describe("SerialLink exchanges", () => {
  test("before any open, an exchange fails with port not open", async () => {
    const link = new SerialLink(new FakeSerialPort());
    await expect(link.transact(Uint8Array.of(1), () => 1, 100)).rejects.toThrow("port not open");
  });

  test("collects an answer whose length shows in its first bytes, and returns as soon as it is complete", async () => {
    const { link, port } = await openLink();
    port.respond = () => [[1, 3], [4, 0xa0, 0xa1], [0xa2, 0xa3, 0xc1, 0xc2]];
    const expected = (b: Uint8Array) => (b.length < 3 ? 5 : 5 + b[2]);
    const { value, ms } = await timed(link.transact(Uint8Array.of(1, 3, 0, 0, 0, 2), expected, 500));
    expect(Array.from(value)).toEqual([1, 3, 4, 0xa0, 0xa1, 0xa2, 0xa3, 0xc1, 0xc2]);
    expect(ms).toBeLessThanOrEqual(16);
    expect(port.writes).toEqual([[1, 3, 0, 0, 0, 2]]);
    // The writer was released: the next exchange can write again.
    port.respond = () => [[9]];
    expect(Array.from((await timed(link.transact(Uint8Array.of(2), () => 1, 100))).value)).toEqual([9]);
  });

  test("a silent device returns an empty answer at the time-out", async () => {
    const { link } = await openLink();
    const { value, ms } = await timed(link.transact(Uint8Array.of(1), () => 8, 120));
    expect(value).toEqual(new Uint8Array(0));
    expect(ms).toBe(120);
  });

  test("input from before the exchange is dropped; discard hands over what came since", async () => {
    const { link, port } = await openLink();
    port.send([0x12, 0xab]);
    await vi.advanceTimersByTimeAsync(0);
    expect(Array.from(await link.discard())).toEqual([0x12, 0xab]);
    expect(Array.from(await link.discard())).toEqual([]);

    port.send([0xee]);
    await vi.advanceTimersByTimeAsync(0);
    port.respond = () => [[1, 2]];
    expect(Array.from((await timed(link.transact(Uint8Array.of(1), () => 2, 100))).value)).toEqual([1, 2]);
  });
});

describe("SerialLink after a time-out", () => {
  test("a late answer is waited out and thrown away before the next request", async () => {
    const { link, port } = await openLink();
    port.gapMs = 150;
    port.respond = (request) => (request[0] === 1 ? [[1, 1]] : [[2, 2]]);
    expect((await timed(link.transact(Uint8Array.of(1), () => 2, 100))).value).toEqual(new Uint8Array(0));
    // The answer to 1 comes at 150 ms: the link waits until 300 ms of quiet, then asks.
    const { value, ms } = await timed(link.transact(Uint8Array.of(2), () => 2, 300));
    expect(Array.from(value)).toEqual([2, 2]);
    expect(ms).toBe(350);
  });
});

describe("SerialLink closing and losing the port", () => {
  test("close cancels the reader and closes the port; a later open starts afresh", async () => {
    const { link, port } = await openLink();
    await link.close();
    expect(port.closes).toBe(1);
    expect(link.isOpen).toBe(false);
    await expect(link.transact(Uint8Array.of(1), () => 1, 50)).rejects.toThrow("port not open");
    await timed(link.open(9600, true, false));
    expect(port.opens).toHaveLength(2);
    expect(link.isOpen).toBe(true);
  });

  test("closing a link that was never opened touches nothing", async () => {
    const port = new FakeSerialPort();
    await new SerialLink(port).close();
    expect(port.closes).toBe(0);
  });

  test("when the stream fails the link no longer counts as open, and the same settings reopen", async () => {
    const { link, port } = await openLink();
    port.unplug();
    await vi.advanceTimersByTimeAsync(0);
    expect(link.isOpen).toBe(false);
    await timed(link.open(9600, true, false));
    expect(port.opens).toHaveLength(2);
    expect(link.reuses).toBe(0);
    port.respond = () => [[5]];
    expect(Array.from((await timed(link.transact(Uint8Array.of(1), () => 1, 100))).value)).toEqual([5]);
  });
});
