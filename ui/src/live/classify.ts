// The live view's snapshot: the loaded configuration with the blocks of the
// latest reading put in. What it shows (which blocks are live, which fields a
// person reads, their divisor, unit and kind) is the engine's rule
// (liveView, liveValues); the page keeps none of it.

import type { ConfigDocument } from "../shared";

/** The snapshot with each block of a reading put in place of the block of the same id. */
export function mergeReading(snapshot: ConfigDocument, reading: unknown): ConfigDocument {
  const blocks =
    typeof reading === "object" && reading !== null && "blocks" in reading ? (reading as { blocks: unknown }).blocks : undefined;
  if (typeof blocks !== "object" || blocks === null || Array.isArray(blocks)) return snapshot;
  return { ...snapshot, blocks: { ...snapshot.blocks, ...(blocks as ConfigDocument["blocks"]) } };
}
