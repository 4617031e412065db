// The review dialog's phases and the diagnostics tab in headless Chromium,
// drawn by tests/browser/review-live/ with scripted engine flows and a clock
// the test moves. Screenshots go to build/screenshots/. Run from ui/.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { createServer } from "vite";

const ui = fileURLToPath(new URL("../../", import.meta.url));
const shots = join(ui, "..", "build", "screenshots");

const FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

let server;
let base;
let context;
let profile;

before(async () => {
  await mkdir(shots, { recursive: true });
  server = await createServer({ root: ui, logLevel: "error", server: { port: 0, host: "127.0.0.1" } });
  await server.listen();
  const address = server.httpServer.address();
  base = `http://127.0.0.1:${address.port}/tests/browser/review-live/index.html`;
  profile = await mkdtemp(join(tmpdir(), "qelva-chromium-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: FLAGS,
    viewport: { width: 1200, height: 860 },
  });
});

after(async () => {
  await context?.close();
  await server?.close();
  if (profile) await rm(profile, { recursive: true, force: true });
});

async function open(query) {
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(e.message));
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  await page.goto(`${base}?${query}`);
  await page.evaluate(() => document.fonts.ready);
  return { page, problems };
}

const shot = (page, name) => page.screenshot({ path: join(shots, `${name}.png`) });

test("review dialog: the plan of two steps, with formatted values and the automatic tag", async () => {
  const { page, problems } = await open("view=review&scenario=plan");
  const dialog = page.getByRole("dialog", { name: /Review changes/ });
  await dialog.getByRole("table").waitFor();
  assert.match(await dialog.getByRole("heading").innerText(), /Review changes · Area 1\/2/);
  const rows = await dialog.locator("tbody tr").allInnerTexts();
  assert.deepEqual(
    rows.map((r) => r.split("\t").map((c) => c.trim())),
    [
      ["Input type", "Temperature", "Current"],
      ["Input current range", "0 – 20 mA", "4 – 20 mA"],
      ["Temperature at output 0 %", "0.0 °C", "4.5 °C"],
      // The old value as the temperature input left it, without a unit; the new one in the current input's.
      ["Calibration point 0 %automatic", "0.000", "4.000 mA"],
    ],
  );
  assert.ok(await dialog.getByText(/“automatic”: set to match/).isVisible());
  assert.equal(await dialog.getByText(/Demo:/).count(), 0);
  await shot(page, "review-plan");

  await dialog.getByRole("button", { name: "Write without backup" }).click();
  await dialog.getByText("Area 2/2").waitFor();
  // What the planning sets by itself is a row of its own, marked as set by the program.
  const derived = dialog.locator("tbody tr.review-derived");
  assert.equal(await derived.count(), 1);
  assert.deepEqual(
    (await derived.innerText()).split("\t").map((c) => c.trim()),
    ["configuredByset by the program", "OTHER TOOL", "QELVA PWA"],
  );
  await shot(page, "review-plan-derived");
  await dialog.getByRole("button", { name: "Back", exact: true }).click();
  assert.deepEqual(await page.evaluate(() => window.__closed), ["partly"]);
  assert.deepEqual(problems, []);
  await page.close();
});

test("review dialog: restoring a backup over a damaged block shows its file and every value it brings back, in both languages", async () => {
  const expected = {
    en: [/^Restore from backup$/, /Backup to write back: 20261213_182950_ve3114_config_loc3-0x0\.bin/, ["Input type", "damaged", "Temperature"]],
    de: [/^Aus Sicherung wiederherstellen$/, /Zurückzuschreibende Sicherung: 20261213_182950_ve3114_config_loc3-0x0\.bin/, ["Eingangsart", "beschädigt", "Temperatur"]],
  };
  for (const [lang, [title, source, firstRow]] of Object.entries(expected)) {
    const { page, problems } = await open(`view=review&scenario=restore&lang=${lang}`);
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("table").waitFor();
    assert.match(await dialog.getByRole("heading").innerText(), title);
    assert.match(await dialog.locator(".review-source").innerText(), source);
    const rows = await dialog.locator("tbody tr").allInnerTexts();
    assert.deepEqual(rows[0].split("\t").map((c) => c.trim()), firstRow);
    await shot(page, `review-restore-${lang}`);
    await dialog.locator(".button-primary").click();
    await page.waitForFunction(() => window.__closed.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__closed), ["written"]);
    assert.deepEqual(problems, [], lang);
    await page.close();
  }
});

