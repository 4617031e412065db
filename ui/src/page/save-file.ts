// Handing a file to the user: the web view's save dialog with a suggested
// name where it has one, else a download. The desktop host may inject its own
// implementation of the same signature.

/** "saved" once the bytes are stored; "cancelled" when the user or the dialog gave up and nothing was stored. */
export type SaveOutcome = "saved" | "cancelled";

/** Offers `bytes` for saving as `name`; a failure while writing the chosen file is thrown. */
export type SaveFile = (name: string, mime: string, bytes: Uint8Array) => Promise<SaveOutcome>;

interface WritableLike {
  write(data: Uint8Array): Promise<void>;
  close(): Promise<void>;
}

interface SavePickerHost {
  showSaveFilePicker?: (options: {
    suggestedName: string;
    types: Array<{ description: string; accept: Record<string, string[]> }>;
  }) => Promise<{ createWritable(): Promise<WritableLike> }>;
}

/** The one file type the dialog offers, named by the suggested name's extension ("JSON" for ".json"). */
export function fileType(name: string, mime: string): { description: string; accept: Record<string, string[]> } {
  const dot = name.lastIndexOf(".");
  const ext = dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
  return { description: ext ? ext.toUpperCase() : mime, accept: { [mime]: ext ? [`.${ext}`] : [] } };
}

function download(name: string, mime: string, bytes: Uint8Array): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mime }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.rel = "noopener";
  a.style.display = "none";
  document.body.append(a);
  a.click();
  a.remove();
  // The download has taken its copy once the click has been handled.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

/** The browser's way: the File System Access save dialog when present, else a download. */
export const browserSaveFile: SaveFile = async (name, mime, bytes) => {
  const host = globalThis as unknown as SavePickerHost;
  if (typeof host.showSaveFilePicker !== "function") {
    download(name, mime, bytes);
    return "saved";
  }
  let handle;
  try {
    handle = await host.showSaveFilePicker({ suggestedName: name, types: [fileType(name, mime)] });
  } catch {
    // Cancelling rejects with an AbortError; a dialog that cannot open counts the same: nothing saved.
    return "cancelled";
  }
  const writable = await handle.createWritable();
  await writable.write(bytes);
  await writable.close();
  return "saved";
};
