// A small static file server for the built page on 127.0.0.1, sending the
// content security policy of the page's _headers so a violation shows.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";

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
};

/** The policy of the "/*" section of a _headers file. */
export function policyFromHeaders(text) {
  const line = text.split("\n").find((l) => /^\s+Content-Security-Policy:/.test(l));
  return line ? line.slice(line.indexOf(":") + 1).trim() : null;
}

/** Serves `root`; unknown paths get the page, as the desktop host does. Resolves to {url, close, requests}. */
export async function serve(root, policy) {
  const requests = [];
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    requests.push(path);
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    let body;
    let type;
    try {
      if (!file.startsWith(normalize(root))) throw new Error("outside");
      body = await readFile(file);
      type = TYPES[extname(file)] ?? "application/octet-stream";
    } catch {
      body = await readFile(join(root, "index.html"));
      type = TYPES[".html"];
    }
    const headers = { "content-type": type, "cache-control": "no-store" };
    if (policy) headers["content-security-policy"] = policy;
    res.writeHead(200, headers).end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, requests, close: () => new Promise((ok) => server.close(ok)) };
}
