/// <reference types="vite/client" />

/** The program's version, from package.json, put in by the build. */
declare const __APP_VERSION__: string;
/** The short commit hash the page was built from, or "dev" outside a checkout. */
declare const __BUILD_ID__: string;
/** True in a test build made with `--mode demos`: the demo list holds the capture texts. */
declare const __QELVA_DEMOS__: boolean;
/** True in the page built for browsers (`--mode web`): Web Serial, the offline copy, no host. */
declare const __QELVA_WEB__: boolean;
/** The desktop program's download page, linked from the page in a browser without Web Serial. */
declare const __QELVA_DOWNLOAD_PAGE__: string;
