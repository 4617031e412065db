// What the build adds for the page in a browser (`vite build --mode web`):
// the service worker with the list of every file of the build and its digest,
// and the worker's response headers in `_headers`. The desktop build gets
// none of this.

import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { readFile, readdir, writeFile } from "node:fs/promises";
import { join, relative, resolve, sep } from "node:path";
import { transformWithEsbuild, type Plugin } from "vite";

/** Files of the build the worker neither keeps nor serves: the host's headers and the worker itself. */
const NOT_KEPT = new Set(["_headers", "sw.js"]);

/**
 * The worker's section of `_headers`: browsers must check it for a newer
 * build on every visit, not keep it from an HTTP cache. Everything else it
 * needs (its script from 'self') the page's policy allows already.
 */
const WORKER_HEADERS = "\n/sw.js\n  Cache-Control: no-cache\n";

async function filesUnder(dir: string): Promise<string[]> {
  const out: string[] = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...(await filesUnder(full)));
    else out.push(full);
  }
  return out;
}

/** Every file the worker keeps, as a path relative to the build with its base64 SHA-256, sorted by path. */
async function precacheList(outDir: string): Promise<[string, string][]> {
  const list: [string, string][] = [];
  for (const file of await filesUnder(outDir)) {
    const path = relative(outDir, file).split(sep).join("/");
    if (NOT_KEPT.has(path)) continue;
    list.push([path, createHash("sha256").update(await readFile(file)).digest("base64")]);
  }
  return list.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
}

/** The download page of the desktop program: QELVA_DOWNLOAD_PAGE, else the desktop build's own default. */
export function downloadPage(root: string): string {
  const fromEnv = process.env.QELVA_DOWNLOAD_PAGE;
  if (fromEnv) return fromEnv;
  // One home for the address: the desktop build's setting, which its update check opens too.
  const cmake = join(root, "..", "host", "update", "CMakeLists.txt");
  const match = /set\(QELVA_UPDATE_DOWNLOAD_PAGE "(https:\/\/[^"]+)"/.exec(readFileSync(cmake, "utf8"));
  if (!match) throw new Error(`no default QELVA_UPDATE_DOWNLOAD_PAGE in ${cmake}`);
  return match[1];
}

export function webVariant(root: string): Plugin {
  let outDir = "";
  return {
    name: "qelva-web-variant",
    apply: "build",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    // The engine module is fetched as soon as the page is, not only once the script runs.
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const engine = Object.values(context.bundle ?? {}).find((file) => file.fileName.endsWith(".wasm"));
        if (!engine) return [];
        const attrs = { rel: "preload", href: `/${engine.fileName}`, as: "fetch", type: "application/wasm", crossorigin: true };
        return [{ tag: "link", attrs, injectTo: "head" }];
      },
    },
    async closeBundle() {
      const files = await precacheList(outDir);
      const version = createHash("sha256").update(JSON.stringify(files)).digest("hex").slice(0, 16);
      const source = await readFile(join(root, "src", "web", "service-worker.ts"), "utf8");
      const compiled = await transformWithEsbuild(source, "service-worker.ts", { format: "iife", minify: true, target: "es2020" });
      await writeFile(join(outDir, "sw.js"), `const PRECACHE=${JSON.stringify({ version, files })};\n${compiled.code}`);
      const headers = await readFile(join(outDir, "_headers"), "utf8");
      await writeFile(join(outDir, "_headers"), headers + WORKER_HEADERS);
    },
  };
}
