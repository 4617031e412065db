// The records a technician hands over, in the whole application in headless
// Chromium against the shipped build and a host double answered by the
// engine's simulator of a capture: the configuration report from the device
// header, the as-found/as-left record after a write, live values as CSV, and
// the support file from a problem's technical details. Reports and records
// are printed to PDF on A4, their sign-off found whole on the last page
// (pdftotext), and turned into PNG pages (pdftoppm) under
// build/screenshots/records/, to be looked at. The command line's report of
// the same capture, and its record of the same write (qelva apply --record),
// must equal the page's apart from the date line and where the backup went. Run from
// ui/ after `npm run build`, with the engine module and the native `qelva`.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { captures, input, makeShotsFolder, openApp, removeProfiles, shots, ui } from "./app-open.mjs";
import { loadEngine, simHost } from "./node-engine.mjs";
import { policyFromHeaders, serve } from "./static-server.mjs";

const run = promisify(execFile);
const printed = join(shots, "records");
const qelva = join(ui, "..", "build", "bin", "qelva");

let engine;
let shipped;

before(async () => {
  await makeShotsFolder();
  await mkdir(printed, { recursive: true });
  engine = await loadEngine();
  const policy = policyFromHeaders(await readFile(join(ui, "dist", "_headers"), "utf8"));
  shipped = await serve(join(ui, "dist"), policy);
});

after(async () => {
  await shipped?.close();
  await removeProfiles();
});

const text = (file) => new TextDecoder().decode(Uint8Array.from(file.bytes));

/** The files the page saved so far, newest last. */
const savedFiles = (page) => page.evaluate(() => window.saved);

async function connect(page, button = "Connect") {
  await page.getByRole("option", { name: "COM3 · UPL410 · FT3ABC" }).waitFor({ state: "attached" });
  await page.getByRole("button", { name: button, exact: true }).click();
  await page.locator(".device-page").waitFor({ timeout: 60_000 });
}

/**
 * Prints an HTML file as the browser prints it (A4, its print style sheet)
 * and turns the PDF into PNG pages; returns the number of pages.
 */
async function printPages(context, html, name) {
  const page = await context.newPage();
  try {
    await page.setContent(html, { waitUntil: "load" });
    const pdf = join(printed, `${name}.pdf`);
    await page.pdf({ path: pdf, format: "A4", printBackground: true, preferCSSPageSize: true });
    for (const old of (await readdir(printed)).filter((f) => f.startsWith(`${name}-`) && f.endsWith(".png"))) {
      await rm(join(printed, old));
    }
    await run("pdftoppm", ["-png", "-r", "90", pdf, join(printed, name)]);
    return (await readdir(printed)).filter((f) => f.startsWith(`${name}-`) && f.endsWith(".png")).length;
  } finally {
    await page.close();
  }
}

/**
 * Whether the printed file's sign-off stands whole on its last page: the
 * heading and the three lines to write on, none of them left on a page before.
 */
async function signOffOnLastPage(name, lang) {
  const pdf = join(printed, `${name}.pdf`);
  const pages = Number(/^Pages:\s+(\d+)$/m.exec((await run("pdfinfo", [pdf])).stdout)[1]);
  const last = (await run("pdftotext", ["-f", String(pages), "-l", String(pages), pdf, "-"])).stdout;
  const words = lang === "en" ? ["Sign-off", "Performed by", "Date", "Signature"] : ["Abnahme", "Durchgeführt von", "Datum", "Unterschrift"];
  return words.every((w) => last.includes(w));
}

/** Whether anything of the page lies outside its width: a table cut off at the right. */
async function overflows(context, html) {
  const page = await context.newPage();
  try {
    await page.setViewportSize({ width: 794, height: 1123 });
    await page.emulateMedia({ media: "print" });
    await page.setContent(html, { waitUntil: "load" });
    return await page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth);
  } finally {
    await page.close();
  }
}

async function chooseLanguage(page, label) {
  await page.getByRole("group", { name: "Sprache / Language" }).getByRole("button", { name: label }).click();
}

/** Changes one field on the device page and writes it with a backup; what the review showed and the backup's name. */
async function writeOnPage(page, d) {
  await input(page, d.block, d.field).fill(d.value);
  await page.getByRole("button", { name: "Review changes" }).click();
  const dialog = page.getByRole("dialog", { name: "Review changes" });
  await dialog.locator(".review-table").waitFor({ timeout: 30_000 });
  const planned = await dialog.locator(".review-table tbody tr").allInnerTexts();
  await dialog.getByRole("button", { name: "Save backup and write" }).click();
  const notice = page.locator(".notice-ok");
  await notice.getByText("Written and verified.").waitFor({ timeout: 60_000 });
  const backup = (await savedFiles(page)).at(-1).name;
  assert.match(backup, /\.bin$/);
  return { planned, backup, notice };
}

