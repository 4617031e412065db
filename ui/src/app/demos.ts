// The demo list. The shipped program has none; a test build (`vite build
// --mode demos`) takes every capture text under docs/captures/ as a demo, so
// the whole program can be tried against simulated devices.

import type { DemoEntry } from "./services";

/** Demo entries from capture files by path: named by the file name, in the order of the names. */
export function demosFrom(files: Readonly<Record<string, string>>): DemoEntry[] {
  return Object.entries(files)
    .map(([path, capture]) => ({ name: path.slice(path.lastIndexOf("/") + 1).replace(/\.txt$/, ""), capture }))
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

// The flag is a build constant: in the shipped build the branch and the
// capture texts it would pull in are dropped.
export const builtInDemos: readonly DemoEntry[] = __QELVA_DEMOS__
  ? demosFrom(import.meta.glob<string>("../../../docs/captures/*.txt", { query: "?raw", import: "default", eager: true }))
  : [];
