import { describe, expect, test } from "vitest";
import { PAGE_CHECK_INTERVAL_MS, PageUpdates, type PageHost } from "./page-updates";

/** A service worker as the page sees it: a state that changes, and the messages it was sent. */
class Worker extends EventTarget {
  messages: unknown[] = [];
  constructor(public state: ServiceWorkerState) {
    super();
  }
  postMessage(message: unknown) {
    this.messages.push(message);
  }
  become(state: ServiceWorkerState) {
    this.state = state;
    this.dispatchEvent(new Event("statechange"));
  }
}

class Registration extends EventTarget {
  installing: Worker | null = null;
  waiting: Worker | null = null;
  active: Worker | null = null;
  checks = 0;
  async update() {
    this.checks++;
  }
  /** A newer build found by a check: it installs and then waits behind the active worker. */
  install(worker: Worker) {
    this.installing = worker;
    this.dispatchEvent(new Event("updatefound"));
    this.installing = null;
    if (this.active) this.waiting = worker;
    else this.active = worker;
    worker.become(this.waiting === worker ? "installed" : "activated");
  }
}

function setUp(options: { controlled: boolean; active?: boolean; waiting?: boolean }) {
  const registration = new Registration();
  if (options.active) registration.active = new Worker("activated");
  if (options.waiting) registration.waiting = new Worker("installed");
  const container = Object.assign(new EventTarget(), {
    controller: options.controlled ? new Worker("activated") : null,
    register: async () => registration,
  });
  const ticks: (() => void)[] = [];
  const host: PageHost & { reloads: number } = {
    serviceWorker: container as unknown as ServiceWorkerContainer,
    reloads: 0,
    reload: () => void host.reloads++,
    afterLoad: (start) => start(),
    every: (ms, tick) => {
      expect(ms).toBe(PAGE_CHECK_INTERVAL_MS);
      ticks.push(tick);
    },
  };
  const updates = new PageUpdates(host);
  const shown: boolean[] = [];
  updates.subscribe((ready) => shown.push(ready));
  updates.start();
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { registration, container, host, updates, shown, ticks, settle };
}

describe("updates of the page", () => {
  test("the first visit installs the worker and offers nothing", async () => {
    const { registration, updates, host, settle } = setUp({ controlled: false });
    await settle();
    registration.install(new Worker("installing"));
    expect(updates.ready).toBe(false);
    expect(host.reloads).toBe(0);
  });

  test("a newer build found by the hourly check is offered and loaded only when asked", async () => {
    const { registration, updates, host, shown, ticks, settle } = setUp({ controlled: true, active: true });
    await settle();
    expect(shown).toEqual([false]);
    ticks.forEach((tick) => tick());
    expect(registration.checks).toBe(1);
    const newer = new Worker("installing");
    registration.install(newer);
    expect(shown).toEqual([false, true]);
    expect(host.reloads).toBe(0);

    updates.reload();
    expect(newer.messages).toEqual(["skipWaiting"]);
    expect(host.reloads).toBe(0);
    newer.become("activated");
    expect(host.reloads).toBe(1);
  });

  test("a newer build already waiting when the page starts is offered", async () => {
    const { updates, settle } = setUp({ controlled: true, active: true, waiting: true });
    await settle();
    expect(updates.ready).toBe(true);
  });

  test("another page switching to the newer build is offered here, never loaded by itself", async () => {
    const { container, updates, host, settle } = setUp({ controlled: true, active: true });
    await settle();
    container.dispatchEvent(new Event("controllerchange"));
    expect(updates.ready).toBe(true);
    expect(host.reloads).toBe(0);
    updates.reload();
    expect(host.reloads).toBe(1);
  });

  test("without service workers (an insecure address) nothing happens", () => {
    const host: PageHost = { serviceWorker: undefined, reload: () => {}, afterLoad: () => expect.fail(), every: () => expect.fail() };
    const updates = new PageUpdates(host);
    updates.start();
    expect(updates.ready).toBe(false);
  });
});
