// The service worker of the page in a browser: it keeps the whole build, so
// the page starts and works without the network after one visit.
//
// The build writes the list of its files with their SHA-256 digests in front
// of this script (see web-variant.ts), so every build has a different worker
// and the browser installs it as an update. Installing fetches every file and
// checks its digest: a host caught between two deployments makes the install
// fail (the browser tries again later) instead of keeping a page whose script
// belongs to another build. Until the page asks (page-updates.ts), a new
// worker waits and the running page keeps its files.

// A module for the type checker (its names stay its own); the build wraps it into a plain script.
export {};

interface Precache {
  /** Digest of the whole build; names the cache. */
  version: string;
  /** Paths relative to the worker's scope, each with the base64 SHA-256 of its content. */
  files: [path: string, sha256: string][];
}

declare const PRECACHE: Precache;

interface ExtendableEvent extends Event {
  waitUntil(work: Promise<unknown>): void;
}

interface FetchEvent extends ExtendableEvent {
  readonly request: Request;
  respondWith(response: Promise<Response>): void;
}

interface WorkerScope {
  readonly registration: { readonly scope: string };
  skipWaiting(): Promise<void>;
  addEventListener(type: "install" | "activate", listener: (event: ExtendableEvent) => void): void;
  addEventListener(type: "fetch", listener: (event: FetchEvent) => void): void;
  addEventListener(type: "message", listener: (event: MessageEvent) => void): void;
}

const worker = self as unknown as WorkerScope;
const CACHE_PREFIX = "qelva-page-";
const cacheName = `${CACHE_PREFIX}${PRECACHE.version}`;
const pageUrl = new URL("index.html", worker.registration.scope).href;

async function sha256(bytes: ArrayBuffer): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return btoa(String.fromCharCode(...digest));
}

/**
 * The response as if it had come without a redirect. Hosts redirect
 * `/index.html` to `/`, and the browser refuses a response marked as
 * redirected as the answer to a navigation (the page would not open at all,
 * offline neither): what is kept and served is only the final answer.
 */
async function withoutRedirect(response: Response): Promise<Response> {
  if (!response.redirected) return response;
  const { status, statusText, headers } = response;
  return new Response(await response.arrayBuffer(), { status, statusText, headers });
}

async function fetchChecked(path: string, expected: string): Promise<[string, Response]> {
  const url = new URL(path, worker.registration.scope).href;
  // Past the HTTP cache: the copy must be the one this build lists.
  const response = await withoutRedirect(await fetch(url, { cache: "no-cache" }));
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
  const actual = await sha256(await response.clone().arrayBuffer());
  if (actual !== expected) throw new Error(`${path}: the server has another build's file`);
  return [url, response];
}

async function precache(): Promise<void> {
  try {
    const fetched = await Promise.all(PRECACHE.files.map(([path, digest]) => fetchChecked(path, digest)));
    const cache = await caches.open(cacheName);
    await Promise.all(fetched.map(([url, response]) => cache.put(url, response)));
  } catch (e) {
    await caches.delete(cacheName);
    throw e;
  }
}

async function dropOlderBuilds(): Promise<void> {
  for (const name of await caches.keys()) {
    if (name.startsWith(CACHE_PREFIX) && name !== cacheName) await caches.delete(name);
  }
}

/** The page's files from this build's cache; anything else (or a cache the browser evicted) from the network. */
async function answer(request: Request): Promise<Response> {
  const cache = await caches.open(cacheName);
  // The page is one document: every address in its scope opens it, as the host serves it.
  const cached = request.mode === "navigate" ? await cache.match(pageUrl) : await cache.match(request);
  return cached ?? fetch(request);
}

worker.addEventListener("install", (event) => event.waitUntil(precache()));

worker.addEventListener("activate", (event) => event.waitUntil(dropOlderBuilds()));

worker.addEventListener("fetch", (event) => {
  const { request } = event;
  if (request.method !== "GET" || !request.url.startsWith(worker.registration.scope)) return;
  event.respondWith(answer(request));
});

worker.addEventListener("message", (event) => {
  if (event.data === "skipWaiting") void worker.skipWaiting();
});
