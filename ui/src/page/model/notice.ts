// The confirmation shown on the configuration tab. It is kept as data, not as
// text, so that it follows a change of language like every other text.

import type { FileLoad } from "./files";
import type { Texts } from "./types";

export type PageNotice =
  | { key: "fileLoaded"; count: number; skipped: string[] }
  | { key: "fileOther" | "fileSaved" | "written" };

export function noticeOfLoad(load: FileLoad): PageNotice {
  return load.kind === "other" ? { key: "fileOther" } : { key: "fileLoaded", count: load.count, skipped: load.skipped };
}

/** The notice's text in the language of `t`. */
export function noticeText(notice: PageNotice, t: Texts): string {
  if (notice.key !== "fileLoaded") return t(notice.key);
  let text = `${t("fileLoaded")}: ${notice.count}`;
  if (notice.skipped.length > 0) text += ` · ${t("fileSkipped")}: ${notice.skipped.join(", ")}`;
  return text;
}
