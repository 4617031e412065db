// The device page in headless Chromium, drawn by the harness with factory
// documents of the built-in devices: editing with visibility following an
// enum, the missing-value message, saving without a device, a SIL-locked
// device, reviewing on a connected device and loading a file.
// Run from ui/ after `npx vite build --config tests/page/vite.config.ts`;
// screenshots go to build/screenshots/.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const repo = fileURLToPath(new URL("../../../", import.meta.url));
const root = join(repo, "build", "page-harness");
const shots = join(repo, "build", "screenshots");

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".woff": "font/woff" };

let server;
let base;
let context;
let profile;

before(async () => {
  await mkdir(shots, { recursive: true });
  server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    let body = null;
    if (file.startsWith(root)) body = await readFile(file).catch(() => null);
    if (body === null) res.writeHead(404).end();
    else res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  base = `http://127.0.0.1:${server.address().port}/`;
  profile = await mkdtemp(join(tmpdir(), "qelva-page-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
    viewport: { width: 1200, height: 900 },
  });
});

after(async () => {
  await context?.close();
  await new Promise((ok) => server?.close(ok));
  if (profile) await rm(profile, { recursive: true, force: true });
});

async function open(query) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${base}?${query}`);
  await page.waitForSelector(".device-page");
  await page.evaluate(() => document.fonts.ready);
  return { page, errors };
}

const record = (page) => page.evaluate(() => window.record);
const input = (page, block, id) => page.locator(`#in-${block}-${id}`);

test("ve3114 without a device: visibility, a missing value and saving as a file", async () => {
  const { page, errors } = await open("device=ve3114");
  assert.equal(await page.locator(".device-title").textContent(), "VIDERU-DA-RA");
  assert.equal(await page.locator(".chip-offline").count(), 1);
  assert.equal(await page.locator('[role="tablist"]').count(), 0);
  assert.equal(await page.getByRole("button", { name: "Restore from backup…" }).count(), 0, "nothing to restore without a device");
  assert.equal(await page.locator("#f-config-iRange").count(), 0);
  await page.screenshot({ path: join(shots, "page-ve3114-offline.png"), fullPage: true });

  await input(page, "config", "inputType").selectOption("curr");
  assert.equal(await page.locator("#f-config-iRange").count(), 1);
  assert.match(await page.locator(".page-change-count").textContent(), /^1 change$/);
  await input(page, "config", "useCalib").check();
  assert.match(await page.locator("#in-config-calibRange0 ~ .field-hint, .field:has(#in-config-calibRange0) .field-hint").first().textContent(), /^mA$/);
  await input(page, "config", "inputType").selectOption("temp");
  assert.equal(await page.locator("#f-config-iRange").count(), 0);
  assert.match(await page.locator(".page-change-count").textContent(), /^1 change$/);

  await input(page, "config", "aOutLo").fill("");
  await page.locator(".page-change-bar .button-primary").click();
  assert.equal(await page.locator(".page-change-error").textContent(), "“Temperature at output 0 %”: please enter a value.");
  assert.equal((await record(page)).saved.length, 0);

  await input(page, "config", "aOutLo").fill("4.5");
  assert.equal(await page.locator(".page-change-error").count(), 0);
  await page.screenshot({ path: join(shots, "page-ve3114-changes.png"), fullPage: true });
  await page.locator(".page-change-bar .button-primary").click();
  await page.waitForSelector(".notice-ok");
  const { saved } = await record(page);
  assert.equal(saved.length, 1);
  assert.equal(saved[0].name, "ve3114_configuration.json");
  const written = JSON.parse(saved[0].text);
  assert.equal(written.blocks.config.fields.aOutLo, 45);
  assert.equal(written.blocks.config.fields.useCalib, true);
  assert.equal(await page.locator(".notice-ok").textContent(), "check_circleConfiguration saved as a file.");
  assert.equal(await page.locator(".page-change-bar").count(), 0);
  assert.equal(await input(page, "config", "aOutLo").inputValue(), "4.5");
  assert.deepEqual(errors, []);
  await page.close();
});

