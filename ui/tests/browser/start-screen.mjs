// The shipped page in headless Chromium: the files of the build, the start
// screen in German and in English, the language switch, a refused file and a
// new configuration without a device. Screenshots go to build/screenshots/.
// Run from ui/ after `npm run build`.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { policyFromHeaders, serve } from "./static-server.mjs";

const ui = fileURLToPath(new URL("../../", import.meta.url));
const dist = join(ui, "dist");
const shots = join(ui, "..", "build", "screenshots");
const engineBuilt = existsSync(join(ui, "..", "build", "wasm", "qelva-engine.wasm"));

const FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

// What the host's `ports` command could list: two adapters and a plain port.
const PORTS = [
  { name: "COM10", usb: "0403:6001", serialNumber: "FT10XYZ", product: "UPL410", upl410: true },
  { name: "COM1", usb: null, serialNumber: null, product: null, upl410: false },
  { name: "COM3", usb: "0403:6001", serialNumber: "FT3ABC", product: "UPL410", upl410: true },
];

async function listFiles(dir) {
  const out = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...(await listFiles(full)));
    else out.push(relative(dist, full));
  }
  return out.sort();
}

let server;
const profiles = [];

before(async () => {
  await mkdir(shots, { recursive: true });
  const policy = policyFromHeaders(await readFile(join(dist, "_headers"), "utf8"));
  assert.ok(policy, "_headers carries a content security policy");
  server = await serve(dist, policy);
});

after(async () => {
  await server?.close();
  for (const p of profiles) await rm(p, { recursive: true, force: true });
});

/**
 * A fresh Chromium profile with the given web view language and a host whose
 * `ports` lists `ports` (or fails with `portsError`) and whose adapter line
 * stays silent; `remembered` is put into qelva.port before the page starts.
 */
async function openPage(locale, { ports = PORTS, portsError = null, remembered = null } = {}) {
  const profile = await mkdtemp(join(tmpdir(), "qelva-chromium-"));
  profiles.push(profile);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: FLAGS,
    locale,
    viewport: { width: 1200, height: 860 },
  });
  await context.addInitScript(
    ({ ports, portsError, remembered }) => {
      if (remembered && !sessionStorage.getItem("seeded")) {
        localStorage.setItem("qelva.port", JSON.stringify(remembered));
        sessionStorage.setItem("seeded", "1");
      }
      window.qelvaHost = {
        invoke: async (command, args) => {
          switch (command) {
            case "ports":
              if (portsError) throw portsError;
              return ports;
            case "link_receive":
              await new Promise((r) => setTimeout(r, Math.min(args.waitMs, 50)));
              return [];
            case "link_open":
            case "link_send":
            case "link_discard":
            case "link_close":
              return null;
            default:
              throw `unexpected command ${command}`;
          }
        },
      };
    },
    { ports, portsError, remembered },
  );
  const page = context.pages()[0] ?? (await context.newPage());
  const problems = [];
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(e.message));
  page.on("requestfailed", (r) => problems.push(`${r.url()}: ${r.failure()?.errorText}`));
  await page.goto(server.url);
  await page.getByRole("heading", { level: 1 }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  return { context, page, problems };
}

