// No secret in any trace, in either direction: real flows of the engine
// module (identify, read, plan and commit a write) run through the page's
// driver and demo link against simulators of docs/captures/, and the trace
// holds none of the device's passwords and no CRC of a frame that carries
// one. The native driver is held to the same (host/driver/tests/secret_trace_test.cpp).
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { driveFlow, hex, SimLink, TraceLog } from "../link";
import { Flow, Sim } from "./engine";
import { initEngine, resetEngineForTests } from "./instance";

const root = (p: string) => fileURLToPath(new URL(`../../../${p}`, import.meta.url));
const modulePath = root("build/wasm/qelva-engine.wasm");
const built = existsSync(modulePath);

/** The simulator's link, keeping every frame as it crossed the line. */
class WitnessLink extends SimLink {
  readonly frames: Uint8Array[] = [];

  override async transact(request: Uint8Array): Promise<Uint8Array> {
    const answer = await super.transact(request);
    this.frames.push(Uint8Array.from(request), answer);
    return answer;
  }
}

/** Runs flows one after another, each with a trace log of its own (lines restart at every open). */
class Run {
  readonly lines: string[] = [];
  readonly frames: Uint8Array[] = [];
  text = "";
  readonly #link: WitnessLink;

  constructor(capture: string) {
    this.#link = new WitnessLink(new Sim(readFileSync(root(`docs/captures/${capture}`), "utf8")));
  }

  async drive(flow: Flow): Promise<unknown> {
    const log = new TraceLog();
    this.#link.frames.length = 0;
    const outcome = await driveFlow(flow, this.#link, log, "skip", { record: () => {} });
    expect(outcome.error).toBeUndefined();
    this.text += log.text();
    for (const line of log.lines) {
      const exchange = / (?:TX|RX) (.*?)(?: {2}\[\d+ B\])?$/.exec(line);
      if (exchange && !line.includes(" -- ")) this.lines.push(exchange[1]);
    }
    this.frames.push(...this.#link.frames);
    return outcome.ok;
  }
}

const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));

/** Every frame that carried a secret in clear is traced with it and its CRC masked, and no secret is in the trace. */
function expectMasked(run: Run, secrets: number[][]): void {
  expect(run.lines).toHaveLength(run.frames.length);
  let masked = 0;
  run.frames.forEach((frame, i) => {
    if (!secrets.some((secret) => hex(frame).includes(hex(secret)))) return;
    masked++;
    expect(run.lines[i], `frame ${i}`).toMatch(/\*\* \*\*$/);
  });
  expect(masked).toBeGreaterThan(0);
  for (const secret of secrets) expect(run.text).not.toContain(hex(secret));
}

describe.skipIf(!built)("traces of the engine module's flows", () => {
  beforeAll(async () => {
    resetEngineForTests();
    await initEngine(readFileSync(modulePath));
  });
  afterAll(() => resetEngineForTests());

  async function planAndCommit(run: Run, device: string, sets: Record<string, string>): Promise<void> {
    const planning = Flow.prepareWrite(device, "config", sets, "QELVA test", 13, 12, 2026);
    await run.drive(planning);
    const plan = planning.takePlan()!;
    planning.free();
    const commit = Flow.commitWrite(plan);
    expect(await run.drive(commit)).toEqual({ verified: true, written: true });
    commit.free();
    plan.free();
  }

  test("a rozOviz identify and write traces no password and no CRC of a masked frame", async () => {
    const run = new Run("rozoviz-password.txt");
    const identify = Flow.identify("rozOviz");
    await run.drive(identify);
    identify.free();
    await planAndCommit(run, "rozOviz", { dampingFactor: "7" });
    expect(run.text).toContain(" TX 01 46 06 01 ");
    expectMasked(run, [ascii("7392"), ascii("C418"), ascii("F0A9")]);
  });

  test("a ve3114 read and write traces no password and no CRC of a masked frame", async () => {
    const run = new Run("ve3114.txt");
    const read = Flow.read("ve3114", true);
    const document = (await run.drive(read)) as { blocks: { config: { fields: { password: number } } } };
    read.free();
    expect(document.blocks.config.fields.password).toBe(7319);
    await planAndCommit(run, "ve3114", { contrast: "4" });
    expectMasked(run, [[0x97, 0x1c]]);
  });
});
