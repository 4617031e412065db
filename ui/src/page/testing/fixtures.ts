// The built-in descriptions as the engine hands them over, and their factory
// configurations as the engine makes them: tests of the page run it on the
// engine's own rules, so the engine module must be loaded first.

import ra9202 from "../../../../engine/devices/ra9202.json?raw";
import rozoviz from "../../../../engine/devices/rozoviz.json?raw";
import ve3114 from "../../../../engine/devices/ve3114.json?raw";
import { factoryConfig } from "../../engine";
import { parseDescription } from "../../shared";
import type { ConfigDocument, Description, DocValue } from "../model/types";

const TEXTS: Readonly<Record<string, string>> = { ve3114, ra9202, rozOviz: rozoviz };

/** The description text of a built-in device, as `deviceDescription` returns it. */
export function descriptionText(device: string): string {
  const text = TEXTS[device];
  if (text === undefined) throw new Error(`no built-in description of ${device}`);
  return text;
}

export function description(device: string): Description {
  return parseDescription(descriptionText(device));
}

/** The factory configuration the engine makes; `variant` is a variant's name, for devices that have them. */
export function factoryDocument(device: string, variant?: string): ConfigDocument {
  return JSON.parse(factoryConfig(device, variant ?? null)) as ConfigDocument;
}

/** A copy of `doc` with some fields of one block replaced. */
export function withFields(doc: ConfigDocument, block: string, fields: Record<string, DocValue>): ConfigDocument {
  const copy = structuredClone(doc);
  copy.blocks[block] = { ...copy.blocks[block], fields: { ...copy.blocks[block]?.fields, ...fields } };
  return copy;
}