/** The record the `written` notice offers, as the page saved it. */
async function saveRecord(page, notice, button) {
  const count = (await savedFiles(page)).length;
  await notice.getByRole("button", { name: button }).click();
  await page.waitForFunction((n) => window.saved.length === n + 1, count);
  return (await savedFiles(page)).at(-1);
}

/** A simulator of the capture served by the command line on a pseudo-terminal while `use` runs. */
async function withSim(capture, use) {
  const sim = spawn(qelva, ["sim", capture], { stdio: ["ignore", "pipe", "inherit"] });
  const dir = await mkdtemp(join(tmpdir(), "qelva-records-"));
  try {
    const port = await new Promise((resolve, reject) => {
      sim.stdout.once("data", (d) => resolve(String(d).trim()));
      sim.once("exit", (code) => reject(new Error(`qelva sim ended with ${code}`)));
    });
    return await use(port, dir);
  } finally {
    sim.kill("SIGTERM");
    await rm(dir, { recursive: true, force: true });
  }
}

const DEVICES = [
  { name: "ve3114", capture: "ve3114.txt", block: "config", field: "tagText", value: "TT-471", label: /Tag/ },
  { name: "rozoviz", capture: "rozoviz-password.txt", block: "info", field: "deviceTag", value: "TT-100", label: /tag/i },
];

