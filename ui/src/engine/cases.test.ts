// The shared table of flow cases (engine/flows/tests/cases.json), run through
// the WebAssembly module with the page's own driver and demo link. The native
// engine runs the same table, so both builds of the engine must give the same
// documents and the same failures for the same captures.
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { driveFlow, SimLink, TraceLog } from "../link";
import { Flow, Sim } from "./engine";
import { EngineError, initEngine, resetEngineForTests } from "./instance";

const root = (p: string) => fileURLToPath(new URL(`../../../${p}`, import.meta.url));
const modulePath = root("build/wasm/qelva-engine.wasm");
const built = existsSync(modulePath);

interface Case {
  name: string;
  capture: string | null;
  flow: "identify" | "read" | "readLive";
  device: string | null;
  withSecrets: boolean;
  expected: { ok: unknown } | { error: string; code: string; state?: string } | { refused: string };
}

const table = JSON.parse(readFileSync(root("engine/flows/tests/cases.json"), "utf8")) as { cases: Case[] };

function makeFlow(c: Case): Flow {
  switch (c.flow) {
    case "identify":
      return Flow.identify(c.device);
    case "read":
      return Flow.read(c.device, c.withSecrets);
    case "readLive":
      return Flow.readLive(c.device ?? "");
  }
}

// A line nobody answers.
const silent = { handle: () => new Uint8Array(0) };

describe.skipIf(!built)("the shared flow cases through the engine module", () => {
  beforeAll(async () => {
    resetEngineForTests();
    await initEngine(readFileSync(modulePath));
  });
  afterAll(() => resetEngineForTests());

  test.each(table.cases.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    let flow: Flow;
    try {
      flow = makeFlow(c);
    } catch (e) {
      if (!(e instanceof EngineError)) throw e;
      expect({ refused: e.message }).toEqual(c.expected);
      return;
    }
    const sim = c.capture === null ? null : new Sim(readFileSync(root(`docs/captures/${c.capture}`), "utf8"));
    try {
      const outcome = await driveFlow(flow, new SimLink(sim ?? silent), new TraceLog(), undefined);
      const got = outcome.error === undefined ? { ok: outcome.ok } : outcome;
      expect(got).toEqual(c.expected);
    } finally {
      flow.free();
      sim?.free();
    }
  });
});
