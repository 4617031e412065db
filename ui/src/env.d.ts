/// <reference types="vite/client" />

/** The program's version, from package.json, put in by the build. */
declare const __APP_VERSION__: string;
/** The short commit hash the page was built from, or "dev" outside a checkout. */
declare const __BUILD_ID__: string;
/** True in a test build made with `--mode demos`: the demo list holds the capture texts. */
declare const __QELVA_DEMOS__: boolean;
