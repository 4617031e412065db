// Configurations loaded without a device: from factory settings or from a file.

import { CheckError, deviceTitle, parseDescription, type ConfigDocument, type Description } from "../shared";
import type { EngineApi } from "./services";

/** One entry of `factoryDevices`. */
export interface FactoryEntry {
  device: string;
  variant: string | null;
}

/** The parsed description of a built-in device, or null for an id the engine does not know. */
export function describe(engine: EngineApi, device: string): Description | null {
  const text = engine.deviceDescription(device);
  return text === undefined ? null : parseDescription(text);
}

/** The device types and variants a new configuration can be made for, each with its title. */
export function factoryChoices(engine: EngineApi): { entry: FactoryEntry; title: string }[] {
  // Variants share their device's description: each is read once, not once per entry.
  const descriptions = new Map<string, Description | null>();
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
  description: Description;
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
