import { describe, expect, it, vi } from "vitest";
import { CheckError } from "../shared";
import { factoryChoices, newFactoryConfig, openConfigFile } from "./config";
import { deviceTitle } from "../shared";
import { makeConnect, makeReadAgain, type DriveOutcome } from "./connect";
import type { EngineApi } from "./services";
import type { Connection } from "../shared";

const engine: EngineApi = {
  deviceDescription: (id) =>
    ({
      ve3114: '{"id":"ve3114","product":"VIDERU-DA-RA"}',
      ra9202: '{"id":"ra9202","product":"DUDODI"}',
      rozOviz: '{"id":"rozOviz","name":"ROVORU-ZO-ZI-ZU-RE"}',
    })[id],
  factoryDevices: () => [
    { device: "ve3114", variant: null },
    { device: "ra9202", variant: "ZADUDI-2DOZ-2OZU-ZAZ" },
    { device: "rozOviz", variant: null },
  ],
  factoryConfig: (device, variant) => {
    if (device === "ra9202" && !variant) throw new Error("ra9202 needs a variant");
    return JSON.stringify({ device, variant: variant ?? null, blocks: { config: { fields: {} } } });
  },
};

describe("device titles", () => {
  it("follow variant, name, the name the description gives, then the id", () => {
    expect(factoryChoices(engine).map((c) => c.title)).toEqual(["VIDERU-DA-RA", "ZADUDI-2DOZ-2OZU-ZAZ", "ROVORU-ZO-ZI-ZU-RE"]);
    expect(deviceTitle("ra9202", { variant: null }, { product: "DUDODI" })).toBe("DUDODI");
    expect(deviceTitle("ra9202", { variant: null }, { product: undefined })).toBe("ra9202");
    expect(deviceTitle("ve3114", { name: "Pumpe 3" }, { product: "VIDERU-DA-RA" })).toBe("Pumpe 3");
    expect(deviceTitle("xy1", {}, null)).toBe("xy1");
  });
});

describe("configurations without a device", () => {
  it("makes a new one from factory settings and passes the engine's refusal on", () => {
    const made = newFactoryConfig(engine, { device: "ra9202", variant: "ZADUDI-2DOZ-2OZU-ZAZ" });
    expect(made.document.variant).toBe("ZADUDI-2DOZ-2OZU-ZAZ");
    expect(made.description.id).toBe("ra9202");
    expect(() => newFactoryConfig(engine, { device: "ra9202", variant: null })).toThrow("ra9202 needs a variant");
  });

  it("opens a saved file of a known device", () => {
    const opened = openConfigFile(engine, "a.json", '{"device":"ve3114","variant":null,"blocks":{"config":{"fields":{"tag":"P1"}}}}');
    expect(opened.document.blocks).toEqual({ config: { fields: { tag: "P1" } } });
    expect(opened.description.product).toBe("VIDERU-DA-RA");
  });

  it.each([
    ["text that is not JSON", "pumpe.json", "{device:", "pumpe.json: not JSON"],
    ["an empty file", "leer.json", "", "leer.json: not JSON"],
    ["an unknown device", "x.json", '{"device":"rozoviz","blocks":{}}', "not a configuration of a known device"],
    ["a device id that is no text", "x.json", '{"device":7,"blocks":{}}', "not a configuration of a known device"],
    ["blocks that are a list", "x.json", '{"device":"ve3114","blocks":[]}', "not a configuration of a known device"],
    ["no blocks", "x.json", '{"device":"ve3114"}', "not a configuration of a known device"],
    ["a JSON array", "x.json", "[]", "not a configuration of a known device"],
  ])("refuses %s as fileInvalid", (_name, fileName, text, detail) => {
    let thrown: unknown;
    try {
      openConfigFile(engine, fileName, text);
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toBeInstanceOf(CheckError);
    expect(thrown).toMatchObject({ code: "fileInvalid", message: detail });
  });
});

describe("connecting", () => {
  const connection = (): Connection & { close: ReturnType<typeof vi.fn> } => ({ source: { kind: "desktop" }, run: vi.fn(), close: vi.fn() });

  it("hands back the connection, the description and the read result", async () => {
    const c = connection();
    const connect = makeConnect(engine, { open: () => c, readDevice: async () => ({ ok: { device: "ve3114", blocks: {} } }) });
    const outcome = await connect({ kind: "desktop", port: "COM3" });
    expect(outcome).toEqual({ loaded: { connection: c, description: { id: "ve3114", product: "VIDERU-DA-RA" }, document: { device: "ve3114", blocks: {} } } });
    expect(c.close).not.toHaveBeenCalled();
  });

  it.each([
    ["a failed read", async (): Promise<DriveOutcome> => ({ error: "no device answered", code: "noDevice" }), { code: "noDevice", detail: "no device answered" }],
    ["a driver that throws", async (): Promise<DriveOutcome> => { throw new Error("unknown reply ''"); }, { code: "unknown", detail: "unknown reply ''" }],
    ["a device without description", async (): Promise<DriveOutcome> => ({ ok: { device: "zz9", blocks: {} } }), { code: "unknown", detail: "no description for device 'zz9'" }],
  ])("closes the connection after %s and reports the problem", async (_name, readDevice, problem) => {
    const c = connection();
    const outcome = await makeConnect(engine, { open: () => c, readDevice })({ kind: "demo", index: 0 });
    expect(outcome).toEqual({ problem });
    expect(c.close).toHaveBeenCalledOnce();
  });

  it("reports a source that cannot be made, with nothing to close", async () => {
    const readDevice = vi.fn();
    const open = () => {
      throw new Error("RX without TX");
    };
    expect(await makeConnect(engine, { open, readDevice })({ kind: "demo", index: 0 })).toEqual({
      problem: { code: "unknown", detail: "RX without TX" },
    });
    expect(readDevice).not.toHaveBeenCalled();
  });
});

describe("reading again", () => {
  const c: Connection & { close: ReturnType<typeof vi.fn> } = { source: { kind: "demo" }, run: vi.fn(), close: vi.fn() };
  const description = { id: "ve3114", product: "VIDERU-DA-RA" };
  const current = { connection: c, description, document: { device: "ve3114", blocks: { config: {} } } };

  it("reads the known device on the same connection and keeps its description", async () => {
    const readDevice = vi.fn(async (): Promise<DriveOutcome> => ({ ok: { device: "ve3114", blocks: { config: { fields: { tag: "P-1" } } } } }));
    const outcome = await makeReadAgain({ readDevice })(current);
    expect(readDevice).toHaveBeenCalledWith(c, "ve3114");
    expect(outcome).toEqual({ loaded: { connection: c, description, document: { device: "ve3114", blocks: { config: { fields: { tag: "P-1" } } } } } });
  });

  it.each([
    ["a failed read", async (): Promise<DriveOutcome> => ({ error: "no device answered", code: "noDevice" }), { code: "noDevice", detail: "no device answered" }],
    ["a driver that throws", async (): Promise<DriveOutcome> => { throw new Error("flow refused"); }, { code: "unknown", detail: "flow refused" }],
  ])("reports %s and leaves the connection open", async (_name, readDevice, problem) => {
    expect(await makeReadAgain({ readDevice })(current)).toEqual({ problem });
    expect(c.close).not.toHaveBeenCalled();
  });
});
