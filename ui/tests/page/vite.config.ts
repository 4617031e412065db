// Builds the device page harness for the browser test into build/page-harness/.
import { defineConfig } from "vite";
import { programDefines } from "../../program-defines";

const here = (path: string) => decodeURIComponent(new URL(path, import.meta.url).pathname);

export default defineConfig({
  root: here("."),
  base: "./",
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  define: programDefines(),
  logLevel: "warn",
  build: {
    outDir: here("../../../build/page-harness"),
    emptyOutDir: true,
  },
});
