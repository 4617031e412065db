import { describe, expect, test } from "vitest";
import { DeviceConnection } from "./connection";
import { NativeLink } from "./native";
import { FakeHost } from "./testing/fake-host";
import { ScriptFlow } from "./testing/script-flow";

const OPEN = { do: "open", baud: 9600, rts: true, dtr: false };
const READ = { do: "transact", bytes: [1, 0x11, 0x60, 0], timeoutMs: 300 };

function connection(host: FakeHost): DeviceConnection {
  return new DeviceConnection({ kind: "desktop", port: "COM3" }, { invoke: host.invoke, clock: host.clock });
}

describe("NativeLink reuses the open line", () => {
  test("two flows with the same line settings make one link_open", async () => {
    const host = new FakeHost();
    const conn = connection(host);
    await conn.run(new ScriptFlow([OPEN, { do: "discard" }]));
    await conn.run(new ScriptFlow([OPEN, { do: "discard" }]));
    expect(host.calls.filter(([n]) => n === "link_open")).toEqual([
      ["link_open", { name: "COM3", baud: 9600, rts: true, dtr: false }],
    ]);
    expect((conn.link as NativeLink).reuses).toBe(1);
  });

  test.each([
    ["other line settings", { ...OPEN, dtr: true }],
    ["other baud rate", { ...OPEN, baud: 19200 }],
  ])("%s open the line again", async (_what, second) => {
    const host = new FakeHost();
    const conn = connection(host);
    await conn.run(new ScriptFlow([OPEN]));
    await conn.run(new ScriptFlow([second]));
    expect(host.count("link_open")).toBe(2);
  });

  test.each(["link_send", "link_receive", "link_discard"])(
    "after a failed %s the next flow calls link_open again",
    async (command) => {
      const host = new FakeHost();
      const conn = connection(host);
      host.handlers[command] = () => Promise.reject("port not open");
      const broken = new ScriptFlow([OPEN, { do: "discard" }, READ], (r) => ({
        done: true, error: r.find((x) => x.event === "failed")?.errorText, code: "io",
      }));
      broken.lengthOf = () => 9;
      expect(await conn.run(broken)).toEqual({ error: "port not open", code: "io" });

      delete host.handlers[command];
      await conn.run(new ScriptFlow([OPEN]));
      expect(host.count("link_open")).toBe(2);
    },
  );

  test("a failed link_open is not remembered; close forgets the line", async () => {
    const host = new FakeHost();
    const link = new NativeLink("COM3", host.invoke, host.clock);
    host.handlers.link_open = () => Promise.reject("Access denied");
    await expect(link.open(9600, true, false)).rejects.toBe("Access denied");
    delete host.handlers.link_open;
    await link.open(9600, true, false);
    await link.close();
    await link.open(9600, true, false);
    expect(host.calls.map(([n]) => n)).toEqual(["link_open", "link_open", "link_close", "link_open"]);
  });
});

