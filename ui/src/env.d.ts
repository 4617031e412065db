/// <reference types="vite/client" />

/** The program's version, from package.json, put in by the build. */
declare const __APP_VERSION__: string;
/** The short commit hash the page was built from, or "dev" outside a checkout. */
declare const __BUILD_ID__: string;
