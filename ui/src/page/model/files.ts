// Configuration files: their suggested names, their text, applying write
// steps to a copy of the document (saving without a device), and taking the
// values of a chosen file over as edits.

import { findField, rawOfName } from "./description";
import type { DeviceFacts } from "./facts";
import type { WriteStep } from "./steps";
import type { ConfigDocument, DocValue, EditValue, Edits, Result } from "./types";
import { plainValue, sameValue, setEdit, tidy, type PageView } from "./view";

export const JSON_MIME = "application/json";

/**
 * Characters that no file name may hold on the desktop's file system. Device
 * texts such as serial numbers are free text in the device, so they are made
 * safe before they become part of a suggested name.
 */
function safePart(text: string): string {
  return text.replace(/[\\/:*?"<>|\u0000-\u001F]/g, "_");
}

/** The name offered when saving the document as read from a device. */
export function deviceFileName(doc: ConfigDocument, facts: DeviceFacts): string {
  return `${safePart(doc.device)}_${safePart(facts.serial ?? "geraet")}.json`;
}

/** The name offered when saving a configuration made without a device. */
export function configFileName(doc: ConfigDocument): string {
  const variant = typeof doc.variant === "string" && doc.variant !== "" ? `_${safePart(doc.variant)}` : "";
  return `${safePart(doc.device)}${variant}_konfiguration.json`;
}

/** The file's text: the document as JSON indented by two spaces. */
export function documentText(doc: ConfigDocument): string {
  return JSON.stringify(doc, null, 2) + "\n";
}

/**
 * A copy of the document with the steps' values put in, each in the form the
 * document already holds for that field. A value that cannot take that form
 * fails the whole copy rather than saving something the device cannot read.
 */
export function applySteps(view: PageView, steps: ReadonlyArray<WriteStep>): Result<ConfigDocument> {
  const copy = structuredClone(view.document) as ConfigDocument;
  const fail = (detail: string): Result<ConfigDocument> => ({ ok: false, problem: { code: "unknown", detail } });
  for (const step of steps) {
    const fields = copy.blocks?.[step.block]?.fields;
    if (!fields) return fail(`block ${step.block} is not in the configuration`);
    for (const [id, text] of Object.entries(step.sets)) {
      const present = fields[id];
      let next: DocValue;
      if (typeof present === "number") {
        const n = text.trim() === "" ? Number.NaN : Number(text);
        if (!Number.isFinite(n)) return fail(`${step.block}.${id}: '${text}' is not a number`);
        next = n;
      } else if (typeof present === "boolean") {
        next = text === "true";
      } else if (typeof present === "object" && present !== null) {
        const field = findField(view.description, step.block, id);
        const raw = field ? rawOfName(field, text) : undefined;
        if (raw === undefined) return fail(`${step.block}.${id}: '${text}' is not a value name`);
        next = { raw, value: text };
      } else {
        next = text;
      }
      fields[id] = next;
    }
  }
  return { ok: true, value: copy };
}

/** What loading a file did to the page. */
export type FileLoad =
  | { kind: "invalid"; detail: string }
  | { kind: "other" }
  /** `skipped` holds the keys of read-only fields, so their labels follow the language. */
  | { kind: "loaded"; edits: Edits; count: number; skipped: string[] };

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * The values of a configuration file as a new set of edits. Every parameter
 * the file holds a different value for becomes an edit, except read-only
 * ones, which are listed as not taken. A file that is no configuration, or
 * one of another device type, changes nothing.
 */
export function loadFile(view: PageView, file: unknown): FileLoad {
  if (!isRecord(file) || typeof file.device !== "string" || !isRecord(file.blocks)) {
    return { kind: "invalid", detail: "not a configuration" };
  }
  if (file.device !== view.document.device) return { kind: "other" };
  const blocks = file.blocks;
  let edits: Edits = {};
  const skipped: string[] = [];
  for (const field of view.fields) {
    const block = blocks[field.block];
    const fields = isRecord(block) && isRecord(block.fields) ? block.fields : undefined;
    if (!fields || !Object.hasOwn(fields, field.id)) continue;
    let value: EditValue | undefined = plainValue(fields[field.id] as DocValue);
    if (value === undefined || value === null) continue;
    if (typeof value === "number" && field.divisor !== 1) value = tidy(value / field.divisor);
    if (sameValue(value, field.value)) continue;
    if (field.readOnly) skipped.push(field.key);
    else edits = setEdit(edits, field, value);
  }
  return { kind: "loaded", edits, count: Object.keys(edits).length, skipped };
}
