// The page for browsers (ui/dist-web/) in headless Chromium, served with its
// _headers as a web host serves it. Web Serial is a stand-in whose ports reach
// `qelva sim --pace` on pseudo-terminals (serial-bridge.mjs): connecting
// through the port chooser or a port granted earlier, reading, writing with a
// backup through the save dialog, live values, restoring a backup after a
// write that was cut off, a pulled adapter; a browser without Web Serial; the
// offline copy and the update of the page, also behind a host that redirects
// /index.html to /; no framing by other sites. One
// browser, one server and one simulator per device serve every test.
// Screenshots go to build/screenshots/web-*.png.
//
// Run from ui/ after `npm run build:web` and a second web build with another
// build identifier in ../build/web-next (scripts/test.d/57-ui-web.sh).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { chromium } from "playwright-core";
import { regionReadBeforeWrite } from "./exchanges.mjs";
import { SerialBridge, installSerialStandIn, startSim } from "./serial-bridge.mjs";
import { serveBuild } from "../../scripts/serve-web.mjs";

const ui = fileURLToPath(new URL("../../", import.meta.url));
const root = join(ui, "..");
const distWeb = join(ui, "dist-web");
const nextBuild = join(root, "build", "web-next");
const shots = join(root, "build", "screenshots");
const qelva = process.env.QELVA ?? join(root, "build", "bin", "qelva");
// The identifier the second build was made with (QELVA_BUILD_ID of that build).
const NEXT_BUILD_ID = process.env.QELVA_NEXT_BUILD_ID ?? "next-build";

const FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

const CAPTURES = { ve3114: "ve3114.txt", ra9202: "ra9202-2ch.txt", rozOviz: "rozoviz-password.txt" };
const ADAPTER_FILTER = [{ usbVendorId: 0x0403, usbProductId: 0x6001 }];
const LONG = { timeout: 120_000 };

let browser;
let server;
let runtime;
const sims = {};
let simsStarted = null;

/** The simulators, started once for every test that needs them. */
function needSims() {
  simsStarted ??= (async () => {
    // They list themselves as virtual adapters; ours stay in a runtime folder of our own.
    runtime = await mkdtemp(join(tmpdir(), "qelva-web-"));
    const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
    await Promise.all(
      Object.entries(CAPTURES).map(async ([id, file]) => {
        sims[id] = await startSim(qelva, join(root, "docs", "captures", file), env);
      }),
    );
  })();
  return simsStarted;
}

before(async () => {
  await mkdir(shots, { recursive: true });
  server = await serveBuild(distWeb);
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true, args: FLAGS });
});

after(async () => {
  await browser?.close();
  await server?.close();
  await Promise.all(Object.values(sims).map((s) => s.stop()));
  if (runtime) await rm(runtime, { recursive: true, force: true });
});

/**
 * A fresh browser profile on the served build: Web Serial bridged to the
 * simulators (none with `withSerial` false), the ports in `granted` granted
 * earlier, `remembered` in qelva.port before the first load, and a save
 * dialog that keeps what is written into the chosen file.
 */
async function openPage({ locale = "en-US", withSerial = true, granted = [], remembered = null, clock = false } = {}) {
  const context = await browser.newContext({ locale, viewport: { width: 1200, height: 900 } });
  const bridge = new SerialBridge(sims);
  bridge.granted = [...granted];
  const marks = [];
  await context.exposeFunction("__serialBridge", (op, id, arg) => bridge.handle(op, id, arg));
  await context.exposeFunction("__mark", (what) => void marks.push({ what, at: Date.now() }));
  await context.addInitScript(installSerialStandIn, withSerial);
  await context.addInitScript((remembered) => {
    if (remembered && !sessionStorage.getItem("seeded")) {
      localStorage.setItem("qelva.port", JSON.stringify(remembered));
      sessionStorage.setItem("seeded", "1");
    }
    // A desktop host's channel, as if one were there: the page for browsers must never call it.
    window.hostCalls = [];
    window.qelvaHost = { invoke: async (name) => void window.hostCalls.push(name) };
    window.saved = [];
    window.showSaveFilePicker = async (options) => {
      await window.__mark("picked");
      return {
        name: options.suggestedName,
        createWritable: async () => {
          const bytes = [];
          return {
            write: async (data) => void bytes.push(...new Uint8Array(data)),
            close: async () => void window.saved.push({ name: options.suggestedName, bytes }),
          };
        },
      };
    };
  }, remembered);
  if (clock) await context.clock.install();
  const page = await context.newPage();
  const problems = [];
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(e.message));
  await page.goto(server.url);
  await page.getByRole("heading", { level: 1 }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  const close = async () => {
    bridge.closeAll();
    await context.close();
  };
  return { context, page, bridge, problems, marks, close };
}

