// Loading the engine module once per page, and the marshalling every call
// into it goes through.
//
// Memory can grow during any engine call, which detaches every view of the
// old buffer, so views are made afresh for each copy and never kept.

import { checkExports, type EngineExports, type Ptr } from "./abi";
import { wasiImports } from "./wasi";

/** What `initEngine` can load the module from. */
export type EngineSource = string | URL | Response | BufferSource | WebAssembly.Module;

/** Thrown when the engine refuses a call; the message is the engine's own text. */
export class EngineError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "EngineError";
  }
}

let exportsInUse: EngineExports | null = null;
let loading: Promise<void> | null = null;

/**
 * Loads and starts the engine module. Runs once: later calls return the
 * first call's promise, whatever they pass. A failed attempt is forgotten so
 * that it can be tried again. Without an argument the module built with the
 * page is loaded.
 */
export function initEngine(wasm?: EngineSource): Promise<void> {
  if (!loading) {
    loading = load(wasm).catch((e: unknown) => {
      loading = null;
      throw e;
    });
  }
  return loading;
}

/** True once `initEngine` has completed. */
export function engineReady(): boolean {
  return exportsInUse !== null;
}

/**
 * Puts an already instantiated module's exports in use. `initEngine` ends
 * here; tests use it to run the binding over a stand-in of the interface.
 */
export function useEngineExports(exports: EngineExports): void {
  exportsInUse = exports;
}

/** Forgets the loaded module, so that the next `initEngine` loads again (tests only). */
export function resetEngineForTests(): void {
  exportsInUse = null;
  loading = null;
}

async function load(wasm: EngineSource | undefined): Promise<void> {
  const module = await compile(wasm ?? (await defaultModuleUrl()));
  let memory: WebAssembly.Memory | null = null;
  const imports = wasiImports(module, () => {
    if (!memory) throw new Error("engine memory used before instantiation");
    return memory;
  });
  const instance = await WebAssembly.instantiate(module, imports);
  const exports = checkExports(instance.exports);
  memory = exports.memory;
  // A reactor module runs its static constructors here, once.
  exports._initialize?.();
  useEngineExports(exports);
}

async function defaultModuleUrl(): Promise<string> {
  return (await import("./module-url")).default;
}

async function compile(source: EngineSource): Promise<WebAssembly.Module> {
  if (source instanceof WebAssembly.Module) return source;
  if (typeof source === "string" || source instanceof URL) {
    return compile(await fetch(source));
  }
  if (source instanceof Response) {
    if (!source.ok) {
      throw new Error(`engine module not loaded: ${source.status} ${source.statusText} (${source.url})`);
    }
    // Streaming compilation needs the application/wasm type; embedded
    // content served with another type is compiled from its bytes instead.
    const type = source.headers.get("Content-Type")?.split(";")[0].trim();
    if (type === "application/wasm" && typeof WebAssembly.compileStreaming === "function") {
      return WebAssembly.compileStreaming(source);
    }
    return WebAssembly.compile(await source.arrayBuffer());
  }
  return WebAssembly.compile(source);
}

export function engine(): EngineExports {
  if (!exportsInUse) throw new Error("engine not initialised: call initEngine first");
  return exportsInUse;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/** Input of one engine call: text (encoded as UTF-8) or bytes. */
export type Input = string | Uint8Array | readonly number[];

// Every reply of a flow passes short ASCII texts (the event name, mostly an
// empty error text); the encoder's call into the runtime costs more than
// copying those by hand, and more than the engine call they go with.
function encodeText(text: string): Uint8Array {
  if (text.length > 32) return encoder.encode(text);
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0x80) return encoder.encode(text);
    out[i] = c;
  }
  return out;
}

function toBytes(input: Input): Uint8Array {
  if (typeof input === "string") return encodeText(input);
  if (input instanceof Uint8Array) return input;
  return Uint8Array.from(input);
}

/**
 * Copies the inputs into engine memory, calls `f` with a (pointer, length)
 * pair for each, and frees the copies again whatever happens. Empty inputs
 * are passed as (0, 0) without an allocation.
 */
export function withInputs<T>(inputs: readonly Input[], f: (args: [Ptr, number][]) => T): T {
  const ex = engine();
  const held: [Ptr, number][] = [];
  try {
    for (const input of inputs) {
      const bytes = toBytes(input);
      if (bytes.length === 0) {
        held.push([0, 0]);
        continue;
      }
      const ptr = ex.qelva_alloc(bytes.length) >>> 0;
      if (ptr === 0) throw new EngineError(`engine out of memory (${bytes.length} B)`);
      held.push([ptr, bytes.length]);
      new Uint8Array(ex.memory.buffer, ptr, bytes.length).set(bytes);
    }
    return f(held);
  } finally {
    for (const [ptr, len] of held) {
      if (len > 0) ex.qelva_dealloc(ptr, len);
    }
  }
}

/** A copy of the engine's result buffer. */
export function resultBytes(): Uint8Array {
  const ex = engine();
  const ptr = ex.qelva_result_ptr() >>> 0;
  const len = ex.qelva_result_len() >>> 0;
  if (len === 0) return new Uint8Array(0);
  return new Uint8Array(ex.memory.buffer, ptr, len).slice();
}

/** The engine's result buffer as UTF-8 text. */
export function resultText(): string {
  const ex = engine();
  const ptr = ex.qelva_result_ptr() >>> 0;
  const len = ex.qelva_result_len() >>> 0;
  if (len === 0) return "";
  return decoder.decode(new Uint8Array(ex.memory.buffer, ptr, len));
}
