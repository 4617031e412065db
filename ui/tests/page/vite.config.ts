// Builds the device page harness for the browser test into build/page-harness/.
import { defineConfig } from "vite";

const here = (path: string) => decodeURIComponent(new URL(path, import.meta.url).pathname);

export default defineConfig({
  root: here("."),
  base: "./",
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  logLevel: "warn",
  build: {
    outDir: here("../../../build/page-harness"),
    emptyOutDir: true,
  },
});
