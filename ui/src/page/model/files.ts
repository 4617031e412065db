// Configuration files: their suggested names, their text, applying write
// steps to a copy of the document (saving without a device), and taking the
// values of a chosen file over as edits.

import { applySteps as engineApplySteps, editsFromFile } from "../../engine";
import { text, type Lang } from "../../texts";
import type { DeviceFacts } from "./facts";
import type { WriteStep } from "./steps";
import type { ConfigDocument, Edits, Result } from "./types";
import type { PageView } from "./view";

export const JSON_MIME = "application/json";

/**
 * Characters that no file name may hold on the desktop's file system. Device
 * texts such as serial numbers are free text in the device, so they are made
 * safe before they become part of a suggested name.
 */
function safePart(text: string): string {
  return text.replace(/[\\/:*?"<>|\u0000-\u001F]/g, "_");
}

/** The name offered when saving the document as read from a device; its words in the page's language. */
export function deviceFileName(doc: ConfigDocument, facts: DeviceFacts, lang: Lang): string {
  return `${safePart(doc.device)}_${safePart(facts.serial ?? text(lang, "fileNameDevice"))}.json`;
}

/** The name offered when saving a configuration made without a device. */
export function configFileName(doc: ConfigDocument, lang: Lang): string {
  const variant = typeof doc.variant === "string" && doc.variant !== "" ? `_${safePart(doc.variant)}` : "";
  return `${safePart(doc.device)}${variant}_${text(lang, "fileNameConfig")}.json`;
}

/** The file's text: the document as JSON indented by two spaces. */
export function documentText(doc: ConfigDocument): string {
  return JSON.stringify(doc, null, 2) + "\n";
}

/**
 * A copy of the document with the steps' values put in, each in the form the
 * document already holds for that field (the engine's rule). A value that
 * cannot take that form fails the whole copy rather than saving something the
 * device cannot read.
 */
export function applySteps(view: PageView, steps: ReadonlyArray<WriteStep>): Result<ConfigDocument> {
  return engineApplySteps(view.document, steps);
}

/** What loading a file did to the page. */
export type FileLoad =
  | { kind: "invalid"; detail: string }
  | { kind: "other" }
  | { kind: "otherVariant"; variant: string }
  /** `skipped` holds the keys of read-only fields, so their labels follow the language. */
  | { kind: "loaded"; edits: Edits; count: number; skipped: string[] };

/**
 * The values of a configuration file as a new set of edits (the engine's
 * rule): every parameter the file holds a different value for, except
 * read-only ones, which are listed as not taken. A file that is no
 * configuration, or one of another device type or variant, changes nothing.
 */
export function loadFile(view: PageView, file: unknown): FileLoad {
  const taken = editsFromFile(view.document, file);
  if (taken.kind !== "loaded") return taken;
  return { ...taken, count: Object.keys(taken.edits).length };
}
