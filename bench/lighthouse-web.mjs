// Runs Lighthouse against ui/dist-web/ served by ui/scripts/serve-web.mjs and
// reports the scores, their targets and every audit that does not pass.
// Usage (from ui/, so that Lighthouse resolves from ui/node_modules):
//   node ../bench/lighthouse-web.mjs [mobile|desktop]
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
const TARGETS = { performance: 95, accessibility: 95, "best-practices": 100 };

const server = await serveBuild(join(ui, "dist-web"));
const out = await mkdtemp(join(tmpdir(), "qelva-lighthouse-"));
let report;
try {
  const args = [
    server.url,
    "--quiet",
    "--output=json",
    `--output-path=${join(out, "report.json")}`,
    `--only-categories=${Object.keys(TARGETS).join(",")}`,
    "--chrome-flags=--headless=new --no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync",
  ];
  if (formFactor === "desktop") args.push("--preset=desktop");
  await run(join(ui, "node_modules", ".bin", "lighthouse"), args, {
    env: { ...process.env, CHROME_PATH: process.env.CHROMIUM ?? "/usr/bin/chromium" },
    maxBuffer: 64 * 1024 * 1024,
  });
  report = JSON.parse(await readFile(join(out, "report.json"), "utf8"));
} finally {
  await server.close();
  await rm(out, { recursive: true, force: true });
}

console.log(`Lighthouse ${report.lighthouseVersion}, ${report.environment.hostUserAgent.match(/Chrome\/[\d.]+/)?.[0]}, ${formFactor}, ${report.finalDisplayedUrl}`);
let lowest = Infinity;
for (const [id, target] of Object.entries(TARGETS)) {
  const category = report.categories[id];
  const score = Math.round(category.score * 100);
  lowest = Math.min(lowest, score / target);
  console.log(`${category.title.padEnd(16)} ${String(score).padStart(3)}  (target ${target})`);
}
const failed = new Map();
for (const category of Object.values(report.categories)) {
  for (const ref of category.auditRefs) {
    const audit = report.audits[ref.id];
    const scored = audit.scoreDisplayMode === "binary" || audit.scoreDisplayMode === "numeric" || audit.scoreDisplayMode === "metricSavings";
    if (scored && audit.score !== null && audit.score < 1) failed.set(ref.id, audit);
  }
}
console.log(failed.size === 0 ? "failed audits: none" : "failed audits:");
for (const [id, audit] of failed) {
  console.log(`  ${id}: ${audit.title}${audit.displayValue ? ` (${audit.displayValue})` : ""}, score ${audit.score}`);
}
console.log(`ratio lowest score/target: ${lowest.toFixed(3)}`);
