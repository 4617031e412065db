// Builds the device page harness for the browser test into build/page-harness/.
import { defineConfig } from "vite";

const here = (path: string) => decodeURIComponent(new URL(path, import.meta.url).pathname);

export default defineConfig({
  root: here("."),
  base: "./",
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  // The build constants the page's modules read (the records name the program's version).
  define: {
    __APP_VERSION__: JSON.stringify("0.0.0-harness"),
    __BUILD_ID__: JSON.stringify("harness"),
    __QELVA_DEMOS__: "false",
    __QELVA_WEB__: "false",
    __QELVA_DOWNLOAD_PAGE__: JSON.stringify(""),
  },
  logLevel: "warn",
  build: {
    outDir: here("../../../build/page-harness"),
    emptyOutDir: true,
  },
});
