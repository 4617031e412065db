import { describe, expect, test, vi } from "vitest";
import { FakeSerialPort } from "../link/testing/fake-serial";
import type { ConnectOutcome, ConnectRequest, LoadedConfig } from "../shared";
import { serialAccess, type WebSerial } from "./serial-access";
import type { WebSerialPort } from "../link";
import { connectNoticingUnplug, UNPLUGGED } from "./unplug";

/** A Web Serial port: the link's fake with USB ids, the connected flag and the disconnect event. */
class Port extends FakeSerialPort implements WebSerialPort {
  connected = true;
  readonly #events = new EventTarget();
  constructor(
    readonly label: string,
    readonly ids = { usbVendorId: 0x0403, usbProductId: 0x6001 },
  ) {
    super();
  }
  getInfo() {
    return this.ids;
  }
  addEventListener(type: "disconnect", listener: () => void) {
    this.#events.addEventListener(type, listener);
  }
  removeEventListener(type: "disconnect", listener: () => void) {
    this.#events.removeEventListener(type, listener);
  }
  pull() {
    this.connected = false;
    this.#events.dispatchEvent(new Event("disconnect"));
  }
}

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v), items };
}

function browserSerial(granted: Port[], choose: () => Promise<Port>): WebSerial & { requests: unknown[] } {
  const requests: unknown[] = [];
  return {
    requests,
    getPorts: async () => granted,
    requestPort: (options) => {
      requests.push(options);
      return choose();
    },
  };
}

const noChooser = () => Promise.reject(new Error("the chooser must not open"));

describe("the port to connect to", () => {
  const other = new Port("other adapter", { usbVendorId: 0x067b, usbProductId: 0x2303 });

  test.each([
    { case: "no adapter granted", granted: [other], remembered: null, expected: null },
    { case: "the first adapter without a remembered place", granted: [other, new Port("a"), new Port("b")], remembered: null, expected: "a" },
    { case: "the adapter at the remembered place", granted: [new Port("a"), other, new Port("b")], remembered: "serial:1", expected: "b" },
    { case: "the first when the remembered place is empty now", granted: [new Port("a")], remembered: "serial:3", expected: "a" },
    { case: "the first for a port remembered by the desktop program", granted: [new Port("a"), new Port("b")], remembered: "COM3", expected: "a" },
  ])("$case", async ({ granted, remembered, expected }) => {
    const storage = memoryStorage(remembered ? { "qelva.port": JSON.stringify({ name: remembered, serial: null }) } : {});
    const access = serialAccess(browserSerial(granted, noChooser), storage)!;
    expect(((await access.grantedAdapter()) as Port | null)?.label ?? null).toBe(expected);
  });

  test("the adapter used last in this page comes first, and its place is remembered for the next visit", async () => {
    const [a, b] = [new Port("a"), new Port("b")];
    const storage = memoryStorage();
    const access = serialAccess(browserSerial([a, b], noChooser), storage)!;
    await access.remember(b);
    expect(await access.grantedAdapter()).toBe(b);
    expect(JSON.parse(storage.items.get("qelva.port")!)).toEqual({ name: "serial:1", serial: null });
    const nextVisit = serialAccess(browserSerial([a, b], noChooser), storage)!;
    expect(await nextVisit.grantedAdapter()).toBe(b);
  });

  test("the chooser asks for the UPL410 only; cancelling gives null, any other failure is thrown", async () => {
    const chosen = new Port("chosen");
    const answers = [
      Promise.resolve(chosen),
      Promise.reject(new DOMException("No port selected by the user.", "NotFoundError")),
      Promise.reject(new DOMException("Blocked by policy.", "SecurityError")),
    ];
    const serial = browserSerial([], () => answers.shift()!);
    const access = serialAccess(serial, null)!;
    expect(await access.choosePort()).toBe(chosen);
    expect(await access.choosePort()).toBeNull();
    await expect(access.choosePort()).rejects.toThrow("Blocked by policy.");
    expect(serial.requests[0]).toEqual({ filters: [{ usbVendorId: 1027, usbProductId: 24577 }] });
  });

  test("no access without navigator.serial", () => {
    expect(serialAccess(undefined, null)).toBeNull();
  });
});

describe("a pulled adapter", () => {
  test("is reported once for its own port, and at once when it is gone already", async () => {
    const [a, b] = [new Port("a"), new Port("b")];
    const access = serialAccess(browserSerial([a, b], noChooser), null)!;
    const calls: string[] = [];
    access.onDisconnect(a, () => calls.push("a"));
    const stopB = access.onDisconnect(b, () => calls.push("b"));
    stopB();
    b.pull();
    a.pull();
    a.pull();
    expect(calls).toEqual(["a"]);
    access.onDisconnect(a, () => calls.push("a again"));
    await Promise.resolve();
    expect(calls).toEqual(["a", "a again"]);
  });

  const loaded = (close: () => void): LoadedConfig => ({
    connection: { source: { kind: "serial" }, run: vi.fn(), close },
    description: {} as LoadedConfig["description"],
    document: {} as LoadedConfig["document"],
  });

  test("during a connect turns the outcome into 'unplugged' and releases a connection that loaded", async () => {
    const port = new Port("a");
    const access = serialAccess(browserSerial([port], noChooser), null)!;
    const close = vi.fn();
    const outcomes: ConnectOutcome[] = [{ problem: { code: "io", detail: "port not open" } }, { loaded: loaded(close) }];
    const connect = connectNoticingUnplug(async () => {
      port.connected = true;
      port.pull();
      return outcomes.shift()!;
    }, access);
    const request: ConnectRequest = { kind: "serial", port };
    expect(await connect(request)).toEqual({ problem: UNPLUGGED });
    expect(await connect(request)).toEqual({ problem: UNPLUGGED });
    expect(close).toHaveBeenCalledOnce();
  });

  test("leaves connects that stayed plugged, and other links, as they are", async () => {
    const port = new Port("a");
    const access = serialAccess(browserSerial([port], noChooser), null)!;
    const outcome = { loaded: loaded(vi.fn()) };
    const connect = connectNoticingUnplug(async () => outcome, access);
    expect(await connect({ kind: "serial", port })).toBe(outcome);
    expect(await connect({ kind: "desktop", port: "COM3" })).toBe(outcome);
    port.pull();
    expect(await connect({ kind: "demo", index: 0 })).toBe(outcome);
  });
});