for (const d of DEVICES) {
  test(`${d.name}: the report fits one A4 page in both languages; the record holds the write as found and as left`, async () => {
    const host = simHost(engine, await readFile(join(captures, d.capture), "utf8"));
    const { context, page, problems } = await openApp(shipped, host);
    try {
      await connect(page);
      const before = await input(page, d.block, d.field).inputValue();

      for (const [lang, button] of [["en", "Report"], ["de", "Bericht"]]) {
        if (lang === "de") await chooseLanguage(page, "DE");
        await page.getByRole("button", { name: button, exact: true }).click();
        await page.waitForFunction((n) => window.saved.length === n, lang === "en" ? 1 : 2);
        const file = (await savedFiles(page)).at(-1);
        // Named in the page's language.
        const word = lang === "en" ? "report" : "bericht";
        assert.match(file.name, new RegExp(`^${d.name === "rozoviz" ? "rozOviz" : d.name}_.+_${word}\\.html$`));
        assert.equal((await page.evaluate(() => window.pickerOptions.types[0].accept))["text/html"][0], ".html");
        const html = text(file);
        assert.match(html, lang === "en" ? /<h1>Configuration report<\/h1>/ : /<h1>Konfigurationsbericht<\/h1>/);
        assert.ok(html.includes(before.trim()), "the report holds the tag as read");
        assert.ok(!/<(script|link|img)\b|url\(/i.test(html), "the file is self-contained");
        assert.equal(await printPages(context, html, `report-${d.name}-${lang}`), 1, "one A4 page");
        assert.ok(await signOffOnLastPage(`report-${d.name}-${lang}`, lang), "the sign-off, whole");
        assert.equal(await overflows(context, html), false, "nothing cut off at the right");
      }
      await chooseLanguage(page, "EN");

      const { planned, backup, notice } = await writeOnPage(page, d);
      await page.screenshot({ path: join(shots, `app-${d.name}-written-record.png`), fullPage: true });

      for (const [lang, button] of [["en", "Save record"], ["de", "Protokoll speichern"]]) {
        if (lang === "de") await chooseLanguage(page, "DE");
        const file = await saveRecord(page, notice, button);
        assert.match(file.name, lang === "en" ? /^\d{8}_\d{6}_.+_record\.html$/ : /^\d{8}_\d{6}_.+_protokoll\.html$/);
        const html = text(file);
        // The plan's changes, each as the review dialog showed it, before the parameters.
        const changes = html.slice(html.indexOf("<section class=\"section\">"), html.indexOf("</section>"));
        assert.ok(changes.length > 0);
        for (const row of planned) {
          const label = row.split("\t")[0].replace(/(automatic|set by the program)$/, "").trim();
          if (lang === "en") assert.ok(changes.includes(label), `the change of ${label} is in the record`);
        }
        assert.ok(changes.includes(d.value), "the new value");
        if (before.trim() !== "") assert.ok(changes.includes(before.trim()), "the old value");
        assert.ok(changes.includes(lang === "en" ? "Outcome: Written and verified." : "Ergebnis: Geschrieben und geprüft."));
        assert.ok(changes.includes(backup), "the backup file's name");
        // Every parameter as found and as left; the changed row is marked with both values.
        const groups = html.slice(html.indexOf("<main"));
        assert.match(groups, lang === "en" ? /As found<\/th><th scope="col">As left/ : /Vorgefunden<\/th><th scope="col">Hinterlassen/);
        const changedRows = [...groups.matchAll(/<tr class="changed">(.*?)<\/tr>/g)].map((m) => m[1]);
        assert.ok(
          changedRows.some((r) => r.includes(d.value) && (before.trim() === "" || r.includes(before.trim()))),
          changedRows.join("\n"),
        );
        assert.ok((await printPages(context, html, `record-${d.name}-${lang}`)) >= 1);
        assert.ok(await signOffOnLastPage(`record-${d.name}-${lang}`, lang), "the sign-off, whole, on the last page");
        assert.equal(await overflows(context, html), false);
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}

test("ve3114: the samples of the diagnostics tab save as CSV, one header and one row per sample", async () => {
  const host = simHost(engine, await readFile(join(captures, "ve3114.txt"), "utf8"));
  const { context, page, problems } = await openApp(shipped, host);
  try {
    await connect(page);
    await page.getByRole("tab", { name: "Diagnostics" }).click();
    const save = page.getByRole("button", { name: "Save as CSV" });
    await page.locator(".chip-live").waitFor({ timeout: 30_000 });
    await page.waitForTimeout(3500);
    // Paused, the samples stay as they are while the file is made.
    await page.getByRole("button", { name: "Pause" }).click();
    await page.getByText("Paused").waitFor();
    const points = await page.locator(".live-item svg polyline").first().getAttribute("points");
    const samples = points.trim().split(/\s+/).length;
    await save.click();
    await page.waitForFunction(() => window.saved.length === 1);
    const file = (await savedFiles(page))[0];
    assert.match(file.name, /^\d{8}_\d{6}_ve3114_.+_live_values\.csv$/);
    const csv = text(file).replace(/^\uFEFF/, "");
    const lines = csv.trimEnd().split("\n");
    assert.equal(lines.length, samples + 1, csv);
    assert.match(lines[0], /^Time \(UTC\),/);
    assert.match(lines[0], /Percent value \(%\)/);
    const columns = lines[0].split(",").length;
    let last = "";
    for (const row of lines.slice(1)) {
      const cells = row.split(",");
      assert.equal(cells.length, columns, row);
      assert.match(cells[0], /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.ok(cells[0] > last, "rows in time order");
      last = cells[0];
    }
    await page.screenshot({ path: join(shots, "app-live-csv.png"), fullPage: true });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

/** Drives a flow against a simulator with the binding alone: the few steps a read asks for. */
function driveOnSim(flow, sim) {
  const parse = (answer) => (typeof answer === "string" ? JSON.parse(answer) : answer);
  const replies = { open: "opened", discard: "discarded", sleep: "slept", note: "noted" };
  let step = parse(flow.start());
  while (!("done" in step)) {
    if (step.do === "transact") step = parse(flow.resume("received", sim.handle(Uint8Array.from(step.bytes)), ""));
    else step = parse(flow.resume(replies[step.do], new Uint8Array(0), ""));
  }
  return step;
}

/** Every password the captures' devices hold, as hex text the way the trace writes bytes. */
async function capturePasswords() {
  const hex = (bytes) => bytes.map((b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ");
  const out = new Set();
  for (const capture of ["ve3114.txt", "ra9202-1ch.txt", "ra9202-2ch.txt", "rozoviz-password.txt"]) {
    const sim = new engine.Sim(await readFile(join(captures, capture), "utf8"));
    const done = driveOnSim(engine.Flow.read(null, true), sim);
    for (const block of Object.values(done.ok.blocks)) {
      for (const [id, value] of Object.entries(block.fields)) {
        if (!/password/i.test(id)) continue;
        // Numbers as the PR devices keep them (16 bits, low byte first); texts by their characters.
        if (typeof value === "number" && value > 0xff && (value & 0xff) !== 0) out.add(hex([value & 0xff, value >> 8]));
        if (typeof value === "string" && value.trim().length >= 2) out.add(hex([...new TextEncoder().encode(value.trim())]));
      }
    }
  }
  return [...out];
}

test("a silent port: the support file holds the noDevice trace and no secret", async () => {
  const silent = { Sim: class { handle() { return new Uint8Array(0); } } };
  const host = simHost(silent, "");
  const { context, page, problems } = await openApp(shipped, host);
  try {
    await page.getByRole("option", { name: "COM3 · UPL410 · FT3ABC" }).waitFor({ state: "attached" });
    await page.getByRole("button", { name: "Connect", exact: true }).click();
    const notice = page.getByRole("alert");
    await notice.locator(".notice-text").getByText("No known device found", { exact: false }).waitFor({ timeout: 120_000 });
    await notice.getByText("Technical details").click();
    await notice.getByRole("button", { name: "Save file for support" }).click();
    await page.waitForFunction(() => window.saved.length === 1);
    const file = (await savedFiles(page))[0];
    assert.match(file.name, /^\d{8}_\d{6}_qelva_support\.json$/);
    const support = JSON.parse(text(file));
    assert.equal(support.problem.code, "noDevice");
    assert.match(support.problem.message, /^No known device found/);
    assert.notEqual(support.problem.detail, "");
    assert.ok(support.trace.some((l) => / TX /.test(l)), "the trace holds the requests sent");
    assert.ok(support.trace.every((l) => !/ RX [0-9A-F]/.test(l)), "and no answer came");
    const steps = support.steps.flatMap((run) => run.steps);
    assert.ok(steps.some((s) => s.do === "open") && steps.some((s) => s.do === "transact"), "with the step records");
    assert.equal(support.steps.at(-1).outcome, "noDevice");
    const project = /^project\(qelva VERSION (\S+?)[\s)]/m.exec(await readFile(join(ui, "..", "CMakeLists.txt"), "utf8"));
    assert.equal(support.program.version, project[1], "the version the project defines");
    assert.equal(support.platform.variant, "desktop");
    assert.deepEqual(support.device, {});
    const passwords = await capturePasswords();
    assert.ok(passwords.length > 0, "the captures hold passwords to look for");
    for (const secret of passwords) assert.ok(!text(file).includes(secret), `no password ${secret} in the file`);
    await page.screenshot({ path: join(shots, "app-support-file.png"), fullPage: true });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the command line's report of a capture equals the page's, apart from the date line", async () => {
  const capture = join(captures, "ve3114.txt");
  const cli = await withSim(capture, async (port, dir) => {
    const out = join(dir, "report.html");
    await run(qelva, ["report", "--port", port, "--lang", "de", "--out", out]);
    return readFile(out, "utf8");
  });
  const host = simHost(engine, await readFile(capture, "utf8"));
  const { context, page } = await openApp(shipped, host, "de-DE");
  try {
    await connect(page, "Verbinden");
    await page.getByRole("button", { name: "Bericht", exact: true }).click();
    await page.waitForFunction(() => window.saved.length === 1);
    const fromPage = text((await savedFiles(page))[0]);
    const dateLine = /^<tr><th>Erstellt<\/th>.*$/m;
    assert.match(cli, dateLine);
    assert.match(fromPage, dateLine);
    assert.equal(cli.replace(dateLine, ""), fromPage.replace(dateLine, ""));
    await writeFile(join(printed, "report-ve3114-cli-de.html"), cli);
  } finally {
    await context.close();
  }
});

test("qelva apply --record writes the page's record of the same write, apart from the date and the backup's place", async () => {
  const d = DEVICES[0];
  const capture = join(captures, d.capture);
  const cli = await withSim(capture, async (port, dir) => {
    // The device's configuration as read, with the one value the page changes.
    const read = JSON.parse((await run(qelva, ["read", "--port", port, "--json"])).stdout);
    read.blocks[d.block].fields[d.field] = d.value;
    const file = join(dir, "changed.json");
    await writeFile(file, JSON.stringify(read));
    await mkdir(join(dir, "backups"));
    const out = join(dir, "record.html");
    await run(qelva, ["apply", file, "--port", port, "--backup-dir", join(dir, "backups"), "--yes", "--record", out]);
    return readFile(out, "utf8");
  });
  const host = simHost(engine, await readFile(capture, "utf8"));
  const { context, page, problems } = await openApp(shipped, host);
  try {
    await connect(page);
    const { notice } = await writeOnPage(page, d);
    const fromPage = text(await saveRecord(page, notice, "Save record"));
    // Where the backup went is each program's own: a folder on the command line, the chosen file on the page.
    const own = [/^<tr><th>Created<\/th>.*$/m, /^<p class="note">Backup: \S*_ve3114_config_loc3-0x[0-9A-F]+\.bin<\/p>$/m];
    for (const line of own) {
      assert.match(cli, line);
      assert.match(fromPage, line);
    }
    const common = (html) => own.reduce((rest, line) => rest.replace(line, ""), html);
    assert.equal(common(cli), common(fromPage));
    assert.ok(common(cli).includes(d.value));
    await writeFile(join(printed, "record-ve3114-cli-en.html"), cli);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
