// The engine's objects and catalogue operations as the page uses them.
//
// Each object owns one engine handle and gives it back with free(); an object
// dropped without free() is released when the garbage collector finds it, as
// a safety net only. Refusals of the engine arrive as EngineError, whose
// message is the engine's own text.

import type { Handle } from "./abi";
import { engine, EngineError, resultBytes, resultText, withInputs, type Input } from "./instance";
import { readFlowAnswer, type FlowAnswer, type ReplyEvent } from "./protocol";

const released = new FinalizationRegistry<() => void>((release) => {
  try {
    release();
  } catch {
    // The engine may be gone with the page; nothing left to release then.
  }
});

function handleOrRefusal(raw: number): Handle {
  const handle = raw >>> 0;
  if (handle === 0) throw new EngineError(resultText());
  return handle;
}

function checkInt(name: string, value: number, max: number): number {
  if (!Number.isInteger(value) || value < 0 || value > max) {
    throw new RangeError(`${name} must be a whole number from 0 to ${max}, got ${value}`);
  }
  return value;
}

/** One run of an engine flow: identification, reading, or planning or committing a write. */
export class Flow {
  #handle: Handle;
  readonly #token = {};

  private constructor(handle: Handle) {
    this.#handle = handle;
    released.register(this, () => engine().qelva_flow_free(handle), this.#token);
  }

  /** Identifies the connected device; with an id, only that device type is tried. */
  static identify(device?: string | null): Flow {
    const has = device !== undefined && device !== null;
    return new Flow(
      withInputs([has ? device : ""], ([[p, l]]) =>
        handleOrRefusal(engine().qelva_flow_identify(p, l, has ? 1 : 0)),
      ),
    );
  }

  /** Identifies the device (unless given) and reads its configuration. */
  static read(device: string | null | undefined, withSecrets: boolean): Flow {
    const has = device !== undefined && device !== null;
    return new Flow(
      withInputs([has ? device : ""], ([[p, l]]) =>
        handleOrRefusal(engine().qelva_flow_read(p, l, has ? 1 : 0, withSecrets ? 1 : 0)),
      ),
    );
  }

  /**
   * Reads the live values of a device of the given type. `config` is the
   * device's configuration document as the page holds it (an object is turned
   * into its JSON text here): live values scaled by a configuration field,
   * such as a measured input in the steps of its input range, take it from
   * there; without it they are scaled by their default.
   */
  static readLive(device: string, config?: string | object | null): Flow {
    const has = config !== undefined && config !== null;
    const configText = !has ? "" : typeof config === "string" ? config : JSON.stringify(config);
    return new Flow(
      withInputs([device, configText], ([[dp, dl], [cp, cl]]) =>
        handleOrRefusal(engine().qelva_flow_read_live(dp, dl, cp, cl, has ? 1 : 0)),
      ),
    );
  }

  /**
   * Plans a write of one block without writing. `sets` maps field ids to
   * values as text; an object is turned into its JSON text here.
   */
  static prepareWrite(
    device: string,
    block: string,
    sets: string | Readonly<Record<string, string>>,
    tool: string,
    day: number,
    month: number,
    year: number,
  ): Flow {
    const setsText = typeof sets === "string" ? sets : JSON.stringify(sets);
    checkInt("day", day, 0xff);
    checkInt("month", month, 0xff);
    checkInt("year", year, 0xffff);
    return new Flow(
      withInputs([device, block, setsText, tool], ([[dp, dl], [bp, bl], [sp, sl], [tp, tl]]) =>
        handleOrRefusal(
          engine().qelva_flow_prepare_write(dp, dl, bp, bl, sp, sl, tp, tl, day, month, year),
        ),
      ),
    );
  }

  /**
   * Plans writing a backup back (the engine's restore planning): `file` is
   * the backup's file name (as the engine names backups, with or without the
   * time in front), `block` the block of a renamed file (null: the name says
   * it), `bytes` the file's content. The plan goes to commitWrite like any
   * other; its JSON adds "restore": {file, damaged, identical}. Refusals end
   * the flow with "backupMismatch", "backupCorrupt", "silActive" or
   * "silChange".
   */
  static prepareRestore(
    device: string,
    file: string,
    block: string | null | undefined,
    bytes: Input,
    tool: string,
    day: number,
    month: number,
    year: number,
  ): Flow {
    checkInt("day", day, 0xff);
    checkInt("month", month, 0xff);
    checkInt("year", year, 0xffff);
    const has = block !== undefined && block !== null;
    return new Flow(
      withInputs([device, file, has ? block : "", bytes, tool], ([[dp, dl], [fp, fl], [bp, bl], [xp, xl], [tp, tl]]) =>
        handleOrRefusal(
          engine().qelva_flow_prepare_restore(dp, dl, fp, fl, bp, bl, has ? 1 : 0, xp, xl, tp, tl, day, month, year),
        ),
      ),
    );
  }

  /**
   * Executes a write plan. The commit flow works on its own copy: the plan
   * stays usable, shows its JSON and may be committed again (a second commit
   * of an executed plan finds the device changed and refuses to write).
   */
  static commitWrite(plan: WritePlan): Flow {
    return new Flow(handleOrRefusal(engine().qelva_flow_commit_write(plan.handle())));
  }

  /** The first step, or the done object. */
  start(): FlowAnswer {
    const rc = engine().qelva_flow_start(this.#live());
    const text = resultText();
    if (rc !== 0) throw new EngineError(text);
    return readFlowAnswer(text);
  }

  /** Hands the outcome of the last step to the flow: the next step, or the done object. */
  resume(event: ReplyEvent, bytes: Input, errorText: string): FlowAnswer {
    const flow = this.#live();
    const [rc, text] = withInputs([event, bytes, errorText], ([[ep, el], [bp, bl], [xp, xl]]) => {
      const rc = engine().qelva_flow_resume(flow, ep, el, bp, bl, xp, xl);
      return [rc, resultText()] as const;
    });
    if (rc !== 0) throw new EngineError(text);
    return readFlowAnswer(text);
  }

  /** Length of the complete answer, given the answer bytes so far; 0 while no transact step is out. */
  expectedLen(bytes: Input): number {
    const flow = this.#live();
    return withInputs([bytes], ([[p, l]]) => engine().qelva_flow_expected_len(flow, p, l) >>> 0);
  }

  /** The write plan of a successful planning flow, once; undefined otherwise. */
  takePlan(): WritePlan | undefined {
    const plan = engine().qelva_flow_take_plan(this.#live()) >>> 0;
    return plan === 0 ? undefined : new WritePlan(plan);
  }

  /** Releases the engine's flow. Further calls on this object throw. */
  free(): void {
    if (this.#handle === 0) return;
    const handle = this.#handle;
    this.#handle = 0;
    released.unregister(this.#token);
    engine().qelva_flow_free(handle);
  }

  #live(): Handle {
    if (this.#handle === 0) throw new Error("flow already freed");
    return this.#handle;
  }
}

/** The plan made by a planning flow; the page frees it when the review ends. */
export class WritePlan {
  #handle: Handle;
  #json: string | undefined;
  readonly #token = {};

  /** @internal Made only by Flow.takePlan. */
  constructor(handle: Handle) {
    this.#handle = handle;
    released.register(this, () => engine().qelva_plan_free(handle), this.#token);
  }

  /** The plan as compact JSON text (device, block, changes, telegrams, backupName). */
  json(): string {
    if (this.#json === undefined) {
      engine().qelva_plan_json(this.handle());
      this.#json = resultText();
    }
    return this.#json;
  }

  /** Releases the engine's plan; commit flows made from it keep their own copies. */
  free(): void {
    if (this.#handle === 0) return;
    const handle = this.#handle;
    this.#handle = 0;
    released.unregister(this.#token);
    engine().qelva_plan_free(handle);
  }

  /** @internal The engine handle, for a commit flow to copy the plan from. */
  handle(): Handle {
    if (this.#handle === 0) throw new Error("write plan already freed");
    return this.#handle;
  }
}

/** A simulated device built from a capture text; answers request telegrams. */
export class Sim {
  #handle: Handle;
  readonly #token = {};

  /** Throws EngineError ("RX without TX", "hex byte") for an invalid capture. */
  constructor(captureText: string) {
    const handle = withInputs([captureText], ([[p, l]]) => handleOrRefusal(engine().qelva_sim_new(p, l)));
    this.#handle = handle;
    released.register(this, () => engine().qelva_sim_free(handle), this.#token);
  }

  /** The simulated answer to a request; empty when the device would stay silent. */
  handle(bytes: Input): Uint8Array {
    const sim = this.#handle;
    if (sim === 0) throw new Error("simulator already freed");
    return withInputs([bytes], ([[p, l]]) => {
      engine().qelva_sim_handle(sim, p, l);
      return resultBytes();
    });
  }

  free(): void {
    if (this.#handle === 0) return;
    const handle = this.#handle;
    this.#handle = 0;
    released.unregister(this.#token);
    engine().qelva_sim_free(handle);
  }
}

/** The unchanged description file text of a built-in device, or undefined for an unknown id. */
export function deviceDescription(id: string): string | undefined {
  return withInputs([id], ([[p, l]]) =>
    engine().qelva_device_description(p, l) === 1 ? resultText() : undefined,
  );
}

/** One device type and variant for which a factory configuration can be made. */
export interface FactoryDevice {
  device: string;
  variant: string | null;
}

/** The device types and variants offered for a new configuration, in catalogue order. */
export function factoryDevices(): FactoryDevice[] {
  engine().qelva_factory_devices();
  const text = resultText();
  const list: unknown = JSON.parse(text);
  if (!Array.isArray(list)) throw new Error(`factory device list is not an array: ${text}`);
  return list.map((entry: unknown) => {
    const e = entry as Partial<Record<string, unknown>>;
    if (
      typeof e !== "object" || e === null ||
      typeof e.device !== "string" ||
      (e.variant !== null && typeof e.variant !== "string")
    ) {
      throw new Error(`factory device list has an invalid entry: ${JSON.stringify(entry)}`);
    }
    return { device: e.device, variant: e.variant };
  });
}

/** The factory configuration document (JSON text) of a device type, with a variant where it has them. */
export function factoryConfig(device: string, variant?: string | null): string {
  const has = variant !== undefined && variant !== null;
  const [rc, text] = withInputs([device, has ? variant : ""], ([[dp, dl], [vp, vl]]) => {
    const rc = engine().qelva_factory_config(dp, dl, vp, vl, has ? 1 : 0);
    return [rc, resultText()] as const;
  });
  if (rc !== 0) throw new EngineError(text);
  return text;
}
