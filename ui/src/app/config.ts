// Configurations loaded without a device: from factory settings or from a file,
// and the device title that the offline list and the device page share.

import { CheckError } from "../problem";
import type { EngineApi } from "./services";

/** A device description as `deviceDescription` gives it, parsed; the page reads its keys. */
export interface DeviceDescription {
  id: string;
  product?: string;
  name?: string;
  [key: string]: unknown;
}

/** A configuration document: a read result, a factory configuration or a file. */
export interface ConfigDocument {
  device: string;
  variant?: string | null;
  name?: string | null;
  blocks: Record<string, unknown>;
  [key: string]: unknown;
}

/** One entry of `factoryDevices`. */
export interface FactoryEntry {
  device: string;
  variant: string | null;
}

const FIXED_TITLES: Readonly<Record<string, string>> = {
  ra9202: "DUDODI",
  rozOviz: "ROVORU-ZO-ZI-ZU-RE",
};

/** The title of a device: variant, else document name, else product, else the fixed name, else the id. */
export function deviceTitle(
  device: string,
  doc: { variant?: string | null; name?: string | null },
  description: { product?: unknown } | null,
): string {
  if (doc.variant) return doc.variant;
  if (doc.name) return doc.name;
  if (description && typeof description.product === "string" && description.product) return description.product;
  return Object.hasOwn(FIXED_TITLES, device) ? FIXED_TITLES[device] : device;
}

/** The parsed description of a built-in device, or null for an id the engine does not know. */
export function describe(engine: EngineApi, device: string): DeviceDescription | null {
  const text = engine.deviceDescription(device);
  return text === undefined ? null : (JSON.parse(text) as DeviceDescription);
}

/** The device types and variants a new configuration can be made for, each with its title. */
export function factoryChoices(engine: EngineApi): { entry: FactoryEntry; title: string }[] {
  // Variants share their device's description: each is read once, not once per entry.
  const descriptions = new Map<string, DeviceDescription | null>();
  const described = (device: string) => {
    if (!descriptions.has(device)) descriptions.set(device, describe(engine, device));
    return descriptions.get(device) ?? null;
  };
  return engine.factoryDevices().map((entry) => ({
    entry,
    title: deviceTitle(entry.device, { variant: entry.variant }, described(entry.device)),
  }));
}

export interface OfflineConfig {
  description: DeviceDescription;
  document: ConfigDocument;
}

/** A new configuration from factory settings; the engine's refusal is thrown as its own error. */
export function newFactoryConfig(engine: EngineApi, entry: FactoryEntry): OfflineConfig {
  const document = JSON.parse(engine.factoryConfig(entry.device, entry.variant)) as ConfigDocument;
  const description = describe(engine, document.device);
  if (!description) throw new Error(`unknown device '${document.device}'`);
  return { description, document };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * A configuration file's text, checked before anything on screen changes:
 * it must be JSON, name a device the engine knows, and hold its blocks as an
 * object. Anything else throws a "fileInvalid" check error.
 */
export function openConfigFile(engine: EngineApi, fileName: string, text: string): OfflineConfig {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new CheckError("fileInvalid", `${fileName}: not JSON`);
  }
  const known = isPlainObject(value) && typeof value.device === "string" ? describe(engine, value.device) : null;
  if (!known || !isPlainObject(value) || !isPlainObject(value.blocks)) {
    throw new CheckError("fileInvalid", "not a configuration of a known device");
  }
  return { description: known, document: value as ConfigDocument };
}
