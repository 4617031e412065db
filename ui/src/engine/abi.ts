// The C interface of the engine module, exactly as it exports it.
//
// Every function takes and returns plain WebAssembly numbers: pointers and
// lengths into the module's own memory, handles of engine objects (0 means
// none or refused) and status codes. Text and bytes produced by a call are
// left in one engine-owned result buffer (`qelva_result_ptr`/`_len`), valid
// until the next call. Everything the page passes in is copied into memory the
// page allocated with `qelva_alloc` and frees again with `qelva_dealloc`.

export type Ptr = number;
export type Handle = number;

export interface EngineExports {
  readonly memory: WebAssembly.Memory;
  _initialize?: () => void;

  qelva_alloc(size: number): Ptr;
  qelva_dealloc(ptr: Ptr, size: number): void;
  qelva_result_ptr(): Ptr;
  qelva_result_len(): number;

  qelva_flow_identify(devPtr: Ptr, devLen: number, hasDev: number): Handle;
  qelva_flow_read(devPtr: Ptr, devLen: number, hasDev: number, withSecrets: number): Handle;
  qelva_flow_read_live(devPtr: Ptr, devLen: number, configPtr: Ptr, configLen: number, hasConfig: number): Handle;
  qelva_flow_prepare_write(
    devPtr: Ptr, devLen: number,
    blockPtr: Ptr, blockLen: number,
    setsPtr: Ptr, setsLen: number,
    toolPtr: Ptr, toolLen: number,
    day: number, month: number, year: number,
  ): Handle;
  qelva_flow_prepare_restore(
    devPtr: Ptr, devLen: number,
    filePtr: Ptr, fileLen: number,
    blockPtr: Ptr, blockLen: number, hasBlock: number,
    bytesPtr: Ptr, bytesLen: number,
    toolPtr: Ptr, toolLen: number,
    day: number, month: number, year: number,
  ): Handle;
  qelva_flow_commit_write(plan: Handle): Handle;
  qelva_flow_start(flow: Handle): number;
  qelva_flow_resume(
    flow: Handle,
    evPtr: Ptr, evLen: number,
    bytesPtr: Ptr, bytesLen: number,
    errPtr: Ptr, errLen: number,
  ): number;
  qelva_flow_expected_len(flow: Handle, bytesPtr: Ptr, bytesLen: number): number;
  qelva_flow_take_plan(flow: Handle): Handle;
  qelva_flow_free(flow: Handle): void;

  qelva_plan_json(plan: Handle): void;
  qelva_plan_free(plan: Handle): void;

  qelva_sim_new(textPtr: Ptr, textLen: number): Handle;
  qelva_sim_handle(sim: Handle, bytesPtr: Ptr, bytesLen: number): void;
  qelva_sim_free(sim: Handle): void;

  qelva_device_description(idPtr: Ptr, idLen: number): number;
  qelva_factory_devices(): void;
  qelva_factory_config(devPtr: Ptr, devLen: number, varPtr: Ptr, varLen: number, hasVar: number): number;

  qelva_param_fields(docPtr: Ptr, docLen: number): number;
  qelva_edits_from_file(docPtr: Ptr, docLen: number, filePtr: Ptr, fileLen: number): number;
  qelva_write_steps(docPtr: Ptr, docLen: number, editsPtr: Ptr, editsLen: number, langPtr: Ptr, langLen: number): number;
  qelva_range_problems(docPtr: Ptr, docLen: number, editsPtr: Ptr, editsLen: number, langPtr: Ptr, langLen: number): number;
  qelva_field_limits(docPtr: Ptr, docLen: number, editsPtr: Ptr, editsLen: number): number;
  qelva_apply_steps(docPtr: Ptr, docLen: number, stepsPtr: Ptr, stepsLen: number): number;
  qelva_device_facts(docPtr: Ptr, docLen: number): number;
  qelva_live_view(snapPtr: Ptr, snapLen: number, langPtr: Ptr, langLen: number): number;
  qelva_live_values(snapPtr: Ptr, snapLen: number): number;
  qelva_display_number(langPtr: Ptr, langLen: number, n: number, divisor: number): number;
  qelva_parse_entry(langPtr: Ptr, langLen: number, entryPtr: Ptr, entryLen: number, divisor: number): number;

  qelva_configuration_report(docPtr: Ptr, docLen: number, metaPtr: Ptr, metaLen: number): number;
  qelva_write_record(recordPtr: Ptr, recordLen: number, metaPtr: Ptr, metaLen: number): number;
  qelva_live_csv(snapPtr: Ptr, snapLen: number, samplesPtr: Ptr, samplesLen: number, langPtr: Ptr, langLen: number): number;
  qelva_support_file(inputPtr: Ptr, inputLen: number): number;
}

/**
 * Every function the binding calls, with its number of parameters and whether
 * it returns a value. A module whose exports differ is refused at load time,
 * before a wrong call can corrupt anything.
 */
export const ABI_FUNCTIONS = {
  qelva_alloc: [1, true],
  qelva_dealloc: [2, false],
  qelva_result_ptr: [0, true],
  qelva_result_len: [0, true],
  qelva_flow_identify: [3, true],
  qelva_flow_read: [4, true],
  qelva_flow_read_live: [5, true],
  qelva_flow_prepare_write: [11, true],
  qelva_flow_prepare_restore: [14, true],
  qelva_flow_commit_write: [1, true],
  qelva_flow_start: [1, true],
  qelva_flow_resume: [7, true],
  qelva_flow_expected_len: [3, true],
  qelva_flow_take_plan: [1, true],
  qelva_flow_free: [1, false],
  qelva_plan_json: [1, false],
  qelva_plan_free: [1, false],
  qelva_sim_new: [2, true],
  qelva_sim_handle: [3, false],
  qelva_sim_free: [1, false],
  qelva_device_description: [2, true],
  qelva_factory_devices: [0, false],
  qelva_factory_config: [5, true],
  qelva_param_fields: [2, true],
  qelva_edits_from_file: [4, true],
  qelva_write_steps: [6, true],
  qelva_range_problems: [6, true],
  qelva_field_limits: [4, true],
  qelva_apply_steps: [4, true],
  qelva_device_facts: [2, true],
  qelva_live_view: [4, true],
  qelva_live_values: [2, true],
  qelva_display_number: [4, true],
  qelva_parse_entry: [5, true],
  qelva_configuration_report: [4, true],
  qelva_write_record: [4, true],
  qelva_live_csv: [6, true],
  qelva_support_file: [2, true],
} as const satisfies Record<Exclude<keyof EngineExports, "memory" | "_initialize">, readonly [number, boolean]>;

/**
 * Checks that an instance's exports carry the whole interface and returns them
 * typed. Throws an Error naming the first missing export.
 */
export function checkExports(exports: WebAssembly.Exports): EngineExports {
  if (!(exports.memory instanceof WebAssembly.Memory)) {
    throw new Error("engine module exports no memory");
  }
  for (const [name, [params]] of Object.entries(ABI_FUNCTIONS)) {
    const fn = exports[name];
    if (typeof fn !== "function") throw new Error(`engine module lacks the export ${name}`);
    if (fn.length !== params) {
      throw new Error(`engine module export ${name} takes ${fn.length} arguments, expected ${params}`);
    }
  }
  if (exports._initialize !== undefined && typeof exports._initialize !== "function") {
    throw new Error("engine module exports _initialize, but not as a function");
  }
  return exports as unknown as EngineExports;
}
