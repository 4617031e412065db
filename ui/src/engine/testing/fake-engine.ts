// A stand-in for the engine module, written against its C interface over a
// real WebAssembly.Memory. It checks what the binding hands it (pointers it
// allocated, exact lengths, nothing freed twice) and answers like the engine
// would, with i32 results signed as WebAssembly returns them.

import type { EngineExports } from "../abi";

const enc = new TextEncoder();
const dec = new TextDecoder();
const DEVICES = ["ve3114", "ra9202", "rozOviz"];

interface FakeFlow {
  kind: string;
  state: "idle" | "waiting" | "finished";
  plan: number;
}

/** Handles count up from just below 2^31, so the binding meets handles that are negative as i32. */
let nextHandle = 0x7ffffff0;

export class FakeEngine implements EngineExports {
  readonly memory = new WebAssembly.Memory({ initial: 1, maximum: 64 });
  /** Allocations the binding holds: pointer to size. */
  readonly live = new Map<number, number>();
  readonly log: unknown[][] = [];
  readonly flows = new Map<number, FakeFlow>();
  readonly plans = new Map<number, string>();
  readonly sims = new Set<number>();
  allocations = 0;
  /** Grow the memory before writing the next result (detaches old views). */
  growBeforeResult = false;
  #top = 1024;
  #result = { ptr: 0, len: 0 };

  // --- memory and result buffer

  qelva_alloc(size: number): number {
    const ptr = this.#bump(size);
    this.live.set(ptr, size);
    this.allocations++;
    return ptr;
  }

  qelva_dealloc(ptr: number, size: number): void {
    if (this.live.get(ptr) !== size) throw new Error(`bad dealloc(${ptr}, ${size})`);
    this.live.delete(ptr);
  }

  qelva_result_ptr(): number {
    return this.#result.ptr;
  }

  qelva_result_len(): number {
    return this.#result.len | 0;
  }

  // --- flows

  qelva_flow_identify(p: number, l: number, has: number): number {
    const dev = has ? this.#text(p, l) : null;
    this.log.push(["identify", dev, has]);
    return this.#newFlow("identify", dev);
  }

  qelva_flow_read(p: number, l: number, has: number, secrets: number): number {
    const dev = has ? this.#text(p, l) : null;
    this.log.push(["read", dev, has, secrets]);
    return this.#newFlow("read", dev);
  }

  qelva_flow_read_live(p: number, l: number, cp: number, cl: number, has: number): number {
    const dev = this.#text(p, l);
    const config = has ? this.#text(cp, cl) : null;
    this.log.push(["readLive", dev, config]);
    return this.#newFlow("readLive", dev);
  }

