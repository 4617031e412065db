import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import { programDefines } from "./program-defines";
import { downloadPage, webVariant } from "./web-variant";

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

const OUT_DIRS: Readonly<Record<string, string>> = { demos: "dist-demos", web: "dist-web" };

export default defineConfig(({ mode }) => ({
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  define: {
    ...programDefines(),
    // A test build with the capture texts as demos; never the shipped one.
    __QELVA_DEMOS__: JSON.stringify(mode === "demos"),
    // The page for browsers (Web Serial, offline copy); the desktop program's build leaves it all out.
    __QELVA_WEB__: JSON.stringify(mode === "web"),
    __QELVA_DOWNLOAD_PAGE__: JSON.stringify(mode === "web" ? downloadPage(here(".")) : ""),
  },
  plugins: mode === "web" ? [webVariant(here("."))] : [],
  // The engine module is built outside ui/ (build/wasm/qelva-engine.wasm).
  server: { fs: { allow: [here("..")] } },
  build: {
    outDir: OUT_DIRS[mode] ?? "dist",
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
}));
