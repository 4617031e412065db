// What keeps a technician from tripping on the page, end to end in headless
// Chromium against the shipped build with a host double whose line is
// answered by the engine's simulator: the review dialog holds the focus,
// reconnecting works at once, an entry outside its range is the user's to
// fix, every review row is in the units the user reads, and file notices say
// what happened. Screenshots go to build/screenshots/. Run from ui/ after
// `npm run build`.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { captures, input, makeShotsFolder, openApp, removeProfiles, shots, ui } from "./app-open.mjs";
import { loadEngine, simHost } from "./node-engine.mjs";
import { policyFromHeaders, serve } from "./static-server.mjs";

let engine;
let shipped;
let ve3114;

before(async () => {
  await makeShotsFolder();
  engine = await loadEngine();
  ve3114 = await readFile(join(captures, "ve3114.txt"), "utf8");
  shipped = await serve(join(ui, "dist"), policyFromHeaders(await readFile(join(ui, "dist", "_headers"), "utf8")));
});

after(async () => {
  await shipped?.close();
  await removeProfiles();
});

/** The app on a simulated ve3114, connected and showing its device page. */
async function connected(host = simHost(engine, ve3114)) {
  const app = await openApp(shipped, host);
  try {
    await app.page.getByRole("option", { name: "COM3 · UPL410 · FT3ABC" }).waitFor({ state: "attached" });
    await app.page.getByRole("button", { name: "Connect", exact: true }).click();
    await app.page.locator(".device-page, .notice-error").first().waitFor({ timeout: 60_000 });
    assert.deepEqual(await app.page.locator(".notice-error").allInnerTexts(), [], "connected");
  } catch (e) {
    await app.context.close();
    throw e;
  }
  return { ...app, host };
}

const focusInDialog = (page) => page.evaluate(() => document.querySelector('[role="dialog"]')?.contains(document.activeElement) === true);

