// The whole application in headless Chromium, against the shipped build and
// against the test build with demos: a host double whose adapter line is
// answered by the engine's simulator of a capture; connecting, editing,
// reviewing and writing with a backup, reading again, the live values, the
// update banner, and restoring a backup after a write that was cut off.
// Screenshots go to build/screenshots/. Run from ui/ after `npm run build`
// and `npx vite build --mode demos`.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { captures, input, makeShotsFolder, openApp, removeProfiles, shots, ui } from "./app-open.mjs";
import { isWriteRequest, regionReadBeforeWrite } from "./exchanges.mjs";
import { loadEngine, simHost } from "./node-engine.mjs";
import { policyFromHeaders, serve } from "./static-server.mjs";

let engine;
let shipped;
let demos;

before(async () => {
  await makeShotsFolder();
  engine = await loadEngine();
  const policy = policyFromHeaders(await readFile(join(ui, "dist", "_headers"), "utf8"));
  shipped = await serve(join(ui, "dist"), policy);
  demos = await serve(join(ui, "dist-demos"), policy);
});

after(async () => {
  await shipped?.close();
  await demos?.close();
  await removeProfiles();
});

const DEVICES = [
  { capture: "ve3114.txt", block: "config", field: "tagText", value: "TT-471" },
  { capture: "ra9202-1ch.txt", block: "config", field: "tagCh1", value: "TT-815" },
  // The measured input in its unit, scaled as the configured sensor type says (12480 steps of 1/1000 mA).
  { capture: "rozoviz-password.txt", block: "info", field: "deviceTag", value: "TT-100", live: ["Eingangswert", /^12,48 mA$/] },
];

