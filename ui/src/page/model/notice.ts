// The confirmation or warning shown on the configuration tab. It is kept as
// data, not as text, so that it follows a change of language like every other
// text.

import type { FileLoad } from "./files";
import type { Texts } from "./types";
import type { PageView } from "./view";

export type PageNotice =
  | { key: "fileLoaded"; count: number; skipped: string[] }
  | { key: "fileOtherVariant"; variant: string }
  | { key: "fileOther" | "fileSaved" | "written" };

/** The notice of a file that could be loaded; a file that is no configuration is a problem, not a notice. */
export function noticeOfLoad(load: Exclude<FileLoad, { kind: "invalid" }>): PageNotice {
  if (load.kind === "other") return { key: "fileOther" };
  if (load.kind === "otherVariant") return { key: "fileOtherVariant", variant: load.variant };
  return { key: "fileLoaded", count: load.count, skipped: load.skipped };
}

/** A file of another device type or variant changed nothing the user asked for: a warning, not a confirmation. */
export function noticeTone(notice: PageNotice): "ok" | "warning" {
  return notice.key === "fileOther" || notice.key === "fileOtherVariant" ? "warning" : "ok";
}

/** The notice's text in the language of `t`, fields named by their labels in the view's language. */
export function noticeText(notice: PageNotice, t: Texts, view: PageView): string {
  if (notice.key === "fileOtherVariant") return t(notice.key, { variant: notice.variant });
  if (notice.key !== "fileLoaded") return t(notice.key);
  let text = `${t("fileLoaded")}: ${notice.count}`;
  if (notice.skipped.length > 0) {
    const labels = notice.skipped.map((key) => view.byKey.get(key)?.label ?? key);
    text += ` · ${t("fileSkipped")}: ${labels.join(", ")}`;
  }
  return text;
}
