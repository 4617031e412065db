#!/usr/bin/env node
// Serves a build of the page on 127.0.0.1 the way a static web host does:
// with the response headers its `_headers` file lists (content security
// policy, caching), compressed where the browser accepts it, and with the
// page for any address that names no file. For local use of the page in a
// browser (`bash scripts/run.sh --web`) and for the tests and benchmarks that
// need the page served as a host would serve it.
//
//   node scripts/serve-web.mjs [DIR] [--port N]    (defaults: dist-web, 4173)
import { createServer } from "node:http";
import { readFile, readdir, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { promisify } from "node:util";
import { brotliCompress, gzip } from "node:zlib";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json",
  ".json": "application/json",
};
const COMPRESSIBLE = new Set([".html", ".js", ".css", ".svg", ".wasm", ".webmanifest", ".json"]);
const ENCODERS = { br: promisify(brotliCompress), gzip: promisify(gzip) };

/**
 * The rules of a `_headers` file: for each address pattern ("/assets/*"),
 * its headers. Lines starting with "#" are comments; a line without
 * indentation starts a rule, indented "Name: value" lines belong to it.
 */
export function parseHeaders(text) {
  const rules = [];
  for (const [i, raw] of text.split("\n").entries()) {
    const line = raw.replace(/\s+$/, "");
    if (line.trim() === "" || line.trim().startsWith("#")) continue;
    if (!/^\s/.test(line)) {
      rules.push({ pattern: line, headers: [] });
      continue;
    }
    const colon = line.indexOf(":");
    if (rules.length === 0 || colon < 0) throw new Error(`_headers line ${i + 1}: expected "Name: value" under an address`);
    rules.at(-1).headers.push([line.slice(0, colon).trim().toLowerCase(), line.slice(colon + 1).trim()]);
  }
  return rules;
}

function patternMatches(pattern, path) {
  const source = pattern.split("*").map((part) => part.replace(/[.+?^${}()|[\]\\]/g, "\\$&")).join(".*");
  return new RegExp(`^${source}$`).test(path);
}

/** The headers for `path`: every matching rule in file order, a later value of a name replacing an earlier one. */
export function headersFor(rules, path) {
  const out = {};
  for (const rule of rules) {
    if (!patternMatches(rule.pattern, path)) continue;
    for (const [name, value] of rule.headers) out[name] = value;
  }
  return out;
}

/**
 * Every compressible file of `root` in Brotli and gzip, made before serving
 * as a host's build step makes them: compressing on request would add
 * seconds to the first load of the engine module.
 */
async function compressAll(root) {
  const out = new Map();
  const files = (await readdir(root, { recursive: true, withFileTypes: true })).filter((e) => e.isFile() && COMPRESSIBLE.has(extname(e.name)));
  await Promise.all(
    files.map(async (entry) => {
      const file = join(entry.parentPath ?? entry.path, entry.name);
      const body = await readFile(file);
      for (const [encoding, encode] of Object.entries(ENCODERS)) out.set(`${encoding}:${file}`, await encode(body));
    }),
  );
  return out;
}

async function fileIn(root, path) {
  const file = normalize(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) return null;
  try {
    return (await stat(file)).isFile() ? file : null;
  } catch {
    return null;
  }
}

/**
 * Serves `root` on 127.0.0.1 (`port` 0 picks a free one). Resolves to
 * { url, requests, close(), setRoot(dir), setDown(flag) }: `setRoot` swaps
 * in another build (as a deployment does), `setDown` makes the server drop
 * every connection (as a network that is gone). With `cleanUrls`, an address
 * ending in `.html` is redirected to the one without it (`/index.html` to
 * `/`), as hosts such as Cloudflare Pages do.
 */
export async function serveBuild(root, { port = 0, cleanUrls = false } = {}) {
  let current = resolve(root);
  let rules = parseHeaders(await readFile(join(current, "_headers"), "utf8"));
  let down = false;
  let compressed = await compressAll(current);
  const requests = [];

  const server = createServer(async (req, res) => {
    if (down) {
      req.socket.destroy();
      return;
    }
    try {
      const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
      requests.push(path);
      if (req.method !== "GET" && req.method !== "HEAD") {
        res.writeHead(405, { allow: "GET, HEAD" }).end();
        return;
      }
      if (cleanUrls && path.endsWith(".html")) {
        const clean = path.endsWith("/index.html") ? path.slice(0, -"index.html".length) : path.slice(0, -".html".length);
        res.writeHead(308, { location: clean }).end();
        return;
      }
      // The host's own file is not part of the site.
      const named = path === "/_headers" ? null : await fileIn(current, path === "/" ? "index.html" : path);
      const file = named ?? join(current, "index.html");
      const ext = extname(file);
      let body = await readFile(file);
      const headers = { ...headersFor(rules, path), "content-type": TYPES[ext] ?? "application/octet-stream" };
      if (COMPRESSIBLE.has(ext)) {
        headers.vary = "Accept-Encoding";
        const accepted = String(req.headers["accept-encoding"] ?? "");
        const encoding = /\bbr\b/.test(accepted) ? "br" : /\bgzip\b/.test(accepted) ? "gzip" : null;
        const packed = encoding && compressed.get(`${encoding}:${file}`);
        if (packed) {
          body = packed;
          headers["content-encoding"] = encoding;
        }
      }
      headers["content-length"] = body.length;
      res.writeHead(200, headers);
      res.end(req.method === "HEAD" ? undefined : body);
    } catch (e) {
      res.writeHead(500, { "content-type": "text/plain" }).end(String(e));
    }
  });
  await new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", ok);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    async setRoot(dir) {
      const next = resolve(dir);
      const nextRules = parseHeaders(await readFile(join(next, "_headers"), "utf8"));
      const nextCompressed = await compressAll(next);
      [current, rules, compressed] = [next, nextRules, nextCompressed];
    },
    setDown(flag) {
      down = flag;
      if (flag) server.closeAllConnections();
    },
    close: () =>
      new Promise((ok) => {
        server.closeAllConnections();
        server.close(ok);
      }),
  };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const portAt = args.indexOf("--port");
  const port = portAt >= 0 ? Number(args.splice(portAt, 2)[1]) : 4173;
  const dir = args[0] ?? fileURLToPath(new URL("../dist-web", import.meta.url));
  const served = await serveBuild(dir, { port });
  console.log(`Serving ${resolve(dir)} at ${served.url} (Ctrl+C ends)`);
}
