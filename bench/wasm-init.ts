// Times how long the page waits for the engine: initEngine (compile,
// instantiate, start-up) and the first catalogue call, which loads the
// built-in descriptions. Each run starts from the module's bytes, like a
// fresh page; the median of the runs is printed.
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";
import { deviceDescription } from "../ui/src/engine/engine";
import { initEngine, resetEngineForTests } from "../ui/src/engine/instance";

const path = process.argv[2];
const runs = Number(process.argv[3] ?? 15);
const bytes = readFileSync(path);

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const init: number[] = [];
const firstUse: number[] = [];
for (let i = 0; i < runs; i++) {
  resetEngineForTests();
  const t0 = performance.now();
  await initEngine(bytes);
  const t1 = performance.now();
  if (deviceDescription("ve3114") === undefined) throw new Error("engine lacks ve3114");
  const t2 = performance.now();
  init.push(t1 - t0);
  firstUse.push(t2 - t1);
}
console.log(`initEngine:        ${median(init).toFixed(1)} ms (median of ${runs})`);
console.log(`first catalogue use: ${median(firstUse).toFixed(1)} ms (median of ${runs})`);