test("review dialog: busy, nothing to write, demo and failure phases", async () => {
  const cases = [
    ["planning", "review-planning", /Reading the device and planning the write/],
    ["writing", "review-writing", null],
    ["nothing", "review-nothing", /already has these values/],
    ["demo", "review-demo", /Demo: the backup is not saved/],
    ["failed", "review-failed", /SIL locked/],
    ["readfail", "review-read-failed", /Reading failed/],
  ];
  for (const [scenario, name, expected] of cases) {
    const { page, problems } = await open(`view=review&scenario=${scenario}`);
    const dialog = page.getByRole("dialog");
    if (scenario === "writing") {
      await dialog.getByRole("button", { name: "Save backup and write" }).click();
      await dialog.getByText("Backup saved, writing to the device …").waitFor();
    } else {
      await dialog.getByText(expected).first().waitFor();
    }
    // A refused plan is a refused write; a planning whose read failed wrote nothing and says so.
    if (scenario === "failed") assert.equal(await dialog.locator(".notice-title").innerText(), "Writing failed");
    if (scenario === "readfail") assert.equal(await dialog.locator(".notice-title").innerText(), "Reading failed");
    await shot(page, name);
    assert.deepEqual(problems, [], scenario);
    await page.close();
  }

  const itx = await open("view=review&scenario=writing&device=rozOviz");
  await itx.page.getByRole("button", { name: "Save backup and write" }).click();
  await itx.page.getByText(/takes over the settings and restarts/).waitFor();
  await itx.page.close();
});

test("review dialog: a write that fails mid-way names the device state and the backup file", async () => {
  const { page } = await open("view=review&scenario=writefail");
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("button", { name: "Save backup and write" }).click();
  await dialog.getByText("Writing failed").waitFor();
  assert.ok(await dialog.getByText(/only partly written/).isVisible());
  assert.match(await dialog.getByText(/^Backup:/).innerText(), /Backup: \/home\/technician\/20261213_183005_ve3114_config_loc3-0x0\.bin/);
  await dialog.locator("summary").click();
  await shot(page, "review-write-failed");
  await dialog.getByRole("button", { name: "Close" }).click();
  assert.deepEqual(await page.evaluate(() => window.__closed), ["failed"]);
  await page.close();
});

test("review dialog: leaving the page asks while a block is written, and not once the write has ended", async () => {
  const asked = [];
  const { page } = await open("view=review&scenario=writing");
  page.on("dialog", (question) => {
    asked.push(question.type());
    void question.dismiss();
  });
  await page.getByRole("button", { name: "Save backup and write" }).click();
  await page.getByText("Backup saved, writing to the device …").waitFor();
  await page.close({ runBeforeUnload: true });
  await page.waitForTimeout(500);
  assert.deepEqual(asked, ["beforeunload"]);
  assert.equal(page.isClosed(), false, "staying keeps the page and its write");

  const ended = await open("view=review&scenario=writefail");
  ended.page.on("dialog", (question) => {
    asked.push(question.type());
    void question.dismiss();
  });
  await ended.page.getByRole("button", { name: "Save backup and write" }).click();
  await ended.page.getByText("Writing failed").waitFor();
  const closed = ended.page.waitForEvent("close");
  await ended.page.close({ runBeforeUnload: true });
  await closed;
  assert.deepEqual(asked, ["beforeunload"], "no question once the write has ended");
  await page.close();
});

