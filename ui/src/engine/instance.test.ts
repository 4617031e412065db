import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { ABI_FUNCTIONS } from "./abi";
import { deviceDescription } from "./engine";
import { initEngine, resetEngineForTests } from "./instance";
import { buildModule, call, i32, type WasmFunction, type WasmImport } from "./testing/wasm-builder";

const WASI = "wasi_snapshot_preview1";
const ENOSYS = 52;

/**
 * A module with the whole interface as stubs. Its _initialize asks for
 * random_get (which the page does not offer: it must answer ENOSYS) and then
 * writes "engine up" to stderr through fd_write.
 */
function engineModule(options: { without?: string; extraImport?: WasmImport } = {}): Uint8Array<ArrayBuffer> {
  const imports: WasmImport[] = [
    { module: WASI, name: "fd_write", params: 4, result: true },
    { module: WASI, name: "random_get", params: 2, result: true },
  ];
  if (options.extraImport) imports.push(options.extraImport);
  const text = Array.from(new TextEncoder().encode("engine up\n"));
  const initialize: WasmFunction = {
    params: 0,
    result: false,
    export: "_initialize",
    body: [
      ...i32(0), ...i32(0), ...call(1), ...i32(ENOSYS), 0x46, // random_get(0, 0) == ENOSYS
      0x04, 0x40, // if
      ...i32(2), ...i32(16), ...i32(1), ...i32(24), ...call(0), 0x1a, // fd_write(2, iov, 1, &n); drop
      0x0b,
    ],
  };
  const stubs: WasmFunction[] = Object.entries(ABI_FUNCTIONS)
    .filter(([name]) => name !== options.without)
    // Allocations all land at 48, past the data; enough for one short input at a time.
    .map(([name, [params, result]]) => ({ params, result, export: name, body: name === "qelva_alloc" ? i32(48) : undefined }));
  return buildModule({
    imports,
    functions: [initialize, ...stubs],
    data: [{ offset: 16, bytes: [32, 0, 0, 0, text.length, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ...text] }],
  });
}

let stderr: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  resetEngineForTests();
  stderr = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  stderr.mockRestore();
});

describe("initEngine", () => {
  test("instantiates from bytes with the system calls it imports, and initialises once", async () => {
    await initEngine(engineModule());
    await initEngine(engineModule());
    expect(stderr.mock.calls).toEqual([["engine up"]]);
    expect(deviceDescription("ve3114")).toBeUndefined();
  });

  test.each([
    ["a compiled module", async (b: Uint8Array<ArrayBuffer>) => WebAssembly.compile(b)],
    ["a response of type application/wasm", async (b: Uint8Array<ArrayBuffer>) =>
      new Response(b, { headers: { "Content-Type": "application/wasm" } })],
    ["a response of another type", async (b: Uint8Array<ArrayBuffer>) => new Response(b)],
  ])("loads from %s", async (_what, make) => {
    await initEngine(await make(engineModule()));
    expect(stderr).toHaveBeenCalledWith("engine up");
  });

  test("a failed load can be tried again", async () => {
    await expect(initEngine(new Response("missing", { status: 404, statusText: "Not Found" }))).rejects.toThrow(
      "engine module not loaded: 404 Not Found",
    );
    await expect(initEngine(engineModule({ without: "qelva_sim_free" }))).rejects.toThrow(
      "engine module lacks the export qelva_sim_free",
    );
    await initEngine(engineModule());
    expect(stderr.mock.calls).toEqual([["engine up"]]);
  });

  test("a module that needs imports the page does not offer is refused by name", async () => {
    await expect(
      initEngine(engineModule({ extraImport: { module: "env", name: "emscripten_notify", params: 0, result: false } })),
    ).rejects.toThrow("engine module imports env.emscripten_notify, which this page does not provide");
  });

  test("an export with the wrong number of parameters is refused", async () => {
    const bytes = buildModule({
      functions: Object.entries(ABI_FUNCTIONS).map(([name, [params, result]]) => ({
        params: name === "qelva_flow_resume" ? 5 : params,
        result,
        export: name,
      })),
    });
    await expect(initEngine(bytes)).rejects.toThrow("qelva_flow_resume takes 5 arguments, expected 7");
  });
});
