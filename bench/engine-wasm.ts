// The engine benchmark's operations in WebAssembly under Node, named as the
// native benchmark names them (bench/engine_bench.cpp). Flows, plans and the
// simulator run in the shipped module through the page's own binding; the
// catalogue and codec operations in the benchmark's twin module, which is
// built from the same libraries with the same flags.
//
// Each operation first runs long enough for the JIT to settle, then in
// batches of about `batchMs`; the median time per call over the batches is
// printed, one "name nanoseconds" line per operation. Time is the process's
// CPU time, as the native side reports it: on a busy machine the wall clock
// mostly measures the other processes.
//
//   vite-node bench/engine-wasm.ts <qelva-engine.wasm> <qelva-engine-bench.wasm> <captures dir> [batches] [filter]
//
// With a filter (a regular expression) only the operations it matches run.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { Flow, Sim } from "../ui/src/engine/engine";
import { initEngine } from "../ui/src/engine/instance";
import type { FlowAnswer } from "../ui/src/engine/protocol";
import { wasiImports } from "../ui/src/engine/wasi";

const [modulePath, benchPath, capturesDir] = process.argv.slice(2, 5);
if (capturesDir === undefined) {
  console.error("usage: engine-wasm.ts <qelva-engine.wasm> <qelva-engine-bench.wasm> <captures dir> [batches] [filter]");
  process.exit(2);
}
const batches = Number(process.argv[5] ?? 7);
const filter = new RegExp(process.argv[6] ?? "");
// QELVA_BENCH_QUICK=1 (the test command's smoke run) only shows that every
// operation runs: its figures mean nothing.
const quick = process.env.QELVA_BENCH_QUICK === "1";
const batchMs = quick ? 2 : 50;
const warmUpMs = quick ? 10 : 300;

// The same devices, captures and planned writes as the native benchmark.
const deviceCaptures = [
  ["ve3114", "ve3114.txt"],
  ["ra9202", "ra9202-1ch.txt"],
  ["rozOviz", "rozoviz-password.txt"],
] as const;
const plannedWrites = [
  ["ve3114", "config", '{"contrast":"5"}'],
  ["ra9202", "config", '{"backlight":"2","tagCh1":"PUMP"}'],
  ["rozOviz", "config", '{"dampingFactor":"7","sensorType":"rtd_pt100"}'],
] as const;
const captures = new Map(deviceCaptures.map(([d, f]) => [d, readFileSync(join(capturesDir, f), "utf8")]));

function cpuMs(): number {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

// Operations are collected first and run in two passes: every operation
// warms up before any is timed, because the engine's code is shared between
// them and the JIT's background compilation counts as the process's CPU time.
const operations: [string, () => void][] = [];
function measure(name: string, op: () => void): void {
  if (filter.test(name)) operations.push([name, op]);
}

function runFor(op: () => void, ms: number): number {
  let n = 0;
  const t0 = cpuMs();
  while (cpuMs() - t0 < ms || n < 3) {
    op();
    n++;
  }
  return n;
}

function runAll(): void {
  const perBatch = operations.map(([, op]) => Math.max(1, Math.round((runFor(op, warmUpMs) * batchMs) / warmUpMs)));
  operations.forEach(([name, op], k) => {
    runFor(op, warmUpMs / 3);
    const perCall: number[] = [];
    for (let b = 0; b < batches; b++) {
      const t0 = cpuMs();
      for (let i = 0; i < perBatch[k]; i++) op();
      perCall.push(((cpuMs() - t0) * 1e6) / perBatch[k]);
    }
    perCall.sort((a, b) => a - b);
    console.log(`${name} ${perCall[Math.floor(perCall.length / 2)].toFixed(1)}`);
  });
}

// The page's drive loop over its demo link, without the trace log; the
// flow must end with success.
function drive(flow: Flow, sim: Sim): void {
  const skip = { open: "opened", discard: "discarded", sleep: "slept", note: "noted", saveBackup: "skipped" } as const;
  let answer: FlowAnswer = flow.start();
  for (;;) {
    if ("unreadable" in answer) throw new Error(answer.unreadable);
    if ("done" in answer) {
      if (answer.error !== undefined) throw new Error(`flow failed: ${answer.error}`);
      return;
    }
    answer =
      answer.do === "transact"
        ? flow.resume("received", sim.handle(Uint8Array.from(answer.bytes)), "")
        : flow.resume(skip[answer.do], new Uint8Array(0), "");
  }
}

interface BenchExports {
  memory: WebAssembly.Memory;
  _initialize?: () => void;
  bench_alloc(size: number): number;
  bench_result_ptr(): number;
  bench_result_len(): number;
  bench_setup(ve: number, veLen: number, ra: number, raLen: number, roz: number, rozLen: number): number;
  bench_block_name(i: number): void;
  bench_catalogue(): number;
  bench_decode(i: number): number;
  bench_encode(i: number): number;
}

async function benchModule(): Promise<BenchExports> {
  const module = await WebAssembly.compile(readFileSync(benchPath));
  let memory: WebAssembly.Memory | null = null;
  const instance = await WebAssembly.instantiate(
    module,
    wasiImports(module, () => {
      if (!memory) throw new Error("memory used before instantiation");
      return memory;
    }),
  );
  const ex = instance.exports as unknown as BenchExports;
  memory = ex.memory;
  ex._initialize?.();
  return ex;
}

function resultText(ex: BenchExports): string {
  return new TextDecoder().decode(new Uint8Array(ex.memory.buffer, ex.bench_result_ptr(), ex.bench_result_len()));
}

const bench = await benchModule();
const args: number[] = [];
for (const [device] of deviceCaptures) {
  const bytes = new TextEncoder().encode(captures.get(device));
  const ptr = bench.bench_alloc(bytes.length);
  new Uint8Array(bench.memory.buffer, ptr, bytes.length).set(bytes);
  args.push(ptr, bytes.length);
}
const blockCount = bench.bench_setup(args[0], args[1], args[2], args[3], args[4], args[5]);
if (blockCount === 0) throw new Error(`benchmark module: ${resultText(bench)}`);

measure("catalogue", () => {
  if (bench.bench_catalogue() !== 1) throw new Error("catalogue did not load");
});
for (let i = 0; i < blockCount; i++) {
  bench.bench_block_name(i);
  const name = resultText(bench);
  measure(`decode/${name}`, () => {
    if (bench.bench_decode(i) === 0) throw new Error(`decoding ${name} failed`);
  });
  measure(`encode/${name}`, () => {
    if (bench.bench_encode(i) !== 1) throw new Error(`encoding ${name} failed`);
  });
}

// The simulators live as long as the process: runAll uses them at the end.
await initEngine(readFileSync(modulePath));
for (const [device, block, sets] of plannedWrites) {
  const sim = new Sim(captures.get(device) ?? "");
  measure(`plan/${device}`, () => {
    const flow = Flow.prepareWrite(device, block, sets, "QELVA PWA", 13, 12, 2026);
    drive(flow, sim);
    const plan = flow.takePlan();
    if (plan === undefined) throw new Error(`no plan for ${device}`);
    plan.json();
    plan.free();
    flow.free();
  });
}
for (const [device] of deviceCaptures) {
  const sim = new Sim(captures.get(device) ?? "");
  measure(`read/${device}`, () => {
    const flow = Flow.read(device, false);
    drive(flow, sim);
    flow.free();
  });
}
runAll();
