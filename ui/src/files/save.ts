// Handing a file to the user: the web view's save dialog with a suggested
// name where it has one (the desktop host puts one into its web view), else a
// download under that name. The device page's configuration files and the
// review dialog's backups both go through here.

/** A file the user chose; the bytes are written into it later, once. */
export interface ChosenFile {
  name: string;
  write(bytes: Uint8Array): Promise<void>;
}

export interface SaveRequest {
  suggestedName: string;
  /** The description of the one file type the dialog offers. */
  description: string;
  mime: string;
  /** The extension with its dot, ".bin". */
  extension: string;
}

/** Offers the save dialog; null when the user cancels. Any other failure of the dialog is thrown. */
export type ChooseSaveFile = (request: SaveRequest) => Promise<ChosenFile | null>;

/** "saved" once the bytes are stored; "cancelled" when the user gave up and nothing was stored. */
export type SaveOutcome = "saved" | "cancelled";

/** Offers `bytes` for saving as `name`; a failure while choosing or writing the file is thrown. */
export type SaveFile = (name: string, mime: string, bytes: Uint8Array) => Promise<SaveOutcome>;

interface Writable {
  write(data: BufferSource): Promise<void>;
  close(): Promise<void>;
}

interface SaveFileHandle {
  name: string;
  createWritable(): Promise<Writable>;
}

type SavePicker = (options: {
  suggestedName: string;
  types: { description: string; accept: Record<string, string[]> }[];
}) => Promise<SaveFileHandle>;

function isAbort(e: unknown): boolean {
  return typeof e === "object" && e !== null && (e as { name?: unknown }).name === "AbortError";
}

/** The browser's way: the File System Access save dialog when present, else a download. */
export const chooseSaveFile: ChooseSaveFile = async (request) => {
  const picker = (globalThis as { showSaveFilePicker?: SavePicker }).showSaveFilePicker;
  if (typeof picker !== "function") return downloadFile(request.suggestedName, request.mime);
  let handle: SaveFileHandle;
  try {
    handle = await picker({
      suggestedName: request.suggestedName,
      types: [{ description: request.description, accept: { [request.mime]: [request.extension] } }],
    });
  } catch (e) {
    // Cancelling rejects with an AbortError. Anything else is a dialog that
    // could not do its job; the caller must not take it for a choice.
    if (isAbort(e)) return null;
    throw e;
  }
  return {
    name: handle.name ?? request.suggestedName,
    async write(bytes) {
      const out = await handle.createWritable();
      try {
        await out.write(new Uint8Array(bytes));
      } finally {
        await out.close();
      }
    },
  };
};

/** The dialog's file type for a name: described by its extension ("JSON" for ".json"), else by the type. */
export function fileTypeOf(name: string, mime: string): { description: string; extension: string } {
  const dot = name.lastIndexOf(".");
  const ext = dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
  return { description: ext ? ext.toUpperCase() : mime, extension: ext ? `.${ext}` : "" };
}

/** A `SaveFile` on top of a chooser: choose, then write at once. */
export function saveWith(choose: ChooseSaveFile): SaveFile {
  return async (name, mime, bytes) => {
    const file = await choose({ suggestedName: name, mime, ...fileTypeOf(name, mime) });
    if (!file) return "cancelled";
    await file.write(bytes);
    return "saved";
  };
}

/** The page's save service in a browser or the desktop's web view. */
export const browserSaveFile: SaveFile = saveWith(chooseSaveFile);

function downloadFile(name: string, mime: string): ChosenFile {
  return {
    name,
    async write(bytes) {
      const url = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: mime }));
      try {
        const a = document.createElement("a");
        a.href = url;
        a.download = name;
        a.rel = "noopener";
        a.style.display = "none";
        document.body.append(a);
        a.click();
        a.remove();
      } finally {
        // The download has taken its copy once click() returns.
        setTimeout(() => URL.revokeObjectURL(url), 0);
      }
    },
  };
}
