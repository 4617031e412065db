// Every text the user interface shows, in German and English, in one table:
// table.json, which the engine reads too (its reports and records are
// rendered there, for the page and the command line alike), so each text has
// one home. Messages with placeholders ({field}, {a}, {n}, …) are filled by
// `text()` in lookup.ts.
// The keys of the browser variant (connectText, connect, noSerial, desktopHint,
// desktopDownload, updateReady, updateReload) and refresh are kept so both
// variants share one table; no desktop screen shows them. The fields* keys are
// the command line's (`qelva fields`).

import table from "./table.json";

export type TextKey = keyof typeof table;

export const TEXTS: Readonly<Record<TextKey, { readonly de: string; readonly en: string }>> = table;
