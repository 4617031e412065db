// The description text the page is given, parsed for what the page itself
// reads (its id and product name); everything else in it is the engine's.

import type { Description } from "./types";

/** A description from the engine's text or from an already parsed object. */
export function parseDescription(source: string | Description): Description {
  const value: unknown = typeof source === "string" ? JSON.parse(source) : source;
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw new Error("device description is not a JSON object");
  }
  const desc = value as Description;
  if (typeof desc.id !== "string") throw new Error("device description lacks its id");
  return desc;
}
