import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vitest/config";

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));
const version = (JSON.parse(readFileSync(here("./package.json"), "utf8")) as { version: string }).version;

/** The short commit hash of the checkout, or "dev" where there is no git. */
function buildId(): string {
  try {
    return execFileSync("git", ["rev-parse", "--short", "HEAD"], { cwd: here("."), encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim() || "dev";
  } catch {
    return "dev";
  }
}

/**
 * While the engine binding and the link module are not part of the checkout,
 * the browser test asks (QELVA_ENGINE_STAND_IN=1) for stand-ins of what the
 * start screen needs. A normal build never falls back: a missing module
 * fails it.
 */
function standIns(): Plugin {
  const modules = ["engine", "link"];
  return {
    name: "qelva-stand-ins",
    enforce: "pre",
    resolveId(source, importer) {
      if (process.env.QELVA_ENGINE_STAND_IN !== "1" || !importer?.startsWith(here("./src/app/"))) return null;
      const module = modules.find((m) => source === `../${m}`);
      if (!module || existsSync(here(`./src/${module}/index.ts`))) return null;
      return here(`./tests/stand-ins/src/${module}/index.ts`);
    },
  };
}

export default defineConfig({
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  plugins: [standIns()],
  define: {
    __APP_VERSION__: JSON.stringify(version),
    __BUILD_ID__: JSON.stringify(buildId()),
  },
  // The engine module is built outside ui/ (build/wasm/qelva-engine.wasm).
  server: { fs: { allow: [here("..")] } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Every font, the icons and the engine module stay files of their own:
    // the content security policy allows fonts only from 'self'.
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: "assets/app-[hash].js",
        inlineDynamicImports: true,
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith(".css")) ? "assets/app-[hash][extname]" : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
  },
});
