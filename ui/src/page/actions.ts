// What the page's buttons do, apart from drawing: saving the document as
// read, saving the edited configuration without a device, and taking a
// chosen file's values over. Kept free of Preact so the paths can be tested
// on their own.

import {
  applySteps,
  buildWriteSteps,
  configFileName,
  deviceFileName,
  documentText,
  JSON_MIME,
  loadFile,
  type ConfigDocument,
  type DeviceFacts,
  type Edits,
  type FileLoad,
  type PageProblem,
  type PageView,
} from "./model";
import type { SaveFile } from "./save-file";
import type { Lang } from "../texts";

export type SaveResult =
  | { kind: "saved"; document: ConfigDocument }
  | { kind: "cancelled" }
  | { kind: "problem"; problem: PageProblem };

function bytesOf(doc: ConfigDocument): Uint8Array {
  return new TextEncoder().encode(documentText(doc));
}

function failure(error: unknown): SaveResult {
  const detail = error instanceof Error ? error.message : String(error);
  return { kind: "problem", problem: { code: "unknown", detail } };
}

/** Saves the document as it was read from the device. */
export async function saveAsRead(doc: ConfigDocument, facts: DeviceFacts, lang: Lang, save: SaveFile): Promise<SaveResult> {
  try {
    const outcome = await save(deviceFileName(doc, facts, lang), JSON_MIME, bytesOf(doc));
    return outcome === "saved" ? { kind: "saved", document: doc } : { kind: "cancelled" };
  } catch (error) {
    return failure(error);
  }
}

/**
 * Saves the configuration with the edits put in. On success the saved copy is
 * what the page shows from then on; a refused check saves nothing.
 */
export async function saveEdited(view: PageView, edits: Edits, lang: Lang, save: SaveFile): Promise<SaveResult> {
  const steps = buildWriteSteps(view, edits);
  if (!steps.ok) return { kind: "problem", problem: steps.problem };
  const copy = applySteps(view, steps.value);
  if (!copy.ok) return { kind: "problem", problem: copy.problem };
  try {
    const outcome = await save(configFileName(copy.value, lang), JSON_MIME, bytesOf(copy.value));
    return outcome === "saved" ? { kind: "saved", document: copy.value } : { kind: "cancelled" };
  } catch (error) {
    return failure(error);
  }
}

/** What taking a chosen file did: its values as edits, another device's file, or the problem of a file that is no configuration. */
export type FileTaken = Exclude<FileLoad, { kind: "invalid" }> | { kind: "problem"; problem: PageProblem };

/** A chosen file's text taken over as edits; a file that is not JSON or no configuration changes nothing and says so. */
export function loadFileText(view: PageView, name: string, text: string): FileTaken {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { kind: "problem", problem: { code: "fileInvalid", detail: `${name}: not JSON` } };
  }
  const load = loadFile(view, parsed);
  if (load.kind === "invalid") return { kind: "problem", problem: { code: "fileInvalid", detail: `${name}: ${load.detail}` } };
  return load;
}
