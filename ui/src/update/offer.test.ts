import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { UPDATE_CHECK_INTERVAL_MS, UpdateWatch, type UpdateOffer } from "./offer";

/** A host whose answers to each command are queued by the test; every call is recorded. */
function fakeHost() {
  const calls: string[] = [];
  const answers: Record<string, Array<() => unknown>> = { update_check: [], update_install: [], open_download_page: [] };
  const invoke = vi.fn(async (name: string) => {
    calls.push(name);
    const next = answers[name]?.shift();
    if (!next) throw new Error(`no answer queued for ${name}`);
    return next();
  });
  const answer = (name: string, value: unknown) => answers[name].push(() => value);
  const fail = (name: string, text: string) =>
    answers[name].push(() => {
      throw text;
    });
  return { invoke, calls, answer, fail };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

describe("the update watch", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("checks at once and every hour; null and failed checks change nothing; a later offer replaces the first", async () => {
    const host = fakeHost();
    const watch = new UpdateWatch(host.invoke);
    const seen: Array<UpdateOffer | null> = [];
    watch.subscribe((o) => seen.push(o));
    host.answer("update_check", null);
    host.fail("update_check", "site unreachable");
    host.answer("update_check", { version: "0.2.0", portable: false });
    host.answer("update_check", { version: "oops" });
    host.answer("update_check", { version: "0.3.0", portable: true });

    watch.start();
    await flush();
    expect(host.calls).toEqual(["update_check"]);
    expect(watch.offer).toBeNull();

    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS - 1);
    expect(host.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(watch.offer).toBeNull();
    expect(seen).toEqual([]);

    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS);
    expect(watch.offer).toEqual({ info: { version: "0.2.0", portable: false }, failure: null, applying: false });
    // An answer that is no update description is a failed check as well.
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS);
    expect(watch.offer?.info.version).toBe("0.2.0");
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS);
    expect(watch.offer?.info).toEqual({ version: "0.3.0", portable: true });
    expect(host.calls).toHaveLength(5);

    watch.stop();
    await vi.advanceTimersByTimeAsync(3 * UPDATE_CHECK_INTERVAL_MS);
    expect(host.calls).toHaveLength(5);
  });

  it.each([
    [false, "update_install"],
    [true, "open_download_page"],
  ])("portable %s applies through %s; a failure removes the button until the next check finds the update", async (portable, command) => {
    const host = fakeHost();
    const watch = new UpdateWatch(host.invoke);
    host.answer("update_check", { version: "0.2.0", portable });
    watch.start();
    await flush();

    host.fail(command, "signature does not verify");
    await watch.apply();
    expect(host.calls).toEqual(["update_check", command]);
    expect(watch.offer).toEqual({ info: { version: "0.2.0", portable }, failure: "signature does not verify", applying: false });
    // Without a button there is nothing to press.
    await watch.apply();
    expect(host.calls).toHaveLength(2);

    host.fail("update_check", "manifest invalid");
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS);
    expect(watch.offer?.failure).toBe("signature does not verify");
    host.answer("update_check", { version: "0.2.0", portable });
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_INTERVAL_MS);
    expect(watch.offer?.failure).toBeNull();

    host.answer(command, null);
    await watch.apply();
    expect(host.calls.at(-1)).toBe(command);
    expect(watch.offer).toEqual({ info: { version: "0.2.0", portable }, failure: null, applying: false });
    watch.stop();
  });

  it("takes a second press during a running apply as nothing", async () => {
    const host = fakeHost();
    const watch = new UpdateWatch(host.invoke);
    host.answer("update_check", { version: "0.2.0", portable: true });
    await watch.check();
    host.answer("open_download_page", null);
    const first = watch.apply();
    expect(watch.offer?.applying).toBe(true);
    await watch.apply();
    await first;
    expect(host.calls.filter((c) => c === "open_download_page")).toHaveLength(1);
  });
});
