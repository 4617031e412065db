// Builds small WebAssembly modules for loader tests: every function takes and
// returns i32 (or nothing), bodies are given as raw instruction bytes.

export interface WasmFunction {
  params: number;
  result: boolean;
  /** Instruction bytes without the final `end`; default: return 0 or nothing. */
  body?: number[];
  export?: string;
}

export interface WasmImport {
  module: string;
  name: string;
  params: number;
  result: boolean;
}

export interface WasmModuleSpec {
  imports?: WasmImport[];
  functions: WasmFunction[];
  /** Bytes placed in memory at the given offset. */
  data?: { offset: number; bytes: number[] }[];
}

const I32 = 0x7f;

function uleb(n: number): number[] {
  const out: number[] = [];
  do {
    let byte = n & 0x7f;
    n >>>= 7;
    if (n !== 0) byte |= 0x80;
    out.push(byte);
  } while (n !== 0);
  return out;
}

function vec(items: number[][]): number[] {
  return [...uleb(items.length), ...items.flat()];
}

function name(s: string): number[] {
  const bytes = Array.from(new TextEncoder().encode(s));
  return [...uleb(bytes.length), ...bytes];
}

function section(id: number, content: number[]): number[] {
  return [id, ...uleb(content.length), ...content];
}

/** i32.const for small non-negative values (below 64). */
export const i32 = (v: number): number[] => {
  if (v < 0 || v >= 64) throw new Error("only small constants");
  return [0x41, v];
};
export const call = (index: number): number[] => [0x10, ...uleb(index)];

export function buildModule(spec: WasmModuleSpec): Uint8Array<ArrayBuffer> {
  const imports = spec.imports ?? [];
  const sigs: string[] = [];
  const typeOf = (params: number, result: boolean) => {
    const key = `${params}:${result}`;
    if (!sigs.includes(key)) sigs.push(key);
    return sigs.indexOf(key);
  };
  const importTypes = imports.map((i) => typeOf(i.params, i.result));
  const funcTypes = spec.functions.map((f) => typeOf(f.params, f.result));
  const types = sigs.map((k) => {
    const [p, r] = k.split(":");
    return [0x60, ...vec(Array.from({ length: Number(p) }, () => [I32])), ...vec(r === "true" ? [[I32]] : [])];
  });
  const exports = spec.functions
    .map((f, i) => (f.export ? [...name(f.export), 0x00, ...uleb(imports.length + i)] : null))
    .filter((e): e is number[] => e !== null);
  exports.push([...name("memory"), 0x02, 0]);
  const bodies = spec.functions.map((f) => {
    const code = [0x00, ...(f.body ?? (f.result ? i32(0) : [])), 0x0b];
    return [...uleb(code.length), ...code];
  });
  const data = (spec.data ?? []).map((d) => [0x00, ...i32(d.offset), 0x0b, ...uleb(d.bytes.length), ...d.bytes]);
  return Uint8Array.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, vec(types)),
    ...section(2, vec(imports.map((imp, i) => [...name(imp.module), ...name(imp.name), 0x00, ...uleb(importTypes[i])]))),
    ...section(3, vec(funcTypes.map((t) => uleb(t)))),
    ...section(5, vec([[0x00, 0x01]])),
    ...section(7, vec(exports)),
    ...section(10, vec(bodies)),
    ...section(11, vec(data)),
  ]);
}
