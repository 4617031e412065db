// The engine module as the WebAssembly build leaves it, for tests of code
// that runs on the engine's own rules (the device page, the review table).
// Without the module these tests fail and say how to build it.

import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { initEngine, resetEngineForTests } from "../instance";

export const builtModule = fileURLToPath(new URL("../../../../build/wasm/qelva-engine.wasm", import.meta.url));

/** Loads the built module; for a test's beforeAll. */
export async function loadBuiltEngine(): Promise<void> {
  if (!existsSync(builtModule)) {
    throw new Error(`no engine module at ${builtModule}: build it first (cmake --preset wasm && cmake --build --preset wasm)`);
  }
  resetEngineForTests();
  await initEngine(readFileSync(builtModule));
}