  qelva_flow_prepare_write(
    dp: number, dl: number, bp: number, bl: number, sp: number, sl: number, tp: number, tl: number,
    day: number, month: number, year: number,
  ): number {
    const args = [this.#text(dp, dl), this.#text(bp, bl), this.#text(sp, sl), this.#text(tp, tl), day, month, year];
    this.log.push(["prepareWrite", ...args]);
    const sets: unknown = JSON.parse(args[2] as string);
    if (typeof sets !== "object" || sets === null || Array.isArray(sets)) {
      return this.#refuse("sets: not an object");
    }
    return this.#newFlow("prepareWrite", args[0] as string);
  }

  qelva_flow_prepare_restore(
    dp: number, dl: number, fp: number, fl: number, bp: number, bl: number, hasBlock: number,
    xp: number, xl: number, tp: number, tl: number, day: number, month: number, year: number,
  ): number {
    const block = hasBlock ? this.#text(bp, bl) : null;
    const args = [this.#text(dp, dl), this.#text(fp, fl), block, Array.from(this.#bytes(xp, xl)), this.#text(tp, tl),
      day, month, year];
    this.log.push(["prepareRestore", ...args]);
    return this.#newFlow("prepareWrite", args[0] as string);
  }

  qelva_flow_commit_write(plan: number): number {
    plan >>>= 0;
    const json = this.plans.get(plan);
    if (json === undefined) throw new Error(`commit of unknown plan ${plan}`);
    // The engine copies the plan: the page still owns and frees its own.
    this.log.push(["commitWrite", json]);
    return this.#newFlow("commitWrite", null);
  }

  qelva_flow_start(flow: number): number {
    const f = this.#flow(flow);
    if (f.state === "finished") return this.#fail("session already finished");
    if (f.state === "waiting") return this.#fail("flow awaited a future that is not from its Io");
    f.state = "waiting";
    return this.#ok(JSON.stringify({ do: "open", baud: 9600, dtr: false, rts: true }));
  }

  qelva_flow_resume(flow: number, ep: number, el: number, bp: number, bl: number, xp: number, xl: number): number {
    const f = this.#flow(flow);
    const event = this.#text(ep, el);
    const bytes = Array.from(this.#bytes(bp, bl));
    const errorText = this.#text(xp, xl);
    this.log.push(["resume", event, bytes, errorText]);
    if (!["opened", "discarded", "received", "slept", "saved", "skipped", "noted", "failed"].includes(event)) {
      return this.#fail(`unknown reply '${event}'`);
    }
    if (f.state === "finished") return this.#fail("session already finished");
    f.state = "finished";
    if (f.kind === "prepareWrite") {
      f.plan = nextHandle++ >>> 0;
      this.plans.set(f.plan, '{"backupName":"ve3114_config_loc3-0x0.bin","block":"config","changes":[],"device":"ve3114","telegrams":[]}');
    }
    return this.#ok(JSON.stringify({ done: true, ok: { event, bytes, errorText } }));
  }

  qelva_flow_expected_len(flow: number, p: number, l: number): number {
    this.#flow(flow);
    const bytes = this.#bytes(p, l);
    // Far beyond 2^31 to check that the length is read unsigned.
    return bytes.length === 0 ? 0 : (0x80000000 + bytes[0]) | 0;
  }

  qelva_flow_take_plan(flow: number): number {
    const f = this.#flow(flow);
    const plan = f.plan;
    f.plan = 0;
    return plan | 0;
  }

  qelva_flow_free(flow: number): void {
    this.#flow(flow);
    this.flows.delete(flow >>> 0);
  }

  qelva_plan_json(plan: number): void {
    const json = this.plans.get(plan >>> 0);
    if (json === undefined) throw new Error(`json of unknown plan ${plan}`);
    this.#setResult(enc.encode(json));
  }

  qelva_plan_free(plan: number): void {
    if (!this.plans.delete(plan >>> 0)) throw new Error(`free of unknown plan ${plan}`);
  }

  // --- simulator

  qelva_sim_new(p: number, l: number): number {
    const text = this.#text(p, l);
    if (text.trimStart().startsWith("RX")) return this.#refuse("RX without TX");
    const h = nextHandle++ >>> 0;
    this.sims.add(h);
    return h | 0;
  }

  qelva_sim_handle(sim: number, p: number, l: number): void {
    if (!this.sims.has(sim >>> 0)) throw new Error(`unknown sim ${sim}`);
    const bytes = this.#bytes(p, l);
    if (bytes[0] === 0xde) throw new WebAssembly.RuntimeError("unreachable");
    this.#setResult(bytes.slice().reverse());
  }

  qelva_sim_free(sim: number): void {
    if (!this.sims.delete(sim >>> 0)) throw new Error(`free of unknown sim ${sim}`);
  }

  // --- catalogue

  qelva_device_description(p: number, l: number): number {
    const id = this.#text(p, l);
    if (!DEVICES.includes(id)) return 0;
    this.#setResult(enc.encode(`{"id":"${id}","product":"Messumformer für Pt100 – ${id}"}`));
    return 1;
  }

  qelva_factory_devices(): void {
    this.#setResult(enc.encode('[{"device":"ve3114","variant":null},{"device":"ra9202","variant":"B2B"}]'));
  }

  qelva_factory_config(dp: number, dl: number, vp: number, vl: number, has: number): number {
    const device = this.#text(dp, dl);
    const variant = has ? this.#text(vp, vl) : null;
    if (!DEVICES.includes(device)) return this.#fail(`unknown device '${device}'`);
    if (device === "ra9202" && variant === null) return this.#fail("ra9202 needs a variant");
    return this.#ok(JSON.stringify({ device, variant }));
  }

  // --- configuration rules: each echoes what it was handed, so a test sees
  // exactly which texts crossed; a document of an unknown device is refused.

  qelva_param_fields(p: number, l: number): number {
    const doc = this.#document(p, l);
    return doc === null
      ? this.#unknownDevice(p, l)
      : this.#ok(JSON.stringify({ groups: [{ key: doc.device, title: { de: "", en: "" }, fields: [] }], others: [] }));
  }

  qelva_edits_from_file(dp: number, dl: number, fp: number, fl: number): number {
    const doc = this.#document(dp, dl);
    if (doc === null) return this.#unknownDevice(dp, dl);
    const file = JSON.parse(this.#text(fp, fl)) as { device?: string; variant?: string };
    if (file.device === undefined) return this.#ok(JSON.stringify({ invalid: "not a configuration" }));
    if (file.device !== doc.device) return this.#ok(JSON.stringify({ other: true }));
    const variants = { file: file.variant ?? null, device: (doc as { variant?: string }).variant ?? null };
    if (variants.file !== variants.device) return this.#ok(JSON.stringify({ other: true, variant: variants }));
    return this.#ok(JSON.stringify({ edits: { "b.f": 1 }, skipped: ["b.g"] }));
  }

  qelva_write_steps(dp: number, dl: number, ep: number, el: number, lp: number, ll: number): number {
    if (this.#document(dp, dl) === null) return this.#unknownDevice(dp, dl);
    const edits = JSON.parse(this.#text(ep, el)) as Record<string, unknown>;
    const lang = this.#text(lp, ll);
    if (Object.values(edits).includes(null)) {
      return this.#ok(JSON.stringify({ problem: { code: "valueMissing", detail: `${lang}: no value`, params: { field: lang } } }));
    }
    return this.#ok(JSON.stringify({ steps: [{ block: "b", sets: edits, derived: [] }] }));
  }

  qelva_range_problems(dp: number, dl: number, ep: number, el: number, lp: number, ll: number): number {
    if (this.#document(dp, dl) === null) return this.#unknownDevice(dp, dl);
    const keys = Object.keys(JSON.parse(this.#text(ep, el)) as object);
    const lang = this.#text(lp, ll);
    return this.#ok(JSON.stringify(keys.map((key) => ({ key, problem: { code: "outOfRange", detail: lang } }))));
  }

  qelva_field_limits(dp: number, dl: number, ep: number, el: number): number {
    if (this.#document(dp, dl) === null) return this.#unknownDevice(dp, dl);
    const keys = Object.keys(JSON.parse(this.#text(ep, el)) as object);
    return this.#ok(JSON.stringify(Object.fromEntries(keys.map((key) => [key, { min: 0, max: 1 }]))));
  }

  qelva_apply_steps(dp: number, dl: number, sp: number, sl: number): number {
    const doc = this.#document(dp, dl);
    if (doc === null) return this.#unknownDevice(dp, dl);
    return this.#ok(JSON.stringify({ document: { ...doc, steps: JSON.parse(this.#text(sp, sl)) } }));
  }

  qelva_device_facts(p: number, l: number): number {
    const doc = this.#document(p, l);
    return doc === null ? this.#unknownDevice(p, l) : this.#ok(JSON.stringify({ tags: [doc.device], sil: "none" }));
  }

  qelva_live_view(sp: number, sl: number, lp: number, ll: number): number {
    const doc = this.#document(sp, sl);
    if (doc === null) return this.#unknownDevice(sp, sl);
    return this.#ok(JSON.stringify({ measured: [], errors: [], states: [], lang: this.#text(lp, ll) }));
  }

  qelva_live_values(p: number, l: number): number {
    const doc = this.#document(p, l);
    return doc === null ? this.#unknownDevice(p, l) : this.#ok("{}");
  }

  qelva_display_number(lp: number, ll: number, n: number, divisor: number): number {
    return this.#ok(`${this.#text(lp, ll)} ${n} / ${divisor}`);
  }

  qelva_parse_entry(lp: number, ll: number, tp: number, tl: number, divisor: number): number {
    const n = Number(this.#text(tp, tl));
    const lang = this.#text(lp, ll);
    return this.#ok(JSON.stringify(Number.isFinite(n) ? { value: n * divisor, lang } : { fault: "notNumber", lang }));
  }

  // --- records: each echoes what it was handed, so a test sees which texts crossed.

  qelva_configuration_report(dp: number, dl: number, mp: number, ml: number): number {
    const doc = this.#document(dp, dl);
    if (doc === null) return this.#unknownDevice(dp, dl);
    return this.#ok(`<report ${doc.device} ${this.#text(mp, ml)}>`);
  }

  qelva_write_record(rp: number, rl: number, mp: number, ml: number): number {
    return this.#ok(`<record ${this.#text(rp, rl)} ${this.#text(mp, ml)}>`);
  }

  qelva_live_csv(sp: number, sl: number, tp: number, tl: number, lp: number, ll: number): number {
    if (this.#document(sp, sl) === null) return this.#unknownDevice(sp, sl);
    return this.#ok(`${this.#text(lp, ll)}\n${this.#text(tp, tl)}\n`);
  }

  qelva_support_file(p: number, l: number): number {
    return this.#ok(this.#text(p, l));
  }

  #document(p: number, l: number): { device: string } | null {
    const doc = JSON.parse(this.#text(p, l)) as { device: string };
    return DEVICES.includes(doc.device) ? doc : null;
  }

  #unknownDevice(p: number, l: number): number {
    return this.#fail(`unknown device '${(JSON.parse(this.#text(p, l)) as { device: string }).device}'`);
  }

  // --- helpers

  #bump(size: number): number {
    const ptr = this.#top;
    this.#top += (size + 7) & ~7;
    while (this.#top > this.memory.buffer.byteLength) this.memory.grow(1);
    return ptr;
  }

  #bytes(ptr: number, len: number): Uint8Array {
    if (len === 0) return new Uint8Array(0);
    if (this.live.get(ptr) !== len) throw new Error(`input (${ptr}, ${len}) is not a live allocation of that size`);
    return new Uint8Array(this.memory.buffer, ptr, len).slice();
  }

  #text(ptr: number, len: number): string {
    return dec.decode(this.#bytes(ptr, len));
  }

  #setResult(bytes: Uint8Array): void {
    if (this.growBeforeResult) this.memory.grow(1);
    const ptr = this.#bump(bytes.length);
    new Uint8Array(this.memory.buffer, ptr, bytes.length).set(bytes);
    this.#result = { ptr, len: bytes.length };
  }

  #newFlow(kind: string, device: string | null): number {
    if (device !== null && !DEVICES.includes(device)) return this.#refuse(`unknown device '${device}'`);
    const h = nextHandle++ >>> 0;
    this.flows.set(h, { kind, state: "idle", plan: 0 });
    return h | 0;
  }

  #flow(handle: number): FakeFlow {
    const f = this.flows.get(handle >>> 0);
    if (!f) throw new Error(`unknown flow ${handle}`);
    return f;
  }

  #refuse(text: string): number {
    this.#setResult(enc.encode(text));
    return 0;
  }

  #ok(text: string): number {
    this.#setResult(enc.encode(text));
    return 0;
  }

  #fail(text: string): number {
    this.#setResult(enc.encode(text));
    return 1;
  }
}