describe("NativeLink collects answers", () => {
  test("a silent device with a 120 ms time-out costs three receives of at most 50 ms", async () => {
    const host = new FakeHost();
    const link = new NativeLink("COM3", host.invoke, host.clock);
    const answer = await link.transact(Uint8Array.of(1, 2, 3), () => 8, 120);
    expect(answer).toEqual(new Uint8Array(0));
    expect(host.waits()).toEqual([50, 50, 20]);
    expect(host.calls[0]).toEqual(["link_send", { bytes: [1, 2, 3] }]);
  });

  test("fractional remaining time is rounded up to a whole millisecond", async () => {
    const host = new FakeHost();
    host.clock.t = 0.4;
    const link = new NativeLink("COM3", host.invoke, { now: () => host.clock.t, sleep: host.clock.sleep });
    host.handlers.link_send = () => {
      host.clock.t += 0.3;
      return null;
    };
    await link.transact(Uint8Array.of(1), () => 1, 80);
    // 80 ms from 0.4 ms, first wait at 0.7 ms: 50, then 29.7 rounded up.
    expect(host.waits()).toEqual([50, 30]);
  });

  test("an answer whose length shows in its first bytes is collected to that length", async () => {
    const host = new FakeHost();
    const link = new NativeLink("COM3", host.invoke, host.clock);
    // Modbus-like: 5 bytes until the byte count is known, then 5 + count.
    const expected = (b: Uint8Array) => (b.length < 3 ? 5 : b[1] & 0x80 ? 5 : 5 + b[2]);
    host.incoming = [[1, 3], [4, 0xa0], [0xa1, 0xa2], [0xa3, 0xc1, 0xc2], [0xee]];
    const answer = await link.transact(Uint8Array.of(1, 3, 0, 0, 0, 2, 0xc4, 0x0b), expected, 300);
    expect(Array.from(answer)).toEqual([1, 3, 4, 0xa0, 0xa1, 0xa2, 0xa3, 0xc1, 0xc2]);
    expect(host.count("link_receive")).toBe(4);
  });

  test("an exception answer shorter than the first guess ends early; surplus bytes are kept", async () => {
    const host = new FakeHost();
    const link = new NativeLink("COM3", host.invoke, host.clock);
    host.incoming = [[1, 0x83, 2, 0xc0, 0xf1, 0x77]];
    const answer = await link.transact(Uint8Array.of(1), (b) => (b.length >= 2 && b[1] & 0x80 ? 5 : 9), 300);
    expect(Array.from(answer)).toEqual([1, 0x83, 2, 0xc0, 0xf1, 0x77]);
    expect(host.count("link_receive")).toBe(1);
  });

  test("a partial answer is returned at the time-out", async () => {
    const host = new FakeHost();
    const link = new NativeLink("COM3", host.invoke, host.clock);
    host.incoming = [[1, 0x11]];
    const answer = await link.transact(Uint8Array.of(1), () => 9, 100);
    expect(Array.from(answer)).toEqual([1, 0x11]);
    expect(host.waits()).toEqual([50, 50, 50]);
  });

  test("after a time-out a late answer is waited out and thrown away before the next request", async () => {
    const host = new FakeHost();
    const link = new NativeLink("COM3", host.invoke, host.clock);
    expect(await link.transact(Uint8Array.of(1), () => 2, 100)).toEqual(new Uint8Array(0));
    host.calls.length = 0;
    // The late answer arrives while the link waits for a quiet line; the retry's answer after the request.
    host.incoming = [[0xaa, 0xbb]];
    host.handlers.link_send = () => {
      host.incoming.push([1, 2]);
      return null;
    };
    expect(Array.from(await link.transact(Uint8Array.of(1), () => 2, 100))).toEqual([1, 2]);
    expect(host.calls.map(([n, a]) => `${n} ${a.waitMs ?? ""}`)).toEqual([
      "link_receive 150",
      "link_receive 150",
      "link_send ",
      "link_receive 50",
    ]);
    // A complete answer leaves nothing to wait for.
    host.calls.length = 0;
    await link.transact(Uint8Array.of(1), () => 2, 100);
    expect(host.calls[0][0]).toBe("link_send");
  });

  test("a malformed receive result fails the exchange and forgets the line", async () => {
    const host = new FakeHost();
    const link = new NativeLink("COM3", host.invoke, host.clock);
    await link.open(9600, false, false);
    host.handlers.link_receive = () => [1, 256];
    await expect(link.transact(Uint8Array.of(1), () => 2, 100)).rejects.toThrow("link_receive returned no byte array");
    await link.open(9600, false, false);
    expect(host.count("link_open")).toBe(2);
  });

  test("discard reports nothing thrown away", async () => {
    const host = new FakeHost();
    const link = new NativeLink("COM3", host.invoke, host.clock);
    expect(await link.discard()).toEqual(new Uint8Array(0));
    expect(host.calls).toEqual([["link_discard", {}]]);
  });
});
