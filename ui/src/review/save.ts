// Where a backup file goes: the web view's save-file dialog when it has one,
// else a download under the suggested name.

import type { BackupFile } from "./session";

export interface BackupFileRequest {
  suggestedName: string;
  /** The file type's description, the text `backupFile`. */
  description: string;
  mime: string;
  extension: string;
}

/** Offers the save dialog; null when the user cancels. */
export type SaveBackupFile = (request: BackupFileRequest) => Promise<BackupFile | null>;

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

/** The save service of the page: the browser's save dialog, or a download where there is none. */
export const browserBackupFile: SaveBackupFile = async (request) => {
  const picker = (globalThis as { showSaveFilePicker?: SavePicker }).showSaveFilePicker;
  if (!picker) return downloadFile(request.suggestedName, request.mime);
  let handle: SaveFileHandle;
  try {
    handle = await picker({
      suggestedName: request.suggestedName,
      types: [{ description: request.description, accept: { [request.mime]: [request.extension] } }],
    });
  } catch (e) {
    if (e instanceof DOMException && e.name === "AbortError") return null;
    throw e;
  }
  return {
    name: handle.name,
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

function downloadFile(name: string, mime: string): BackupFile {
  return {
    name,
    async write(bytes) {
      const url = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: mime }));
      try {
        const a = document.createElement("a");
        a.href = url;
        a.download = name;
        a.rel = "noopener";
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