test("the build holds exactly the shipped files", async () => {
  const files = await listFiles(dist);
  const kinds = {
    page: files.filter((f) => f === "index.html"),
    script: files.filter((f) => /^assets\/app-[\w-]+\.js$/.test(f)),
    styles: files.filter((f) => /^assets\/app-[\w-]+\.css$/.test(f)),
    engine: files.filter((f) => /^assets\/[\w-]+\.wasm$/.test(f)),
    notoSans: files.filter((f) => /^assets\/noto-sans-(latin|latin-ext|cyrillic|cyrillic-ext|greek|greek-ext|vietnamese|devanagari)-(400|500|600)-normal-[\w-]+\.woff2?$/.test(f)),
    notoSansMono: files.filter((f) => /^assets\/noto-sans-mono-(latin|latin-ext|cyrillic|cyrillic-ext|greek|greek-ext|vietnamese)-400-normal-[\w-]+\.woff2?$/.test(f)),
    materialIcons: files.filter((f) => /^assets\/material-icons-latin-400-normal-[\w-]+\.woff2?$/.test(f)),
    icons: files.filter((f) => ["icon.svg", "icon-192.png", "icon-512.png"].includes(f)),
    manifest: files.filter((f) => f === "manifest.webmanifest"),
    headers: files.filter((f) => f === "_headers"),
  };
  const counts = Object.fromEntries(Object.entries(kinds).map(([k, v]) => [k, v.length]));
  // Without a built engine module the page is built with the stand-in, which has none.
  if (!engineBuilt) delete counts.engine;
  assert.deepEqual(counts, {
    page: 1, script: 1, styles: 1, ...(engineBuilt ? { engine: 1 } : {}),
    notoSans: 48, notoSansMono: 14, materialIcons: 2, icons: 3, manifest: 1, headers: 1,
  });
  const known = new Set(Object.values(kinds).flat());
  assert.deepEqual(files.filter((f) => !known.has(f)), [], "no file beyond the shipped kinds");
  assert.equal(files.length, engineBuilt ? 73 : 72);

  const html = await readFile(join(dist, "index.html"), "utf8");
  assert.match(html, /<html lang="de">/);
  assert.match(html, /<meta name="theme-color" content="#EF7800"/);
  assert.match(html, /<meta name="color-scheme" content="light"/);
  assert.ok(html.includes(`src="/${kinds.script[0]}"`) && html.includes(`href="/${kinds.styles[0]}"`));
  assert.match(html, /<div id="app"><\/div>/);
  const manifest = JSON.parse(await readFile(join(dist, "manifest.webmanifest"), "utf8"));
  assert.deepEqual(manifest.icons.map((i) => `${i.src} ${i.sizes} ${i.purpose}`), [
    "icon.svg any any", "icon-192.png 192x192 any", "icon-512.png 512x512 any", "icon-512.png 512x512 maskable",
  ]);
  const css = await readFile(join(dist, kinds.styles[0]), "utf8");
  const faces = css.match(/@font-face\{[^}]*\}/g) ?? [];
  assert.equal(faces.length, 32, "one face per font subset and weight");
  for (const face of faces) {
    assert.match(face, /font-display:swap/);
    assert.match(face, /format\("woff2"\).*format\("woff"\)/);
    if (!face.includes("Material Icons")) assert.match(face, /unicode-range:/);
  }
});

