// Runs Lighthouse against ui/dist-web/ served by ui/scripts/serve-web.mjs and
// reports the scores, their targets and every audit that does not pass.
// Lighthouse's own advice for scores that vary from run to run is the median
// of several runs; this takes the run with the median performance score. On
// a shared machine the neighbours' work would count against the page, so
// Lighthouse and its browser run at raised priority where the system allows
// it (QELVA_BENCH_PRIO=0: normal priority).
//
// Usage (bench/lighthouse-web.sh builds first): node bench/lighthouse-web.mjs [mobile|desktop] [runs]
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";
import { serveBuild } from "../ui/scripts/serve-web.mjs";

const run = promisify(execFile);
const ui = fileURLToPath(new URL("../ui/", import.meta.url));
const formFactor = process.argv[2] ?? "desktop";
const runs = Number(process.argv[3] ?? 3);
const TARGETS = { performance: 95, accessibility: 95, "best-practices": 100 };
const CHROME_FLAGS = "--headless=new --no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync";

async function lighthouse(url, out) {
  const args = [
    url,
    "--quiet",
    "--output=json",
    `--output-path=${out}`,
    `--only-categories=${Object.keys(TARGETS).join(",")}`,
    `--chrome-flags=${CHROME_FLAGS}`,
    ...(formFactor === "desktop" ? ["--preset=desktop"] : []),
  ];
  const bin = join(ui, "node_modules", ".bin", "lighthouse");
  const raised = process.env.QELVA_BENCH_PRIO !== "0";
  await run(raised ? "nice" : bin, raised ? ["-n", "-10", bin, ...args] : args, {
    env: { ...process.env, CHROME_PATH: process.env.CHROMIUM ?? "/usr/bin/chromium" },
    maxBuffer: 64 * 1024 * 1024,
  });
  return JSON.parse(await readFile(out, "utf8"));
}

const scores = (report) => Object.fromEntries(Object.keys(TARGETS).map((id) => [id, Math.round(report.categories[id].score * 100)]));

const server = await serveBuild(join(ui, "dist-web"));
const dir = await mkdtemp(join(tmpdir(), "qelva-lighthouse-"));
const reports = [];
try {
  for (let i = 0; i < runs; i++) {
    const report = await lighthouse(server.url, join(dir, `run-${i}.json`));
    reports.push(report);
    console.log(`run ${i + 1}: ${Object.entries(scores(report)).map(([id, s]) => `${id} ${s}`).join(", ")}`);
  }
} finally {
  await server.close();
  await rm(dir, { recursive: true, force: true });
}

const byPerformance = [...reports].sort((a, b) => a.categories.performance.score - b.categories.performance.score);
const report = byPerformance[Math.floor((byPerformance.length - 1) / 2)];
console.log(`Lighthouse ${report.lighthouseVersion}, ${report.environment.hostUserAgent.match(/Chrome\/[\d.]+/)?.[0]}, ${formFactor}, median of ${runs} runs by performance:`);
let lowest = Infinity;
for (const [id, target] of Object.entries(TARGETS)) {
  const score = scores(report)[id];
  lowest = Math.min(lowest, score / target);
  console.log(`  ${report.categories[id].title.padEnd(16)} ${String(score).padStart(3)}  (target ${target})`);
}
const failed = [];
for (const category of Object.values(report.categories)) {
  for (const ref of category.auditRefs) {
    const audit = report.audits[ref.id];
    const scored = ["binary", "numeric", "metricSavings"].includes(audit.scoreDisplayMode);
    if (scored && audit.score !== null && audit.score < 1) failed.push(audit);
  }
}
console.log(failed.length === 0 ? "failed audits: none" : "failed audits:");
for (const audit of failed) console.log(`  ${audit.id}: ${audit.title}${audit.displayValue ? ` (${audit.displayValue})` : ""}, score ${audit.score}`);
console.log(`ratio lowest score/target: ${lowest.toFixed(3)}`);