for (const d of DEVICES) {
  test(`${d.capture}: connect, edit, review, write with a backup, read again, live values`, async () => {
    const name = d.capture.replace(/\.txt$/, "");
    const host = simHost(engine, await readFile(join(captures, d.capture), "utf8"), {
      update: (command) => (command === "update_check" ? { version: "0.2.0", portable: false } : null),
    });
    const { context, page, problems, marks } = await openApp(shipped, host);
    try {
      await page.getByRole("option", { name: "COM3 · UPL410 · FT3ABC" }).waitFor({ state: "attached" });
      const release = host.hold();
      await page.getByRole("button", { name: "Connect", exact: true }).click();
      await page.getByRole("status").getByText("Identifying the device …").waitFor();
      await page.screenshot({ path: join(shots, `app-${name}-identifying.png`) });
      release();
      await page.locator(".device-page").waitFor({ timeout: 60_000 });
      assert.notEqual((await page.locator(".device-title").textContent()).trim(), "");
      const banner = page.locator(".update-banner");
      await banner.getByText("A new version is available: 0.2.0").waitFor();
      assert.equal(await banner.getByRole("button", { name: "Install and restart" }).count(), 1);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(shots, `app-${name}-page.png`), fullPage: true });

      await input(page, d.block, d.field).fill(d.value);
      await page.getByRole("button", { name: "Review changes" }).click();
      const dialog = page.getByRole("dialog", { name: "Review changes" });
      await dialog.locator(".review-table").waitFor({ timeout: 30_000 });
      assert.equal(await banner.count(), 0, "no update banner while the dialog is open");
      assert.match(await dialog.locator(".review-table tbody").textContent(), new RegExp(d.value));
      await page.screenshot({ path: join(shots, `app-${name}-review.png`) });

      await dialog.getByRole("button", { name: "Save backup and write" }).click();
      await page.locator(".notice-ok").getByText("Written and verified.").waitFor({ timeout: 60_000 });
      assert.equal(await dialog.count(), 0);
      assert.equal(await input(page, d.block, d.field).inputValue(), d.value, "the value read again is the one written");
      assert.equal(await page.locator(".field-changed").count(), 0, "the edits are gone");
      await banner.waitFor();

      const saved = await page.evaluate(() => window.saved);
      assert.equal(saved.length, 1);
      assert.match(saved[0].name, new RegExp(`^\\d{8}_\\d{6}_.+\\.bin$`));
      const picked = marks.find((m) => m.what === "picked");
      const region = regionReadBeforeWrite(host.exchanges, picked.at);
      assert.ok(region.length > 0, "the commit read the region before writing");
      assert.deepEqual(saved[0].bytes, region, "the backup holds exactly the bytes the device had before");
      await page.screenshot({ path: join(shots, `app-${name}-written.png`), fullPage: true });

      // The notice is kept as data: it follows the language.
      await page.getByRole("group", { name: "Sprache / Language" }).getByRole("button", { name: "DE" }).click();
      await page.locator(".notice-ok").getByText("Geschrieben und geprüft.").waitFor();

      await page.getByRole("tab", { name: "Diagnose" }).click();
      await page.locator(".chip-live").waitFor({ timeout: 30_000 });
      assert.ok((await page.locator(".live-item").count()) > 0, "measured values are shown");
      if (d.live) {
        const [label, shown] = d.live;
        const item = page.locator(".live-item").filter({ has: page.locator(".live-label", { hasText: label }) });
        assert.match((await item.locator(".live-value").innerText()).trim(), shown);
      }
      await page.waitForTimeout(2500);
      await page.screenshot({ path: join(shots, `app-${name}-live.png`), fullPage: true });
      await page.getByRole("button", { name: "Trennen" }).click();
      await page.getByRole("heading", { name: "Gerät verbinden" }).waitFor();
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}

test("ve3114.txt in German: 150,5 typed with a decimal comma reaches the device as 1505, in fields, review, record and live values", async () => {
  const host = simHost(engine, await readFile(join(captures, "ve3114.txt"), "utf8"));
  const { context, page, problems } = await openApp(shipped, host, "de-DE");
  try {
    await page.getByRole("option", { name: "COM3 · UPL410 · FT3ABC" }).waitFor({ state: "attached" });
    await page.getByRole("button", { name: "Verbinden", exact: true }).click();
    await page.locator(".device-page").waitFor({ timeout: 60_000 });
    const aOutHi = input(page, "config", "aOutHi");
    assert.match(await aOutHi.inputValue(), /^-?\d+,\d$/, "tenths of a degree with one decimal and a comma");

    // Outside a Pt100's standard range: marked, the range written as the field writes its numbers.
    await aOutHi.fill("9999,9");
    const field = page.locator(".field").filter({ has: aOutHi });
    assert.equal((await field.locator(".field-hint").innerText()).trim(), "Bereich -200,0 … 850,0 °C");
    assert.equal(
      (await field.locator(".field-message").innerText()).trim(),
      "„Temperatur bei Ausgang 100 %“: Bitte einen Wert von -200,0 bis 850,0 eintragen.",
    );
    await field.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, "app-ve3114-de-out-of-range.png") });

    await aOutHi.fill("150,5");
    await page.getByRole("button", { name: "Änderungen prüfen" }).click();
    const dialog = page.getByRole("dialog", { name: "Änderungen prüfen" });
    await dialog.locator(".review-table").waitFor({ timeout: 30_000 });
    const row = dialog.locator("tbody tr").filter({ hasText: "Temperatur bei Ausgang 100 %" });
    assert.match((await row.locator("td").nth(2).innerText()).trim(), /^150,5 °C$/);
    await page.screenshot({ path: join(shots, "app-ve3114-de-review.png") });
    await dialog.getByRole("button", { name: "Sicherung speichern und schreiben" }).click();
    const notice = page.locator(".notice-ok");
    await notice.getByText("Geschrieben und geprüft.").waitFor({ timeout: 60_000 });
    // Read again from the device: its raw 1505 tenths are 150,5 °C.
    assert.equal(await aOutHi.inputValue(), "150,5");
    await page.screenshot({ path: join(shots, "app-ve3114-de-written.png"), fullPage: true });

    await notice.getByRole("button", { name: "Protokoll speichern" }).click();
    await page.waitForFunction(() => window.saved.length === 2);
    const record = Buffer.from((await page.evaluate(() => window.saved))[1].bytes).toString("utf8");
    assert.match(record, /<td>Temperatur bei Ausgang 100 %<\/td><td>[^<]*<\/td><td>150,5\u00A0°C<\/td>/);
    const shown = await context.newPage();
    await shown.setContent(record);
    await shown.screenshot({ path: join(shots, "app-ve3114-de-record.png"), fullPage: true });
    await shown.close();

    await page.getByRole("tab", { name: "Diagnose" }).click();
    await page.locator(".chip-live").waitFor({ timeout: 30_000 });
    const percent = page.locator(".live-item").filter({ has: page.locator(".live-label", { hasText: "Prozentwert" }) });
    assert.match((await percent.locator(".live-value").innerText()).trim(), /^-?\d+,\d\d %$/);
    await page.waitForTimeout(1500);
    await page.screenshot({ path: join(shots, "app-ve3114-de-live.png"), fullPage: true });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("ve3114-bad-crc.txt: a refused plan ends the dialog as failed; the device is read again and the edits stay", async () => {
  const host = simHost(engine, await readFile(join(captures, "ve3114-bad-crc.txt"), "utf8"));
  const { context, page, problems } = await openApp(shipped, host);
  try {
    await page.getByRole("option", { name: "COM3 · UPL410 · FT3ABC" }).waitFor({ state: "attached" });
    await page.getByRole("button", { name: "Connect", exact: true }).click();
    await page.locator(".device-page").waitFor({ timeout: 60_000 });
    await input(page, "config", "tagText").fill("TT-9");
    await page.getByRole("button", { name: "Review changes" }).click();
    const dialog = page.getByRole("dialog", { name: "Review changes" });
    await dialog.getByRole("alert").getByText("Writing failed").waitFor({ timeout: 30_000 });
    await page.screenshot({ path: join(shots, "app-ve3114-bad-crc-failed.png") });
    const reads = host.exchanges.length;
    await dialog.getByRole("button", { name: "Close" }).click();
    await page.locator(".device-page").waitFor({ timeout: 60_000 });
    assert.ok(host.exchanges.length > reads, "the device was read again");
    assert.equal(await input(page, "config", "tagText").inputValue(), "TT-9", "the edit stays for another review");
    assert.equal(await page.locator(".notice-ok").count(), 0);
    assert.deepEqual(await page.evaluate(() => window.saved), []);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// What the page says and offers around a restore, in each language.
const RESTORE_TEXTS = {
  en: {
    locale: "en-US",
    connect: "Connect",
    review: "Review changes",
    write: "Save backup and write",
    close: "Close",
    restore: "Restore from backup…",
    restoreTitle: "Restore from backup",
    failed: "Writing failed",
    damaged: /The configuration stored in the device is damaged \(wrong checksum\)\. Nothing was written\. Write a backup/,
    written: "Written and verified.",
    unit: "Temperature unit",
    was: "damaged",
  },
  de: {
    locale: "de-DE",
    connect: "Verbinden",
    review: "Änderungen prüfen",
    write: "Sicherung speichern und schreiben",
    close: "Schließen",
    restore: "Aus Sicherung wiederherstellen…",
    restoreTitle: "Aus Sicherung wiederherstellen",
    failed: "Schreiben fehlgeschlagen",
    damaged: /Die im Gerät gespeicherte Konfiguration ist beschädigt \(Prüfsumme falsch\)\. Es wurde nichts geschrieben\. Eine Sicherung/,
    written: "Geschrieben und geprüft.",
    unit: "Temperatureinheit",
    was: "beschädigt",
  },
};

/** The data bytes of the PR write telegrams to the configuration location since `since`, in order. */
function configWritten(exchanges, since) {
  return exchanges
    .filter((e) => e.at >= since && isWriteRequest(e.request) && e.request[2] >> 5 === 3)
    .flatMap((e) => e.request.slice(7, -2));
}

// The German run restores from the device header at once; the English one
// first tries to write again, is refused for the damaged configuration and
// restores from that notice.
for (const [lang, x] of Object.entries(RESTORE_TEXTS)) {
  test(`ve3114 (${lang}): a write cut after its first telegram leaves the device damaged; its backup, restored on the page, mends it`, async () => {
    const host = simHost(engine, await readFile(join(captures, "ve3114.txt"), "utf8"));
    const { context, page, problems, marks } = await openApp(shipped, host, x.locale);
    try {
      await page.getByRole("option", { name: "COM3 · UPL410 · FT3ABC" }).waitFor({ state: "attached" });
      await page.getByRole("button", { name: x.connect, exact: true }).click();
      await page.locator(".device-page").waitFor({ timeout: 60_000 });
      const tag = await input(page, "config", "tagText").inputValue();
      // The temperature unit lies in the first page of the block, the tag and the checksum in the second.
      await input(page, "config", "tempUnit").selectOption("fahr");
      await input(page, "config", "tagText").fill("TT-9");
      await page.getByRole("button", { name: x.review }).click();
      const review = page.getByRole("dialog", { name: x.review });
      await review.locator(".review-table").waitFor({ timeout: 30_000 });
      host.cutAfterNextWrite();
      await review.getByRole("button", { name: x.write }).click();
      await review.getByRole("alert").getByText(x.failed).waitFor({ timeout: 60_000 });
      const [backup] = await page.evaluate(() => window.saved);
      assert.match(backup.name, /^\d{8}_\d{6}_ve3114_config_loc3-0x0\.bin$/);
      assert.equal(backup.bytes.length, 128);
      host.mend();
      await review.getByRole("button", { name: x.close }).click();
      await page.locator(".device-page").waitFor({ timeout: 60_000 });
      // Half written: the first page is new, the second still old.
      await page.waitForFunction(() => document.querySelector("#in-config-tempUnit")?.value === "fahr", null, { timeout: 60_000 });
      assert.equal(await input(page, "config", "tagText").inputValue(), "TT-9", "the edit stays");

      let chooser;
      if (lang === "en") {
        await page.getByRole("button", { name: x.review }).click();
        const refused = page.getByRole("dialog", { name: x.review });
        await refused.getByText(x.damaged).waitFor({ timeout: 30_000 });
        await page.screenshot({ path: join(shots, `app-restore-damaged-${lang}.png`) });
        [chooser] = await Promise.all([page.waitForEvent("filechooser"), refused.getByRole("button", { name: x.restore }).click()]);
      } else {
        await page.screenshot({ path: join(shots, `app-restore-header-${lang}.png`), fullPage: true });
        [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.getByRole("button", { name: x.restore }).click()]);
      }
      assert.equal(await chooser.element().getAttribute("accept"), ".bin,application/octet-stream");
      await chooser.setFiles({ name: backup.name, mimeType: "application/octet-stream", buffer: Buffer.from(backup.bytes) });

      const restore = page.getByRole("dialog", { name: x.restoreTitle });
      await restore.locator(".review-table").waitFor({ timeout: 60_000 });
      assert.match(await restore.locator(".review-source").innerText(), new RegExp(backup.name.replace(/\./g, "\\.")));
      const rows = (await restore.locator("tbody tr").allInnerTexts()).map((r) => r.split("\t").map((c) => c.trim()));
      // Over the damaged block every value of the backup is listed; what the device holds means nothing.
      assert.ok(rows.length > 10, JSON.stringify(rows));
      assert.ok(rows.every(([, before]) => before === x.was), JSON.stringify(rows));
      assert.deepEqual(rows.find(([label]) => label === x.unit), [x.unit, x.was, "° Celsius"]);
      await page.screenshot({ path: join(shots, `app-restore-review-${lang}.png`) });

      const since = Date.now();
      await restore.getByRole("button", { name: x.write }).click();
      await page.locator(".notice-ok").getByText(x.written).waitFor({ timeout: 60_000 });
      assert.equal(await restore.count(), 0);
      assert.deepEqual(configWritten(host.exchanges, since), backup.bytes, "the device got exactly the backup's bytes");
      assert.equal(await input(page, "config", "tempUnit").inputValue(), "cels");
      assert.equal(await input(page, "config", "tagText").inputValue(), tag);
      assert.equal(await page.locator(".field-changed").count(), 0, "the edits are gone, as after any write");
      // The damaged content was saved first, beside the backup, not over it.
      const saved = await page.evaluate(() => window.saved);
      assert.equal(saved.length, 2);
      assert.notEqual(saved[1].name, backup.name);
      assert.notDeepEqual(saved[1].bytes, backup.bytes);
      assert.ok(marks.filter((m) => m.what === "picked").length === 2);
      await page.screenshot({ path: join(shots, `app-restore-written-${lang}.png`), fullPage: true });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
}

test("a failed download-page call shows its text in the banner and removes the button", async () => {
  const host = simHost(engine, await readFile(join(captures, "ve3114.txt"), "utf8"), {
    update: (command) => {
      if (command === "update_check") return { version: "0.2.0", portable: true };
      throw "explorer could not be started";
    },
  });
  const { context, page, problems } = await openApp(shipped, host, "de-DE");
  try {
    const banner = page.locator(".update-banner");
    await banner.getByRole("button", { name: "Download-Seite öffnen" }).click();
    await banner.getByText("Aktualisierung fehlgeschlagen: ", { exact: false }).waitFor();
    assert.match(await banner.textContent(), /explorer could not be started/);
    assert.equal(await banner.getByRole("button").count(), 0);
    await page.screenshot({ path: join(shots, "app-update-failed-de.png"), fullPage: true });
    assert.deepEqual(host.commands.filter((c) => c.startsWith("update") || c === "open_download_page"), ["update_check", "open_download_page"]);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the shipped build has no demos and no banner without a host; the test build lists the captures", async () => {
  const plain = await openApp(shipped, null);
  try {
    await plain.page.getByRole("heading", { name: "Connect a device" }).waitFor();
    assert.equal(await plain.page.getByText("Try without a device").count(), 0);
    assert.equal(await plain.page.locator(".update-banner").count(), 0);
  } finally {
    await plain.context.close();
  }

  const { context, page, problems } = await openApp(demos, null);
  try {
    const list = page.getByRole("combobox", { name: "Try without a device" });
    const names = await list.locator("option").allTextContents();
    assert.ok(names.includes("ra9202-1ch") && names.includes("ve3114"), names.join(", "));
    await list.selectOption({ label: "ra9202-1ch" });
    await page.getByRole("button", { name: "Start demo" }).click();
    await page.locator(".device-page").waitFor();
    await page.locator(".chip-demo").waitFor();
    await input(page, "config", "tagCh1").fill("DEMO-1");
    await page.getByRole("button", { name: "Review changes" }).click();
    const dialog = page.getByRole("dialog", { name: "Review changes" });
    await dialog.getByText("Demo: the backup is not saved as a file", { exact: false }).waitFor();
    await page.screenshot({ path: join(shots, "app-demo-review.png") });
    await dialog.getByRole("button", { name: "Save backup and write" }).click();
    await page.locator(".notice-ok").getByText("Written and verified.").waitFor();
    assert.equal(await input(page, "config", "tagCh1").inputValue(), "DEMO-1");
    assert.deepEqual(await page.evaluate(() => window.saved), [], "the demo saves no backup file");
    // Port listing has no host here; that shows in the chooser, not as a page error.
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
