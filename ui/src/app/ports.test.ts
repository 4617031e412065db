import { describe, expect, it } from "vitest";
import { adapterPorts, selectPort, portLabel, readRememberedPort, rememberPort, type PortInfo } from "./ports";

const adapter = (name: string, serialNumber: string | null): PortInfo => ({
  name,
  usb: "0403:6001",
  serialNumber,
  product: "UPL410 Programmieradapter",
  upl410: true,
});
const other = (name: string): PortInfo => ({ name, usb: null, serialNumber: null, product: null, upl410: false });

describe("adapter list", () => {
  it("keeps only UPL410 ports, sorted with embedded numbers by value", () => {
    const listed = [adapter("COM10", "A"), other("COM1"), adapter("COM3", "B"), adapter("COM22", "C"), adapter("COM4", null)];
    expect(adapterPorts(listed).map((p) => p.name)).toEqual(["COM3", "COM4", "COM10", "COM22"]);
  });

  it("labels each entry with name, UPL410 and serial number, leaving out what is missing", () => {
    expect(portLabel(adapter("COM3", "FT4XYZ"))).toBe("COM3 · UPL410 · FT4XYZ");
    expect(portLabel(adapter("COM4", null))).toBe("COM4 · UPL410");
  });
});

describe("preselected port", () => {
  const two = [adapter("COM3", "AAA"), adapter("COM7", "BBB")];
  it.each([
    ["the remembered adapter on its port", two, { name: "COM7", serial: "BBB" }, "COM7"],
    ["the remembered adapter under a new port name", two, { name: "COM9", serial: "BBB" }, "COM7"],
    ["the first adapter when the remembered one is gone", two, { name: "COM9", serial: "ZZZ" }, "COM3"],
    ["the first adapter when nothing is remembered", two, null, "COM3"],
    ["a serial-less adapter on its remembered port", [adapter("COM3", "AAA"), adapter("COM5", null)], { name: "COM5", serial: null }, "COM5"],
    ["no match through a missing serial number on another port", [adapter("COM3", "AAA"), adapter("COM5", null)], { name: "COM6", serial: null }, "COM3"],
    ["nothing without ports", [], { name: "COM3", serial: "AAA" }, null],
  ] as const)("%s", (_name, ports, remembered, expected) => {
    expect(selectPort(ports, remembered)?.name ?? null).toBe(expected);
  });
});

describe("remembered port", () => {
  const store = (value: string | null) => ({ getItem: () => value, setItem: () => {} });
  it.each([
    ['{"name":"COM7","serial":"BBB"}', { name: "COM7", serial: "BBB" }],
    ['{"name":"COM7","serial":null}', { name: "COM7", serial: null }],
    ['{"name":"COM7"}', { name: "COM7", serial: null }],
    ['{"serial":"BBB"}', null],
    ["COM7", null],
    ["null", null],
    [null, null],
  ])("reads %j as %j", (raw, expected) => {
    expect(readRememberedPort(store(raw))).toEqual(expected);
  });

  it("writes the name and serial number, and survives a storage that refuses", () => {
    const data: Record<string, string> = {};
    rememberPort({ getItem: () => null, setItem: (k, v) => void (data[k] = v) }, adapter("COM7", "BBB"));
    expect(JSON.parse(data["qelva.port"])).toEqual({ name: "COM7", serial: "BBB" });
    const refusing = { getItem: () => null, setItem: () => { throw new Error("quota"); } };
    expect(() => rememberPort(refusing, adapter("COM7", "BBB"))).not.toThrow();
  });
});
