// Reading a file the user chose in the web view's file chooser.

/** What the chooser offers for a restore: the backups the review dialog saves. */
export const BACKUP_FILES = ".bin,application/octet-stream";

/** The name and bytes of a chosen file; a folder or a file that cannot be read is thrown. */
export async function readChosenFile(file: File): Promise<{ name: string; bytes: Uint8Array }> {
  return { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
}