test("application: a device gone while its configuration was loaded is still gone after the disconnect", async () => {
  const { page, problems } = await open("view=app");
  await page.getByRole("button", { name: "Connect", exact: true }).click();
  await page.locator(".device-page").waitFor();
  await page.locator("#in-config-tagText").fill("TT-6");
  await page.getByRole("button", { name: "Review changes" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByText("Writing failed").waitFor();
  await dialog.getByRole("button", { name: "Close" }).click();
  const gone = /^The device no longer answers as expected\./;
  const notice = page.locator(".app-main > .notice-error .notice-text");
  await notice.filter({ hasText: gone }).waitFor();
  await page.getByRole("button", { name: "Disconnect" }).click();
  await page.locator(".start-page").waitFor({ state: "attached" });
  assert.match(await notice.innerText(), gone, "not “no known device found” once no configuration is loaded");
  await shot(page, "app-device-gone");
  assert.deepEqual(problems, []);
  await page.close();
});

test("diagnostics tab: starting, live values with trends, hover, pause", async () => {
  const { page, problems } = await open("view=live&lang=en");
  await page.getByText("Connecting …").waitFor();
  await page.evaluate(() => window.__clock.advance(0));
  assert.equal(await page.getByText("Connecting …").count(), 1, "the first reading is not shown");
  for (let i = 0; i < 30; i++) await page.evaluate(() => window.__clock.advance(1000));
  await page.locator(".chip-live").waitFor();
  assert.match(await page.locator(".live-status").innerText(), /As of \d{1,2}:\d{2}:\d{2}/);
  const trends = page.getByRole("img", { name: /Trend \(60 s\)/ });
  assert.equal(await trends.count(), 4, "a trend for every numeric value");
  assert.ok(await page.getByText("Input overrange").first().isVisible());
  await page.getByText("All checks (4)").click();

  const box = await trends.first().boundingBox();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2);
  await page.locator(".sparkline-dot").waitFor();
  assert.match(await page.locator(".live-item").first().innerText(), /s ago/);
  await shot(page, "live-hover");

  await page.mouse.move(0, 0);
  assert.equal(await page.locator(".sparkline-dot").count(), 0);
  await page.getByRole("button", { name: "Pause" }).click();
  await page.evaluate(() => window.__clock.advance(3000));
  await page.getByText("Paused").waitFor();
  assert.ok(await page.getByRole("button", { name: "Resume" }).isVisible());
  await shot(page, "live-paused");
  assert.deepEqual(problems, []);
  await page.close();
});

test("diagnostics tab: a failed read pauses and shows the problem, in German", async () => {
  const { page } = await open("view=live&lang=de&failAt=4");
  for (let i = 0; i < 5; i++) await page.evaluate(() => window.__clock.advance(1000));
  await page.getByText("Angehalten").waitFor();
  assert.ok(await page.getByRole("alert").isVisible());
  assert.ok(await page.getByRole("button", { name: "Fortsetzen" }).isVisible());
  // The values are from before the failure: greyed, and no verdict on the error flags beside them.
  assert.equal(await page.locator(".live.live-stale").count(), 1);
  assert.equal(await page.locator(".live-errors .notice").count(), 0);
  await shot(page, "live-failed-de");
  await page.close();
});

test("diagnostics tab: live values in German with the decimal comma, the field's decimals and units", async () => {
  const { page, problems } = await open("view=live&lang=de");
  for (let i = 0; i < 4; i++) await page.evaluate(() => window.__clock.advance(1000));
  await page.locator(".chip-live").waitFor();
  const value = async (label) =>
    (await page.locator(".live-item").filter({ has: page.locator(".live-label", { hasText: label }) }).locator(".live-value").innerText()).trim();
  assert.equal(await value("Vergleichsstellentemperatur"), "24,3 °C");
  assert.match(await value("Prozentwert"), /^5\d,\d\d %$/);
  // A measured float reads to three decimals at most, not with every digit the device sends.
  assert.match(await value("Messwert"), /^\d\d,\d{1,3} mA$/);
  assert.equal(await value("Ausgangswert"), "12 mA");
  await shot(page, "live-de");
  assert.deepEqual(problems, []);
  await page.close();
});
