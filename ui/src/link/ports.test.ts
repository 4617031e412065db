import { describe, expect, test } from "vitest";
import { listPorts, type PortInfo } from "./host";
import { adapterPorts, portLabel, readRememberedPort, rememberPort, selectPort, type PortStorage } from "./ports";

const port = (name: string, serialNumber: string | null, upl410 = true): PortInfo => ({
  name,
  usb: upl410 ? "0403:6001" : null,
  serialNumber,
  product: upl410 ? "UPL410 USB" : null,
  upl410,
});

class MemoryStorage implements PortStorage {
  items = new Map<string, string>();
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value);
  }
}

describe("port chooser rules", () => {
  test("only adapters are offered, ordered by name with numbers by value", () => {
    const ports = [port("COM10", "B"), port("COM1", null, false), port("COM3", "A"), port("COM2", "C")];
    expect(adapterPorts(ports).map((p) => p.name)).toEqual(["COM2", "COM3", "COM10"]);
  });

  const two = [port("COM3", "A1"), port("COM7", "B2")];
  test.each([
    ["the remembered port by name and serial", { name: "COM7", serial: "B2" }, "COM7"],
    ["the adapter that got another port name, by its serial", { name: "COM4", serial: "B2" }, "COM7"],
    ["the first port when the remembered one is gone", { name: "COM9", serial: "Z9" }, "COM3"],
    ["the first port when a serial-less remembered port is gone", { name: "COM9", serial: null }, "COM3"],
    ["the first port when nothing is remembered", null, "COM3"],
  ])("selects %s", (_what, remembered, expected) => {
    expect(selectPort(two, remembered)?.name).toBe(expected);
  });

  test("a remembered serial of null never matches a port without serial by serial alone", () => {
    const ports = [port("COM3", "A1"), port("COM5", null)];
    expect(selectPort(ports, { name: "COM9", serial: null })?.name).toBe("COM3");
    expect(selectPort(ports, { name: "COM5", serial: null })?.name).toBe("COM5");
  });

  test("no ports, no selection", () => {
    expect(selectPort([], { name: "COM3", serial: "A1" })).toBeUndefined();
  });

  test("labels leave out what is missing", () => {
    expect(portLabel(port("COM3", "A1B2"))).toBe("COM3 · UPL410 · A1B2");
    expect(portLabel(port("COM3", null))).toBe("COM3 · UPL410");
  });

  test("labels a simulated adapter as simulated, never as a UPL410", () => {
    const simulated: PortInfo = { name: "/dev/pts/3", usb: null, serialNumber: "SIM4711", product: "simulated ve3114", upl410: true };
    expect(portLabel(simulated)).toBe("/dev/pts/3 · simulated ve3114");
    expect(portLabel({ ...simulated, product: null })).toBe("/dev/pts/3 · simulated");
  });
});

describe("remembered port", () => {
  test("is stored as name and serial and read back", () => {
    const storage = new MemoryStorage();
    rememberPort(storage, port("COM7", "B2"));
    expect(storage.items.get("qelva.port")).toBe('{"name":"COM7","serial":"B2"}');
    expect(readRememberedPort(storage)).toEqual({ name: "COM7", serial: "B2" });
  });

  test.each([
    ["missing", undefined],
    ["not JSON", "COM3"],
    ["not an object", "42"],
    ["without a name", '{"serial":"A1"}'],
  ])("counts as none when %s", (_what, stored) => {
    const storage = new MemoryStorage();
    if (stored !== undefined) storage.items.set("qelva.port", stored);
    expect(readRememberedPort(storage)).toBeNull();
  });

  test("a storage that refuses is ignored both ways", () => {
    const refusing: PortStorage = {
      getItem: () => { throw new Error("SecurityError"); },
      setItem: () => { throw new Error("QuotaExceededError"); },
    };
    expect(readRememberedPort(refusing)).toBeNull();
    expect(() => rememberPort(refusing, port("COM3", "A1"))).not.toThrow();
  });
});

describe("listPorts", () => {
  test("passes the host's list through and refuses a malformed one", async () => {
    const list = [port("COM3", "A1"), port("COM1", null, false)];
    expect(await listPorts(async (name) => (name === "ports" ? list : null))).toEqual(list);
    await expect(listPorts(async () => [{ name: "COM3" }])).rejects.toThrow("ports returned an invalid entry");
    await expect(listPorts(async () => Promise.reject("enumeration failed"))).rejects.toBe("enumeration failed");
  });
});
