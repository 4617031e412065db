// The page's own updates in a browser. A service worker (service-worker.ts)
// keeps the whole build for use without the network. A newer build found on
// the server installs beside the running one and waits; the page says so and
// switches only when the user asks, because a device may be connected or a
// write running. Nothing here reloads the page on its own.

/** How often the page asks the server for a newer build, as the desktop program checks for its updates. */
export const PAGE_CHECK_INTERVAL_MS = 3_600_000;

/** The worker beside the page at the root of the build, whatever address in its scope the page was opened at. */
const WORKER_URL = `${import.meta.env.BASE_URL}sw.js`;

type Listener = (ready: boolean) => void;

/** The parts of `window` the watch needs (tests hand in their own). */
export interface PageHost {
  readonly serviceWorker: ServiceWorkerContainer | undefined;
  reload(): void;
  /** Runs `start` once the page has loaded, so the worker's downloads never compete with the page's own. */
  afterLoad(start: () => void): void;
  every(ms: number, tick: () => void): void;
}

export function browserPageHost(): PageHost {
  return {
    serviceWorker: "serviceWorker" in navigator ? navigator.serviceWorker : undefined,
    reload: () => location.reload(),
    afterLoad: (start) => {
      if (document.readyState === "complete") start();
      else addEventListener("load", start, { once: true });
    },
    every: (ms, tick) => void setInterval(tick, ms),
  };
}

export class PageUpdates {
  #ready = false;
  #started = false;
  #registration: ServiceWorkerRegistration | null = null;
  readonly #listeners = new Set<Listener>();

  constructor(private readonly host: PageHost) {}

  get ready(): boolean {
    return this.#ready;
  }

  subscribe(listener: Listener): () => void {
    this.#listeners.add(listener);
    listener(this.#ready);
    return () => this.#listeners.delete(listener);
  }

  /** Registers the worker once the page has loaded and checks for newer builds from then on. */
  start(): void {
    const container = this.host.serviceWorker;
    if (this.#started || !container) return;
    this.#started = true;
    // Another page of this app switched to the newer build; this one still runs the old one.
    const servedBy = container.controller;
    container.addEventListener("controllerchange", () => {
      if (servedBy) this.#offer();
    });
    this.host.afterLoad(() => void this.#register(container));
  }

  /** Switches to the newer build: the waiting worker takes over, then the page loads again. */
  reload(): void {
    const waiting = this.#registration?.waiting;
    if (!waiting) {
      this.host.reload();
      return;
    }
    waiting.addEventListener("statechange", () => {
      if (waiting.state === "activated") this.host.reload();
    });
    waiting.postMessage("skipWaiting");
  }

  async #register(container: ServiceWorkerContainer): Promise<void> {
    let registration: ServiceWorkerRegistration;
    try {
      registration = await container.register(WORKER_URL, { scope: import.meta.env.BASE_URL, updateViaCache: "none" });
    } catch (e) {
      // The page works as before, only not without the network.
      console.warn("the offline copy of the page could not be set up", e);
      return;
    }
    this.#registration = registration;
    // A worker waits only behind an older active one: that is a newer build.
    const offerIfWaiting = () => {
      if (registration.waiting && registration.active) this.#offer();
    };
    const follow = (worker: ServiceWorker | null) => worker?.addEventListener("statechange", offerIfWaiting);
    offerIfWaiting();
    // The check that the page's own loading started may be under way already.
    follow(registration.installing);
    registration.addEventListener("updatefound", () => follow(registration.installing));
    this.host.every(PAGE_CHECK_INTERVAL_MS, () => {
      // An unreachable server is the normal case offline; the next check tries again.
      registration.update().catch(() => {});
    });
  }

  #offer(): void {
    if (this.#ready) return;
    this.#ready = true;
    for (const listener of this.#listeners) listener(true);
  }
}