test("the review dialog keeps the focus through a held write; a connection gone by its end gets no reading again", async () => {
  const { context, page, problems, host } = await connected();
  try {
    await input(page, "config", "tagText").fill("TT-5");
    await page.getByRole("button", { name: "Review changes" }).click();
    const dialog = page.getByRole("dialog", { name: "Review changes" });
    await dialog.locator(".review-table").waitFor({ timeout: 30_000 });
    assert.ok(await focusInDialog(page), "the focus starts in the dialog");
    for (const key of ["Shift+Tab", "Shift+Tab", "Tab", "Tab", "Tab", "Tab"]) {
      await page.keyboard.press(key);
      assert.ok(await focusInDialog(page), `the plan keeps the focus after ${key}`);
    }

    const release = host.hold("link_send");
    await dialog.getByRole("button", { name: "Write without backup" }).click();
    // No backup was asked for: the dialog does not claim one.
    await dialog.getByText("Writing to the device …", { exact: true }).waitFor();
    await release.reached;
    for (const key of ["Shift+Tab", "Shift+Tab", "Shift+Tab", "Tab", "Tab"]) {
      await page.keyboard.press(key);
      assert.ok(await focusInDialog(page), `the write keeps the focus after ${key}`);
    }
    await page.keyboard.press("Escape");
    const disconnect = page.locator(".page-header-actions button", { hasText: "Disconnect" });
    const box = await disconnect.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    assert.equal(await dialog.count(), 1, "neither Escape nor a click behind the dialog ends a write");
    assert.equal(await page.locator(".device-page").count(), 1);
    assert.equal(await disconnect.evaluate((b) => b.closest("[inert]") !== null), true, "the page behind is inert");
    await page.screenshot({ path: join(shots, "guards-write-held.png") });

    // Should the connection go all the same (the browser variant's unplug
    // event disconnects this way), the write's outcome is still shown.
    await disconnect.evaluate((b) => b.click());
    await page.locator(".start-page").waitFor({ state: "attached" });
    release();
    await dialog.getByText("Written and verified.").waitFor({ timeout: 30_000 });
    const sends = host.commands.filter((c) => c === "link_send").length;
    await dialog.getByRole("button", { name: "Close" }).click();
    await page.getByRole("heading", { name: "Connect a device" }).waitFor();
    await page.waitForTimeout(500);
    assert.equal(host.commands.filter((c) => c === "link_send").length, sends, "nothing is read again");
    assert.equal(await page.locator(".device-page").count(), 0, "no device page follows");
    assert.equal(host.commands.at(-1), "link_close");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("disconnecting during live values and connecting again at once reads the device", async () => {
  const { context, page, problems, host } = await connected();
  try {
    await page.getByRole("tab", { name: "Diagnostics" }).click();
    await page.locator(".chip-live").waitFor({ timeout: 30_000 });
    const release = host.hold("link_receive");
    await release.reached;
    await page.getByRole("button", { name: "Disconnect" }).click();
    await page.getByRole("option", { name: "COM3 · UPL410 · FT3ABC" }).waitFor({ state: "attached" });
    await page.getByRole("button", { name: "Connect", exact: true }).click();
    await page.getByRole("status").getByText("Identifying the device …").waitFor();
    release();
    await page.locator(".device-page, .notice-error").first().waitFor({ timeout: 60_000 });
    const notices = await page.locator(".notice-error").allInnerTexts();
    assert.deepEqual(notices, [], "the new connection is not disturbed by the old one's close");
    assert.equal(await input(page, "config", "tagText").inputValue(), "TT4711");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("12000 in the resistance range end is marked for the user to fix and offers no review", async () => {
  const { context, page, problems, host } = await connected();
  try {
    await input(page, "config", "inputType").selectOption("linr");
    const field = page.locator(".field:has(#in-config-linResHigh)");
    await input(page, "config", "linResHigh").fill("12000");
    assert.match(await field.getAttribute("class"), /field-invalid/);
    assert.equal(await input(page, "config", "linResHigh").getAttribute("aria-invalid"), "true");
    const hint = field.locator(".field-hint");
    assert.equal(await hint.textContent(), "Range 1 … 9999 Ω");
    assert.equal(await hint.evaluate((e) => getComputedStyle(e).color), "rgb(198, 49, 49)");
    assert.equal(
      await page.locator(".page-change-error").textContent(),
      // written as the field and its hint write numbers: without grouping, with the field's decimals
      "“Resistance range high”: please enter a value from 1 to 9999.",
    );
    const review = page.locator(".page-change-bar .button-primary");
    assert.equal(await review.isDisabled(), true);
    await page.evaluate(() => document.fonts.ready);
    await field.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, "guards-range-invalid.png") });

    await page.getByRole("group", { name: "Sprache / Language" }).getByRole("button", { name: "DE" }).click();
    assert.equal(
      await page.locator(".page-change-error").textContent(),
      "„Widerstand Bereichsende“: Bitte einen Wert von 1 bis 9999 eintragen.",
    );
    const sends = host.commands.filter((c) => c === "link_send").length;
    await review.click({ force: true });
    assert.equal(await page.getByRole("dialog").count(), 0, "no review opens");
    assert.equal(host.commands.filter((c) => c === "link_send").length, sends);

    await input(page, "config", "linResHigh").fill("9000");
    assert.doesNotMatch(await field.getAttribute("class"), /field-invalid/);
    assert.equal(await page.locator(".page-change-error").count(), 0);
    assert.equal(await review.isDisabled(), false);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the rows the tool derives read in the field's unit, like the edited ones", async () => {
  const { context, page, problems } = await connected();
  try {
    await input(page, "config", "inputType").selectOption("curr");
    await input(page, "config", "iRange").selectOption("cr4_20");
    await page.getByRole("button", { name: "Review changes" }).click();
    const dialog = page.getByRole("dialog", { name: "Review changes" });
    await dialog.locator(".review-table").waitFor({ timeout: 30_000 });
    const derived = dialog.locator("tbody tr", { has: page.locator(".review-auto") });
    const rows = (await derived.allInnerTexts()).map((r) => r.split("\t").map((c) => c.trim()));
    assert.ok(rows.length >= 4, JSON.stringify(rows));
    // The old values read as the temperature input left them, which has no unit for these fields.
    for (const [label, before, after] of rows) {
      assert.doesNotMatch(before, / mA$/, label);
      assert.match(after, / mA$/, label);
    }
    assert.deepEqual(
      rows.find(([label]) => label.startsWith("Display range high")),
      ["Display range highautomatic", "1.500", "20.000 mA"],
    );
    await page.screenshot({ path: join(shots, "guards-review-derived.png") });
    await dialog.getByRole("button", { name: "Back", exact: true }).click();
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("a text the device cannot hold is the user's entry to fix, not a device fault", async () => {
  const { context, page, problems } = await connected();
  try {
    await input(page, "config", "tagText").fill("TÜ-1");
    await page.getByRole("button", { name: "Review changes" }).click();
    const dialog = page.getByRole("dialog", { name: "Review changes" });
    await dialog.getByText("Writing failed").waitFor({ timeout: 30_000 });
    const notice = dialog.getByRole("alert");
    assert.match(await notice.innerText(), /“Tag”: the device does not take this value\. Please change the entry; the details say why\./);
    assert.doesNotMatch(await notice.innerText(), /support/);
    await notice.locator("summary").click();
    assert.match(await notice.locator("pre").innerText(), /^tagText: .*printable ASCII/);
    await page.screenshot({ path: join(shots, "guards-value-refused.png") });
    await dialog.getByRole("button", { name: "Close" }).click();
    await page.locator(".device-page").waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("file notices: another device type warns, a file that is no configuration shows errFile, a failed save its details", async () => {
  const { context, page, problems } = await connected();
  try {
    const files = page.locator(`input[type="file"][accept^=".json"]`);
    await files.setInputFiles({ name: "other.json", mimeType: "application/json", buffer: Buffer.from('{"device":"rozOviz","blocks":{}}') });
    await page.locator(".notice-warning").getByText("The file belongs to a different device type.").waitFor();
    assert.equal(await page.locator(".notice-ok").count(), 0);

    const errFile = "The file is not a configuration of a supported device. Please choose a file saved with this program.";
    for (const [name, text, detail] of [
      ["notes.txt", "tag TT-1\n", "notes.txt: not JSON"],
      ["list.json", "[1, 2, 3]", "list.json: not a configuration"],
    ]) {
      await files.setInputFiles({ name, mimeType: "application/json", buffer: Buffer.from(text) });
      const notice = page.locator(".notice-error");
      await notice.getByText(errFile).waitFor();
      await notice.locator("summary").click();
      assert.equal(await notice.locator("pre").textContent(), detail);
      assert.equal(await page.locator(".notice-warning").count(), 0, "the old notice is gone");
    }
    await page.screenshot({ path: join(shots, "guards-file-invalid.png") });

    await page.evaluate(() => (window.failSave = "The file could not be written."));
    await page.getByRole("button", { name: "Save configuration" }).click();
    const failed = page.locator(".notice-error", { hasText: "Something went wrong" });
    await failed.locator("summary").click();
    assert.match(await failed.locator("pre").textContent(), /The file could not be written\./);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
