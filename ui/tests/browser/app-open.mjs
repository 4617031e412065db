// Opening the whole application in headless Chromium for the end-to-end
// suites: a fresh profile, the desktop host's command channel served by a
// double (none when null), and a save dialog that keeps what is written into
// the chosen file (or fails, when the page sets window.failSave).
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const ui = fileURLToPath(new URL("../../", import.meta.url));
export const captures = join(ui, "..", "docs", "captures");
export const shots = join(ui, "..", "build", "screenshots");

const FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

const profiles = [];

export async function makeShotsFolder() {
  await mkdir(shots, { recursive: true });
}

/** Removes the profiles of every app opened so far. */
export async function removeProfiles() {
  for (const p of profiles.splice(0)) await rm(p, { recursive: true, force: true });
}

/** The input of a parameter on the device page. */
export const input = (page, block, id) => page.locator(`#in-${block}-${id}`);

export async function openApp(server, host, locale = "en-US") {
  const profile = await mkdtemp(join(tmpdir(), "qelva-chromium-"));
  profiles.push(profile);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: FLAGS,
    locale,
    viewport: { width: 1200, height: 900 },
  });
  const marks = [];
  await context.exposeFunction("__mark", (what) => void marks.push({ what, at: Date.now() }));
  if (host) await context.exposeFunction("__host", (name, args) => host.invoke(name, args));
  await context.addInitScript((withHost) => {
    if (withHost) window.qelvaHost = { invoke: (name, args) => window.__host(name, args) };
    window.saved = [];
    // As the desktop host's stand-in for the save dialog: the suggested name is taken.
    window.showSaveFilePicker = async (options) => {
      await window.__mark("picked");
      window.pickerOptions = options;
      if (window.failSave) throw new DOMException(window.failSave, "NotAllowedError");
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
  }, host !== null);
  const page = context.pages()[0] ?? (await context.newPage());
  const problems = [];
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  page.on("pageerror", (e) => problems.push(e.message));
  await page.goto(server.url);
  await page.getByRole("heading", { level: 1 }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  return { context, page, problems, marks };
}