const languages = (page) => page.getByRole("group", { name: "Sprache / Language" });

/** Screenshots of the screen as it is, in the language shown and in the other one; the language is switched back. */
async function shootBoth(page, name) {
  const lang = await page.evaluate(() => document.documentElement.lang);
  const other = lang === "de" ? "en" : "de";
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(shots, `web-${name}-${lang}.png`), fullPage: true });
  await languages(page).getByRole("button", { name: other.toUpperCase() }).click();
  await page.waitForFunction((l) => document.documentElement.lang === l, other);
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(shots, `web-${name}-${other}.png`), fullPage: true });
  await languages(page).getByRole("button", { name: lang.toUpperCase() }).click();
  await page.waitForFunction((l) => document.documentElement.lang === l, lang);
}

const input = (page, block, id) => page.locator(`#in-${block}-${id}`);

const TEXTS = {
  en: { connect: "Connect", port: "Port", write: "Save backup and write", written: "Written and verified.", review: "Review changes", diag: "Diagnostics", disconnect: "Disconnect", start: "Connect a device" },
  de: { connect: "Verbinden", port: "Anschluss", write: "Sicherung speichern und schreiben", written: "Geschrieben und geprüft.", review: "Änderungen prüfen", diag: "Diagnose", disconnect: "Trennen", start: "Gerät verbinden" },
};

const DEVICES = [
  { id: "ve3114", lang: "en", block: "config", field: "tagText", value: "TT-471", how: "the port chooser" },
  // A number typed with the German decimal comma: Chromium's number input read "150,5" as 1505.
  { id: "ve3114", lang: "de", block: "config", field: "aOutHi", value: "150,5", reviewed: /150,5 °C/, how: "the port chooser, in German with a decimal comma", shot: "ve3114-de" },
  { id: "ra9202", lang: "de", block: "config", field: "tagCh1", value: "TT-815", how: "the port chooser" },
  // Two adapters granted on an earlier visit; the one used then (second place) is taken without asking.
  { id: "rozOviz", lang: "en", block: "info", field: "deviceTag", value: "TT-100", how: "a port granted earlier", granted: ["ra9202", "rozOviz"], remembered: { name: "serial:1", serial: null } },
];

