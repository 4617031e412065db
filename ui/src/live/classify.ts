// Which values of a live snapshot are measured values, error flags and state
// flags. The description says which blocks hold live data; the field ids say
// what a flag means.

import {
  blocksOf,
  divisorOf,
  docValue,
  fieldsOf,
  hasDocValue,
  identificationBlock,
  isHiddenField,
  isWritable,
  labelOf,
  plainValue,
  unnamedRaw,
  unitOf,
  valueLabel,
  type Description,
  type ConfigDocument,
  type Label,
} from "../shared";
import type { Lang } from "../texts";

/** One shown live value. `key` is block id and field id joined by a dot. */
export interface LiveEntry {
  key: string;
  block: string;
  id: string;
  label: string;
  /** A number in shown units, a text, a boolean, or null for no value. */
  value: number | string | boolean | null;
  /** the field's divisor: a number reads with the decimals it resolves */
  divisor: number;
  unit: string;
}

export interface LiveView {
  measured: LiveEntry[];
  errors: LiveEntry[];
  states: LiveEntry[];
}

const ERROR_WORDS = /err|break|short|fault|fail|underrange|overrange|rail|programmingmode/i;

export function isErrorFlag(fieldId: string): boolean {
  return ERROR_WORDS.test(fieldId);
}

const NOT_LIVE = /factory|identity|recovery/;

/** The blocks that hold live values: read-only, not the identification block, no stored data. */
export function liveBlocks(desc: Description): string[] {
  const ident = identificationBlock(desc);
  return blocksOf(desc)
    .filter((b) => !isWritable(b) && b.id !== ident && !NOT_LIVE.test(b.id))
    .map((b) => b.id);
}

function shownValue(raw: unknown, divisor: number, labels: (name: string) => string | undefined): LiveEntry["value"] {
  // Shown as text: an enum's raw number is no measurement.
  const unnamed = unnamedRaw(raw);
  if (unnamed !== undefined) return String(unnamed);
  const v = plainValue(raw);
  if (typeof v === "number") return divisor === 1 ? v : v / divisor;
  if (typeof v === "string") return labels(v) ?? v;
  if (typeof v === "boolean") return v;
  return null;
}

export function classify(desc: Description, snapshot: ConfigDocument, lang: Lang): LiveView {
  const view: LiveView = { measured: [], errors: [], states: [] };
  for (const block of blocksOf(desc)) {
    if (!liveBlocks(desc).includes(block.id)) continue;
    for (const field of fieldsOf(desc, block)) {
      if (isHiddenField(field) || !hasDocValue(snapshot, block.id, field.id)) continue;
      const label = labelOf(field) as Label;
      const divisor = divisorOf(field, snapshot, block.id);
      const value = shownValue(
        docValue(snapshot, block.id, field.id),
        divisor,
        (name) => valueLabel(field, name, lang),
      );
      const entry: LiveEntry = {
        key: `${block.id}.${field.id}`,
        block: block.id,
        id: field.id,
        label: label[lang],
        value,
        divisor,
        unit: unitOf(desc, field, snapshot, block.id),
      };
      if (typeof value === "boolean") (isErrorFlag(field.id) ? view.errors : view.states).push(entry);
      else view.measured.push(entry);
    }
  }
  return view;
}

/** The numeric measured values of a snapshot, by key: what one sample holds. */
export function measuredNumbers(desc: Description, snapshot: ConfigDocument): Map<string, number> {
  const values = new Map<string, number>();
  for (const entry of classify(desc, snapshot, "en").measured) {
    if (typeof entry.value === "number" && Number.isFinite(entry.value)) values.set(entry.key, entry.value);
  }
  return values;
}

/** The snapshot with each block of a reading put in place of the block of the same id. */
export function mergeReading(snapshot: ConfigDocument, reading: unknown): ConfigDocument {
  const blocks =
    typeof reading === "object" && reading !== null && "blocks" in reading ? (reading as { blocks: unknown }).blocks : undefined;
  if (typeof blocks !== "object" || blocks === null || Array.isArray(blocks)) return snapshot;
  return { ...snapshot, blocks: { ...snapshot.blocks, ...(blocks as ConfigDocument["blocks"]) } };
}