test("German start screen for a de-AT web view, switched to English", async () => {
  const { context, page, problems } = await openPage("de-AT");
  try {
    await page.getByRole("heading", { name: "Gerät verbinden" }).waitFor();
    const ports = page.getByRole("combobox", { name: "Anschluss" });
    await page.getByRole("option", { name: "COM3 · UPL410 · FT3ABC" }).waitFor({ state: "attached" });
    assert.deepEqual(await ports.locator("option").allTextContents(), ["COM3 · UPL410 · FT3ABC", "COM10 · UPL410 · FT10XYZ"]);
    assert.equal(await ports.inputValue(), "COM3");
    const types = page.getByRole("listbox", { name: "Gerätetyp" });
    assert.equal(await types.locator("option").count(), 8);
    assert.equal(await types.locator("option").first().textContent(), "VIDERU-DA-RA");
    assert.equal(await page.getByRole("button", { name: "Neue Konfiguration" }).isDisabled(), true);
    const group = page.getByRole("group", { name: "Sprache / Language" });
    assert.equal(await group.getByRole("button", { name: "DE" }).getAttribute("aria-pressed"), "true");
    assert.match(await page.locator("footer").textContent(), /^QELVA Konfiguration · Version 0\.1\.2 · (\w{7,}|dev)$/);
    assert.equal(await page.evaluate(() => document.fonts.check('20px "Material Icons"', "usb")), true);
    assert.equal(await page.getByText("Ohne Gerät ausprobieren").count(), 0, "no demo section with an empty demo list");
    await page.screenshot({ path: join(shots, "start-de.png"), fullPage: true });

    await group.getByRole("button", { name: "EN" }).click();
    await page.getByRole("heading", { name: "Connect a device" }).waitFor();
    await page.getByRole("heading", { name: "Without a device" }).waitFor();
    assert.equal(await group.getByRole("button", { name: "EN" }).getAttribute("aria-pressed"), "true");
    assert.equal(await page.evaluate(() => localStorage.getItem("qelva.lang")), "en");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
    await page.reload();
    await page.getByRole("heading", { name: "Connect a device" }).waitFor();
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(shots, "start-en.png"), fullPage: true });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("English for a French web view; a refused file and a new configuration", async () => {
  const { context, page, problems } = await openPage("fr-FR");
  try {
    await page.getByRole("heading", { name: "Connect a device" }).waitFor();
    await page.locator('input[type="file"]').setInputFiles({ name: "pumpe.json", mimeType: "application/json", buffer: Buffer.from("{nope") });
    const alert = page.getByRole("alert");
    await alert.getByText("That did not work").waitFor();
    await alert.getByText("The file is not a configuration of a supported device.", { exact: false }).waitFor();
    await alert.getByText("Technical details").click();
    await alert.getByText("pumpe.json: not JSON").waitFor();
    await page.screenshot({ path: join(shots, "problem-en.png"), fullPage: true });

    await page.getByRole("listbox", { name: "Device type" }).selectOption({ label: "ZADUDI-2DOZ-2OZU-ZAZ" });
    await page.getByRole("button", { name: "New configuration" }).click();
    await page.getByRole("heading", { name: "ZADUDI-2DOZ-2OZU-ZAZ" }).waitFor();
    assert.equal(await page.getByRole("alert").count(), 0, "loading clears the problem");
    await page.getByText("Without a device").first().waitFor();
    await page.screenshot({ path: join(shots, "offline-en.png"), fullPage: true });
    await page.getByRole("button", { name: "Close" }).click();
    await page.getByRole("heading", { name: "Connect a device" }).waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("the remembered adapter under a new port name; connecting to a silent adapter", async () => {
  const { context, page, problems } = await openPage("de-DE", { remembered: { name: "COM9", serial: "FT10XYZ" } });
  try {
    const ports = page.getByRole("combobox", { name: "Anschluss" });
    await page.getByRole("option", { name: "COM10 · UPL410 · FT10XYZ" }).waitFor({ state: "attached" });
    assert.equal(await ports.inputValue(), "COM10");
    await page.getByRole("button", { name: "Verbinden" }).click();
    await page.getByRole("status").getByText("Gerät wird erkannt …").waitFor();
    await page.screenshot({ path: join(shots, "busy-de.png") });
    const alert = page.getByRole("alert");
    await alert.getByText("Kein bekanntes Gerät gefunden.", { exact: false }).waitFor({ timeout: 60_000 });
    assert.equal(await page.getByRole("status").count(), 0, "the busy text is gone");
    await alert.getByText("Technische Details").waitFor();
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("qelva.port"))), { name: "COM10", serial: "FT10XYZ" });
    await page.getByRole("heading", { name: "Gerät verbinden" }).waitFor();
    await page.screenshot({ path: join(shots, "no-device-de.png"), fullPage: true });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("no adapter, and a port listing that fails", async () => {
  const empty = await openPage("en-US", { ports: [PORTS[1]] });
  try {
    await empty.page.getByText("No UPL410 found. Please plug in the UPL410 and refresh the list.").waitFor();
    assert.equal(await empty.page.getByRole("combobox", { name: "Port" }).isDisabled(), true);
    assert.equal(await empty.page.getByRole("button", { name: "Connect" }).isDisabled(), true);
    await empty.page.screenshot({ path: join(shots, "no-adapter-en.png"), fullPage: true });
    assert.deepEqual(empty.problems, []);
  } finally {
    await empty.context.close();
  }
  const failing = await openPage("en-US", { portsError: "enumeration failed: access denied" });
  try {
    await failing.page.getByRole("alert").getByText("enumeration failed: access denied").waitFor();
    assert.equal(await failing.page.getByText("No UPL410 found.", { exact: false }).count(), 0, "no claim about adapters without a list");
    await failing.page.getByRole("button", { name: "Refresh list" }).click();
    await failing.page.getByRole("alert").getByText("enumeration failed: access denied").waitFor();
    assert.deepEqual(failing.problems, []);
  } finally {
    await failing.context.close();
  }
});

test("the desktop build registers no service worker and never touches Web Serial", async () => {
  assert.equal(existsSync(join(dist, "sw.js")), false, "no worker in the build");
  const { context, page, problems } = await openPage("en-US");
  try {
    // A web view that offers Web Serial all the same: the desktop screens must not use it.
    await context.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, "serial", {
        configurable: true,
        get: () => {
          window.serialTouched = true;
          return { getPorts: async () => [], requestPort: async () => Promise.reject(new Error("no")) };
        },
      });
    });
    await page.reload({ waitUntil: "load" });
    await page.getByRole("option", { name: "COM3 · UPL410 · FT3ABC" }).waitFor({ state: "attached" });
    await page.getByRole("button", { name: "Connect" }).waitFor();
    await page.waitForTimeout(1000);
    assert.deepEqual(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length), 0);
    assert.equal(await page.evaluate(() => window.serialTouched ?? false), false);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