for (const d of DEVICES) {
  test(`${d.id} through ${d.how}: connect, read, edit, write with a backup, live values`, async () => {
    const t = TEXTS[d.lang];
    await needSims();
    const { page, bridge, problems, marks, close } = await openPage({
      locale: d.lang === "de" ? "de-DE" : "en-US",
      granted: d.granted ?? [],
      remembered: d.remembered ?? null,
    });
    try {
      if (d.id === "ve3114" && !d.shot) await shootBoth(page, "start");
      if (d.granted) {
        // With an adapter granted, the chooser is still there for another one; cancelled here.
        bridge.chooser = () => null;
        await page.getByRole("button", { name: t.port, exact: true }).click();
        await waitFor(() => bridge.chooserCalls.length === 1, "the chooser");
        await shootBoth(page, "start-granted");
      }
      bridge.chooser = () => d.id;
      await page.getByRole("button", { name: t.connect, exact: true }).click();
      await page.locator(".device-page").waitFor(LONG);
      assert.deepEqual(bridge.chooserCalls, [{ filters: ADAPTER_FILTER }], "one chooser: the cancelled one, or the one that chose");
      const shot = d.shot ?? d.id;
      await shootBoth(page, `${shot}-page`);

      await input(page, d.block, d.field).fill(d.value);
      await page.getByRole("button", { name: t.review }).click();
      const dialog = page.getByRole("dialog", { name: t.review });
      await dialog.locator(".review-table").waitFor(LONG);
      if (d.reviewed) assert.match(await dialog.locator(".review-table tbody").innerText(), d.reviewed);
      await page.screenshot({ path: join(shots, `web-${shot}-review-${d.lang}.png`) });
      await dialog.getByRole("button", { name: t.write }).click();
      await page.locator(".notice-ok").getByText(t.written).waitFor(LONG);
      assert.equal(await input(page, d.block, d.field).inputValue(), d.value, "the value read again is the one written");

      const saved = await page.evaluate(() => window.saved);
      assert.equal(saved.length, 1);
      assert.match(saved[0].name, /^\d{8}_\d{6}_.+\.bin$/);
      const picked = marks.find((m) => m.what === "picked");
      const region = regionReadBeforeWrite(exchangesOf(bridge.log), picked.at);
      assert.ok(region.length > 0, "the commit read the region before writing");
      assert.deepEqual(saved[0].bytes, region, "the backup holds exactly the bytes the device had before");
      await shootBoth(page, `${shot}-written`);

      await page.getByRole("tab", { name: t.diag }).click();
      await page.locator(".chip-live").waitFor(LONG);
      assert.ok((await page.locator(".live-item").count()) > 0, "measured values are shown");
      await page.waitForTimeout(2500);
      await shootBoth(page, `${shot}-live`);
      await page.getByRole("button", { name: t.disconnect }).click();
      await page.getByRole("heading", { name: t.start }).waitFor();
      assert.deepEqual(await page.evaluate(() => window.hostCalls), [], "no host command");
      assert.equal(await page.locator(".update-banner").count(), 0, "no update banner of the desktop program");
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
}

/** What a simulated device holds, as the command line reads it: the document with its raw values. */
async function readDevice(path, device) {
  const { stdout } = await promisify(execFile)(qelva, ["read", "--port", path, "--device", device, "--json"], { timeout: 120_000 });
  return JSON.parse(stdout);
}

// A number typed in the page's language reaches the device as its raw value (tenths of a degree); in English a
// decimal comma is no number there: marked, kept as typed, nothing to review, never cut to 150 or read as 1505.
const ENTRIES = [
  { lang: "de", typed: ["150,5"], reviewed: "150,5 °C" },
  { lang: "en", refused: "150,5", typed: ["150.5"], reviewed: "150.5 °C" },
];

for (const e of ENTRIES) {
  test(`ve3114 (${e.lang}): 150${e.lang === "de" ? "," : "."}5 typed into a temperature ends as 1505 on the device`, async () => {
    const t = TEXTS[e.lang];
    await needSims();
    // A device of its own, so the value written is this test's.
    const id = `ve3114-${e.lang}`;
    sims[id] ??= await startSim(qelva, join(root, "docs", "captures", CAPTURES.ve3114), { ...process.env, XDG_RUNTIME_DIR: runtime });
    const { page, bridge, problems, close } = await openPage({ locale: e.lang === "de" ? "de-DE" : "en-US" });
    try {
      bridge.chooser = () => id;
      await page.getByRole("button", { name: t.connect, exact: true }).click();
      await page.locator(".device-page").waitFor(LONG);
      const aOutHi = input(page, "config", "aOutHi");
      const field = page.locator(".field").filter({ has: aOutHi });
      const review = page.getByRole("button", { name: t.review });
      if (e.refused) {
        await aOutHi.fill(e.refused);
        assert.equal(await aOutHi.getAttribute("aria-invalid"), "true");
        assert.equal(await aOutHi.inputValue(), e.refused, "kept as typed");
        assert.match(await field.locator(".field-message").innerText(), /is not a number/);
        await page.screenshot({ path: join(shots, `web-ve3114-number-refused-${e.lang}.png`), fullPage: true });
        assert.ok((await review.count()) === 0 || (await review.isDisabled()), "nothing to review while an entry is no number");
      }
      for (const typed of e.typed) {
        await aOutHi.fill(typed);
        assert.equal(await aOutHi.getAttribute("aria-invalid"), "false");
      }
      await review.click();
      const dialog = page.getByRole("dialog", { name: t.review });
      await dialog.locator(".review-table").waitFor(LONG);
      const row = dialog.locator("tbody tr").filter({ has: page.getByText(e.lang === "de" ? "Temperatur bei Ausgang 100 %" : "Temperature at output 100 %") });
      assert.equal((await row.locator(".review-new").innerText()).trim(), e.reviewed);
      await dialog.getByRole("button", { name: t.write }).click();
      await page.locator(".notice-ok").getByText(t.written).waitFor(LONG);
      assert.equal(await aOutHi.inputValue(), e.reviewed.replace(" °C", ""), "read again from the device");
      await page.getByRole("button", { name: t.disconnect }).click();
      await page.getByRole("heading", { name: t.start }).waitFor();
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
    assert.equal((await readDevice(sims[id].path, "ve3114")).blocks.config.fields.aOutHi, 1505);
  });
}

/** The bridge's byte log as exchanges: each request with the bytes that came back before the next one. */
function exchangesOf(log) {
  const exchanges = [];
  for (const entry of log) {
    if (entry.tx) exchanges.push({ at: entry.at, request: entry.tx, answer: [] });
    else exchanges.at(-1)?.answer.push(...entry.rx);
  }
  return exchanges;
}

const RESTORE = {
  en: { close: "Close", failed: "Writing failed", restore: "Restore from backup…", restoreTitle: "Restore from backup", damaged: /is damaged \(wrong checksum\)/ },
  de: { close: "Schließen", failed: "Schreiben fehlgeschlagen", restore: "Aus Sicherung wiederherstellen…", restoreTitle: "Aus Sicherung wiederherstellen", damaged: /ist beschädigt \(Prüfsumme falsch\)/ },
};

// The English run restores from the notice that refuses the next write, the German one from the device header.
for (const lang of ["en", "de"]) {
  test(`ve3114 (${lang}): a write cut after its first telegram, then the backup restored from the page`, async () => {
    const t = { ...TEXTS[lang], ...RESTORE[lang] };
    await needSims();
    const { page, bridge, problems, close } = await openPage({ locale: lang === "de" ? "de-DE" : "en-US" });
    try {
      bridge.chooser = () => "ve3114";
      await page.getByRole("button", { name: t.connect, exact: true }).click();
      await page.locator(".device-page").waitFor(LONG);
      const tag = await input(page, "config", "tagText").inputValue();
      const unit = await input(page, "config", "tempUnit").inputValue();
      // The temperature unit lies in the first page of the block, the tag and the checksum in the second.
      await input(page, "config", "tempUnit").selectOption(unit === "fahr" ? "cels" : "fahr");
      await input(page, "config", "tagText").fill("TT-9");
      await page.getByRole("button", { name: t.review }).click();
      const review = page.getByRole("dialog", { name: t.review });
      await review.locator(".review-table").waitFor(LONG);
      bridge.cutAfterNextWrite("ve3114");
      await review.getByRole("button", { name: t.write }).click();
      await review.getByRole("alert").getByText(t.failed).waitFor(LONG);
      const [backup] = await page.evaluate(() => window.saved);
      bridge.mend("ve3114");
      await review.getByRole("button", { name: t.close }).click();
      await page.waitForFunction((u) => document.querySelector("#in-config-tempUnit")?.value !== u, unit, LONG);

      let chooser;
      if (lang === "en") {
        await page.getByRole("button", { name: t.review }).click();
        const refused = page.getByRole("dialog", { name: t.review });
        await refused.getByText(t.damaged).waitFor(LONG);
        await page.screenshot({ path: join(shots, `web-restore-damaged-${lang}.png`) });
        [chooser] = await Promise.all([page.waitForEvent("filechooser"), refused.getByRole("button", { name: t.restore }).click()]);
      } else {
        await shootBoth(page, "restore-header");
        [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.getByRole("button", { name: t.restore }).click()]);
      }
      await chooser.setFiles({ name: backup.name, mimeType: "application/octet-stream", buffer: Buffer.from(backup.bytes) });
      const restore = page.getByRole("dialog", { name: t.restoreTitle });
      await restore.locator(".review-table").waitFor(LONG);
      await page.screenshot({ path: join(shots, `web-restore-review-${lang}.png`) });
      await restore.getByRole("button", { name: t.write }).click();
      await page.locator(".notice-ok").getByText(t.written).waitFor(LONG);
      assert.equal(await input(page, "config", "tempUnit").inputValue(), unit);
      assert.equal(await input(page, "config", "tagText").inputValue(), tag);
      const saved = await page.evaluate(() => window.saved);
      assert.equal(saved.length, 2, "the damaged content was saved first, beside the backup");
      await shootBoth(page, "restore-written");
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
}

test("a cancelled chooser changes nothing; a failing one shows the port problem", async () => {
  const { page, bridge, problems, close } = await openPage();
  try {
    const main = page.locator("main");
    const before = await main.innerHTML();
    assert.equal(await page.getByRole("button", { name: "Port", exact: true }).count(), 0, "no second chooser button without a granted port");
    await page.getByRole("button", { name: "Connect", exact: true }).click();
    await waitFor(() => bridge.chooserCalls.length === 1, "the chooser");
    await page.waitForTimeout(300);
    assert.equal(await main.innerHTML(), before, "the start screen is unchanged");

    bridge.chooser = () => ({ name: "SecurityError", message: "Access to the feature \"serial\" is disallowed by permissions policy." });
    await page.getByRole("button", { name: "Connect", exact: true }).click();
    const alert = page.getByRole("alert");
    await alert.getByText("The UPL410 port cannot be used.", { exact: false }).waitFor();
    await alert.getByText("Technical details").click();
    await alert.getByText('SecurityError: Access to the feature "serial"', { exact: false }).waitFor();
    await shootBoth(page, "port-problem");
    assert.deepEqual(bridge.chooserCalls, [{ filters: ADAPTER_FILTER }, { filters: ADAPTER_FILTER }]);
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("a pulled adapter: mid-read, while live values show, and during a review", async () => {
  await needSims();
  const { page, bridge, problems, close } = await openPage({ locale: "de-DE" });
  const unplugged = "Die Verbindung zum UPL410 ist getrennt (Kabel abgezogen?). Bitte neu verbinden.";
  try {
    bridge.chooser = () => "ve3114";
    await page.getByRole("button", { name: "Verbinden", exact: true }).click();
    await page.getByRole("status").getByText("Gerät wird erkannt …").waitFor();
    // Mid-read: the device has answered a few requests of the read.
    await waitFor(() => bridge.log.filter((e) => e.rx).length >= 4, "answers from the device");
    const pulled = Date.now();
    await bridge.unplug(page, "ve3114");
    await page.getByRole("alert").getByText(unplugged).waitFor({ timeout: 15_000 });
    const ms = Date.now() - pulled;
    assert.equal(await page.getByRole("status").count(), 0, "the busy text is gone");
    assert.equal(await page.getByRole("alert").getByText("Technische Details").count(), 0);
    await page.getByRole("heading", { name: "Gerät verbinden" }).waitFor();
    await shootBoth(page, "unplugged");

    // The pulled port is no longer listed, so the chooser opens for another adapter.
    bridge.chooser = () => "ra9202";
    await page.getByRole("button", { name: "Verbinden", exact: true }).click();
    await page.locator(".device-page").waitFor(LONG);
    assert.equal(await page.getByRole("alert").count(), 0, "connecting clears the problem");
    await page.getByRole("tab", { name: "Diagnose" }).click();
    await page.locator(".chip-live").waitFor(LONG);
    await bridge.unplug(page, "ra9202");
    await page.getByRole("alert").getByText(unplugged).waitFor({ timeout: 15_000 });
    await page.getByRole("heading", { name: "Gerät verbinden" }).waitFor();
    assert.equal(await page.locator(".device-page").count(), 0);

    // During a review the dialog stays, so the outcome of a write is seen before the page goes.
    bridge.chooser = () => "rozOviz";
    await page.getByRole("button", { name: "Verbinden", exact: true }).click();
    await page.locator(".device-page").waitFor(LONG);
    await input(page, "info", "deviceTag").fill("TT-200");
    await page.getByRole("button", { name: "Änderungen prüfen" }).click();
    const dialog = page.getByRole("dialog", { name: "Änderungen prüfen" });
    await dialog.locator(".review-table").waitFor(LONG);
    await bridge.unplug(page, "rozOviz");
    await page.waitForTimeout(300);
    assert.equal(await dialog.count(), 1, "the dialog is not taken away");
    const written = bridge.log.filter((e) => e.tx).length;
    await dialog.getByRole("button", { name: "Sicherung speichern und schreiben" }).click();
    // The commit cannot open the line: it fails before its first telegram.
    const failure = dialog.getByRole("alert");
    await failure.getByText("Schreiben fehlgeschlagen").waitFor({ timeout: 30_000 });
    await failure.getByText("Der Anschluss des UPL410 lässt sich nicht verwenden.", { exact: false }).waitFor();
    assert.equal(bridge.log.filter((e) => e.tx).length, written, "nothing was sent after the adapter was pulled");
    await page.screenshot({ path: join(shots, "web-unplugged-review-de.png") });
    await dialog.getByRole("button", { name: "Schließen" }).click();
    await page.getByRole("alert").getByText(unplugged).waitFor({ timeout: 15_000 });
    await page.getByRole("heading", { name: "Gerät verbinden" }).waitFor();
    assert.ok(ms < 15_000, `the pulled adapter was reported after ${ms} ms`);
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("without Web Serial: the hint, the download link, and configurations without a device", async () => {
  const { page, problems, close } = await openPage({ withSerial: false });
  try {
    await page.getByText("This browser cannot access serial ports.", { exact: false }).waitFor();
    const link = page.getByRole("link", { name: "Download the desktop program" });
    assert.match(await link.getAttribute("href"), /^https:\/\/[^ ]+$/);
    assert.equal(await link.getAttribute("target"), "_blank");
    assert.equal(await page.getByRole("button", { name: "Connect", exact: true }).count(), 0);
    await shootBoth(page, "no-serial");
    await page.getByRole("listbox", { name: "Device type" }).selectOption({ index: 0 });
    await page.getByRole("button", { name: "New configuration" }).click();
    await page.locator(".device-page").waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test("after one visit the page works offline; a newer build is offered and loaded on request", async () => {
  const { context, page, problems, close } = await openPage({ clock: true });
  try {
    const footer = page.locator("footer");
    const firstBuild = (await footer.textContent()).split(" · ").at(-1);
    const kept = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      const names = await caches.keys();
      const cache = await caches.open(names.find((n) => n.startsWith("qelva-page-")));
      return { scope: registration.scope, files: (await cache.keys()).map((r) => new URL(r.url).pathname) };
    });
    assert.equal(kept.scope, server.url);
    assert.ok(kept.files.includes("/index.html") && kept.files.some((f) => f.endsWith(".wasm")), kept.files.join(", "));
    assert.equal(kept.files.length, 72, "the whole build but its _headers and the worker itself");
    // The desktop build's policy, unchanged; the worker only adds that it is never taken from an HTTP cache.
    const policy = (await readFile(join(ui, "public", "_headers"), "utf8")).match(/Content-Security-Policy: (.*)/)[1];
    const [pageHeaders, workerHeaders] = await Promise.all([server.url, `${server.url}sw.js`].map(async (u) => (await page.request.get(u)).headers()));
    assert.equal(pageHeaders["content-security-policy"], policy);
    assert.equal(pageHeaders["x-frame-options"], "DENY");
    assert.equal(workerHeaders["content-security-policy"], policy);
    assert.equal(workerHeaders["cache-control"], "no-cache");
    const cdp = await context.newCDPSession(page);
    // The one objection allowed is the test's own profile: it keeps nothing, so nothing is installed into it.
    const objections = (await cdp.send("Page.getInstallabilityErrors")).installabilityErrors.map((e) => e.errorId);
    assert.deepEqual(objections.filter((id) => id !== "in-incognito"), [], "installable");

    // Offline: no network in the browser and no server behind it.
    await context.setOffline(true);
    server.setDown(true);
    await page.reload();
    await page.getByRole("heading", { name: "Connect a device" }).waitFor();
    await page.getByRole("listbox", { name: "Device type" }).selectOption({ index: 0 });
    await page.getByRole("button", { name: "New configuration" }).click();
    await page.locator(".device-page").waitFor();
    assert.notEqual((await page.locator(".device-title").textContent()).trim(), "", "the engine described the device");
    await page.getByRole("button", { name: "Close" }).click();
    await context.setOffline(false);
    server.setDown(false);

    // A deployment of a newer build; the page's hourly check finds it.
    await server.setRoot(nextBuild);
    await page.evaluate(() => (window.sameDocument = true));
    await page.clock.fastForward("01:00:00");
    const notice = page.locator(".update-banner");
    await notice.getByText("A new version of this page has been loaded.").waitFor({ timeout: 60_000 });
    assert.equal(await page.evaluate(() => window.sameDocument), true, "nothing reloaded by itself");
    assert.equal((await footer.textContent()).split(" · ").at(-1), firstBuild);
    await shootBoth(page, "update-ready");
    await notice.getByRole("button", { name: "Reload" }).click();
    await footer.getByText(NEXT_BUILD_ID, { exact: false }).waitFor({ timeout: 30_000 });
    assert.equal(await page.locator(".update-banner").count(), 0);
    assert.deepEqual(problems, []);
  } finally {
    await server.setRoot(distWeb);
    server.setDown(false);
    await close();
  }
});

test("behind a host that redirects /index.html to /, the page opens again, also offline", async () => {
  const host = await serveBuild(distWeb, { cleanUrls: true });
  const context = await browser.newContext({ locale: "en-US" });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(e.message));
  const heading = page.getByRole("heading", { name: "Connect a device" });
  try {
    await page.goto(host.url);
    await heading.waitFor();
    const kept = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      const names = await caches.keys();
      const page = await (await caches.open(names.find((n) => n.startsWith("qelva-page-")))).match("index.html");
      return { redirected: page?.redirected, status: page?.status };
    });
    assert.ok(host.requests.includes("/index.html"), "the worker asked for the page by its file name");
    assert.deepEqual(kept, { redirected: false, status: 200 });
    // The second visit is answered by the worker from its copy.
    await page.reload();
    await heading.waitFor();
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    await context.setOffline(true);
    host.setDown(true);
    await page.reload();
    await heading.waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
    await host.close();
  }
});

test("no other site can frame the page", async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await page.setContent(`<iframe src="${server.url}" title="framed"></iframe>`);
    const framed = page.frameLocator("iframe");
    await assert.rejects(framed.getByRole("heading", { level: 1 }).waitFor({ timeout: 5_000 }), /Timeout/);
  } finally {
    await context.close();
  }
});

async function waitFor(condition, what, ms = 60_000) {
  const deadline = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`no ${what} within ${ms} ms`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
