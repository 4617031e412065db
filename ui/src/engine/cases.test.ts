// The shared table of flow cases (engine/flows/tests/cases.json), run through
// the WebAssembly module with the page's own driver and demo link. The native
// engine runs the same table, so both builds of the engine must give the same
// documents and the same failures for the same captures.
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { driveFlow, SimLink, TraceLog } from "../link";
import { factoryConfig, Flow, Sim } from "./engine";
import { engine, EngineError, initEngine, resetEngineForTests, resultText, withInputs } from "./instance";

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

/** Factory settings with fields replaced, or a document text as it stands. */
type DocumentRef = string | { factory: string; variant: string | null; fields: Record<string, Record<string, unknown>> };

interface RuleCase {
  name: string;
  rule: "paramFields" | "editsFromFile" | "writeSteps" | "rangeProblems" | "fieldLimits" | "applySteps" | "deviceFacts";
  document: DocumentRef;
  file?: DocumentRef;
  edits?: unknown;
  lang?: string;
  steps?: unknown;
  expected: { ok: unknown } | { refused: string };
}

const table = JSON.parse(readFileSync(root("engine/flows/tests/cases.json"), "utf8")) as {
  cases: Case[];
  rules: RuleCase[];
};

function ruleDocument(ref: DocumentRef): string {
  if (typeof ref === "string") return ref;
  const doc = JSON.parse(factoryConfig(ref.factory, ref.variant)) as { blocks: Record<string, { fields: Record<string, unknown> }> };
  for (const [block, fields] of Object.entries(ref.fields)) {
    doc.blocks[block] ??= { fields: {} };
    Object.assign(doc.blocks[block].fields, fields);
  }
  return JSON.stringify(doc);
}

/** The rule through the module's C interface, as the engine answers it. */
function runRule(c: RuleCase): unknown {
  const e = engine();
  const doc = ruleDocument(c.document);
  const run = (args: string[], call: (ptrs: [number, number][]) => number) => {
    const [rc, text] = withInputs(args, (ptrs) => [call(ptrs), resultText()] as const);
    return rc === 0 ? { ok: JSON.parse(text) } : { refused: text };
  };
  switch (c.rule) {
    case "paramFields":
      return run([doc], ([[p, l]]) => e.qelva_param_fields(p, l));
    case "editsFromFile":
      return run([doc, ruleDocument(c.file!)], ([[dp, dl], [fp, fl]]) => e.qelva_edits_from_file(dp, dl, fp, fl));
    case "writeSteps":
      return run([doc, JSON.stringify(c.edits), c.lang!], ([[dp, dl], [ep, el], [lp, ll]]) =>
        e.qelva_write_steps(dp, dl, ep, el, lp, ll),
      );
    case "rangeProblems":
      return run([doc, JSON.stringify(c.edits), c.lang!], ([[dp, dl], [ep, el], [lp, ll]]) =>
        e.qelva_range_problems(dp, dl, ep, el, lp, ll),
      );
    case "fieldLimits":
      return run([doc, JSON.stringify(c.edits)], ([[dp, dl], [ep, el]]) => e.qelva_field_limits(dp, dl, ep, el));
    case "applySteps":
      return run([doc, JSON.stringify(c.steps)], ([[dp, dl], [sp, sl]]) => e.qelva_apply_steps(dp, dl, sp, sl));
    case "deviceFacts":
      return run([doc], ([[p, l]]) => e.qelva_device_facts(p, l));
  }
}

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

describe.skipIf(!built)("the shared rules cases through the engine module", () => {
  beforeAll(async () => {
    resetEngineForTests();
    await initEngine(readFileSync(modulePath));
  });
  afterAll(() => resetEngineForTests());

  test.each(table.rules.map((c) => [c.name, c] as const))("%s", (_name, c) => {
    expect(runRule(c)).toEqual(c.expected);
  });
});