test("ra9202 SIL-locked on the demo: a read-only page with both tabs", async () => {
  const { page, errors } = await open("device=ra9202&variant=ZADUDI-2DOZ-2OZU-ZAZ&connected&demo&sil&serial=0815&lang=de");
  assert.equal(await page.locator(".device-title").textContent(), "ZADUDI-2DOZ-2OZU-ZAZ");
  assert.match(await page.locator(".page-facts").textContent(), /Seriennummer: 0815/);
  assert.equal(await page.locator(".chip-locked").count(), 1);
  assert.equal(await page.locator(".chip-demo").count(), 1);
  assert.equal(await page.locator(".notice-warning").count(), 1);
  const inputs = page.locator(".page-groups input, .page-groups select");
  assert.ok((await inputs.count()) > 0);
  for (const el of await inputs.all()) assert.equal(await el.isDisabled(), true);
  assert.equal(await page.getByRole("button", { name: "Aus Datei laden" }).isDisabled(), true);
  assert.match(await page.locator(".field:has(#in-config-functionCh1) .field-tag").textContent(), /sicherheitsrelevant/);
  await page.screenshot({ path: join(shots, "page-ra9202-sil.png"), fullPage: true });

  // A restore stays offered: whether the device takes it is the engine's to say, from the device itself.
  const restore = page.getByRole("button", { name: "Aus Sicherung wiederherstellen…" });
  assert.equal(await restore.isDisabled(), false);
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), restore.click()]);
  assert.equal(await chooser.element().getAttribute("accept"), ".bin,application/octet-stream");
  await chooser.setFiles({ name: "20261130_101500_ra9202_config_loc3-0x80.bin", mimeType: "application/octet-stream", buffer: Buffer.alloc(32) });
  assert.deepEqual((await record(page)).restores, [{ name: "20261130_101500_ra9202_config_loc3-0x80.bin", size: 32 }]);

  await page.getByRole("button", { name: "Konfiguration speichern" }).click();
  await page.waitForFunction(() => window.record.saved.length === 1);
  assert.equal((await record(page)).saved[0].name, "ra9202_0815.json");
  await page.getByRole("tab", { name: "Diagnose" }).click();
  assert.equal(await page.locator("#diagnostics").count(), 1);
  assert.equal(await page.locator(".page-groups").count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("rozOviz on a device: review hands over the steps, a file's values become edits", async () => {
  const { page, errors } = await open("device=rozOviz&connected");
  assert.equal(await page.locator(".device-title").textContent(), "ROVORU-ZO-ZI-ZU-RE");
  assert.match(await page.locator(".field:has(#in-info-unitAddress) .field-tag").textContent(), /read only/);
  assert.equal(await input(page, "info", "unitAddress").isDisabled(), true);
  assert.equal(await page.locator(".field:has(#in-config-outputLow) .field-hint").textContent(), "Range 3.5 … 20 mA");
  assert.equal(await page.locator(".field:has(#in-info-deviceTag) .field-hint").textContent(), "max. 32 characters");

  await input(page, "config", "outputLow").fill("4.2");
  await input(page, "info", "deviceTag").fill("TT-100");
  assert.match(await page.locator(".page-change-count").textContent(), /^2 changes$/);
  assert.equal(await page.locator(".field-changed").count(), 2);
  await page.screenshot({ path: join(shots, "page-rozoviz-review.png"), fullPage: true });
  await page.getByRole("button", { name: "Review changes" }).click();
  assert.deepEqual((await record(page)).writes, [
    [
      { block: "config", sets: { outputLow: "4.2" }, derived: [] },
      { block: "info", sets: { deviceTag: "TT-100" }, derived: [] },
    ],
  ]);

  const fileDoc = {
    device: "rozOviz",
    blocks: {
      config: { fields: { alarmType: { raw: 1, value: "window" }, outputLow: 4 } },
      info: { fields: { unitAddress: 9, deviceTag: "TAGNO" } },
    },
  };
  await page.locator(`input[type="file"][accept^=".json"]`).setInputFiles({
    name: "other.json",
    mimeType: "application/json",
    buffer: Buffer.from(JSON.stringify(fileDoc)),
  });
  await page.waitForSelector(".notice-ok");
  assert.equal(
    await page.locator(".notice-ok .notice-body").textContent(),
    "Values taken from the file: 1 · not taken: Unit address",
  );
  assert.match(await page.locator(".page-change-count").textContent(), /^1 change$/);
  assert.equal(await page.locator("#f-config-alarmWindow").count(), 1);
  await page.screenshot({ path: join(shots, "page-rozoviz-loaded.png"), fullPage: true });

  await page.locator(`input[type="file"][accept^=".json"]`).setInputFiles({
    name: "ve.json",
    mimeType: "application/json",
    buffer: Buffer.from(JSON.stringify({ device: "ve3114", blocks: {} })),
  });
  // Another device type's file changes nothing: a warning, not a confirmation.
  await page.waitForFunction(() => document.querySelector(".notice-warning .notice-body")?.textContent?.includes("different"));
  assert.equal(await page.locator(".notice-ok").count(), 0);
  assert.match(await page.locator(".page-change-count").textContent(), /^1 change$/);
  await page.getByRole("button", { name: "Discard" }).click();
  assert.equal(await page.locator(".page-change-bar").count(), 0);
  assert.equal(await page.locator(".notice").count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("ve3114 in German: decimal commas in the fields, entries that are no number or too long are marked, not cut", async () => {
  const { page, errors } = await open("device=ve3114&connected&lang=de");
  const aOutHi = input(page, "config", "aOutHi");
  assert.equal(await aOutHi.inputValue(), "150,0", "tenths of a degree read with one decimal and a comma");
  const field = (id) => page.locator(`.field:has(#in-config-${id})`);

  // The desktop's web view read "150,5" as 150, Chromium as 1505: the page reads it itself.
  await aOutHi.fill("150,5");
  assert.equal(await field("aOutHi").locator(".field-message").count(), 0);
  await aOutHi.blur();
  assert.equal(await aOutHi.inputValue(), "150,5");

  // Not a number in German: kept as typed, marked, nothing reviewed.
  await input(page, "config", "aOutLo").fill("1.505,5");
  assert.equal(await field("aOutLo").getAttribute("class"), "field field-invalid");
  assert.equal(
    await field("aOutLo").locator(".field-message").textContent(),
    "„Temperatur bei Ausgang 0 %“: „1.505,5“ ist keine Zahl. Bitte eine Zahl mit Dezimalkomma eintragen, zum Beispiel 150,5.",
  );
  assert.equal(await page.getByRole("button", { name: "Änderungen prüfen" }).isDisabled(), true);
  await input(page, "config", "aOutLo").fill("0,55");
  assert.match(await field("aOutLo").locator(".field-message").textContent(), /nicht mehr Nachkommastellen eintragen, als das Gerät speichert: 1\./);

  // A tag longer than the field: not cut, marked with the limit.
  await input(page, "config", "tagText").fill("TT-4711");
  assert.equal(await input(page, "config", "tagText").inputValue(), "TT-4711");
  assert.equal(await field("tagText").locator(".field-message").textContent(), "„TAG“: höchstens 6 Zeichen, eingetragen sind 7.");
  await page.screenshot({ path: join(shots, "page-ve3114-de-entries.png"), fullPage: true });

  await input(page, "config", "aOutLo").fill("-12,5");
  await input(page, "config", "tagText").fill("TT-471");
  assert.equal(await page.locator(".field-invalid").count(), 0);
  await page.getByRole("button", { name: "Änderungen prüfen" }).click();
  assert.deepEqual((await record(page)).writes, [[{ block: "config", sets: { aOutLo: "-125", aOutHi: "1505", tagText: "TT-471" }, derived: [] }]]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("ve3114 in English: a point only; a comma is no decimal separator and is marked, never read as 1505", async () => {
  const { page, errors } = await open("device=ve3114&connected&lang=en");
  const aOutHi = input(page, "config", "aOutHi");
  assert.equal(await aOutHi.inputValue(), "150.0");
  await aOutHi.fill("150,5");
  assert.match(await page.locator(".field:has(#in-config-aOutHi) .field-message").textContent(), /“150,5” is not a number/);
  assert.equal(await page.locator(".page-change-bar").count(), 0, "the value is still the one read");
  await aOutHi.fill("150.5");
  await page.getByRole("button", { name: "Review changes" }).click();
  assert.deepEqual((await record(page)).writes, [[{ block: "config", sets: { aOutHi: "1505" }, derived: [] }]]);
  assert.deepEqual(errors, []);
  await page.close();
});
