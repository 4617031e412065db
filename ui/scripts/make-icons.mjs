// Renders public/icon.svg into the two PNG icons of the web manifest with the
// system's Chromium, so the PNGs always show exactly the SVG's picture.
// Run from ui/: node scripts/make-icons.mjs (npm run icons).
import { readFile } from "node:fs/promises";
import { chromium } from "playwright-core";

const publicDir = new URL("../public/", import.meta.url);
const svg = await readFile(new URL("icon.svg", publicDir), "utf8");

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
});
try {
  for (const size of [192, 512]) {
    const context = await browser.newContext({ viewport: { width: size, height: size }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    const sized = svg.replace('width="512" height="512"', `width="${size}" height="${size}"`);
    await page.setContent(`<!doctype html><html><body style="margin:0">${sized}</body></html>`);
    await page.screenshot({ path: new URL(`icon-${size}.png`, publicDir).pathname, omitBackground: false });
    await context.close();
  }
} finally {
  await browser.close();
}
