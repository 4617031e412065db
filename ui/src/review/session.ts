// The work of the review dialog: for each write step in turn, let the engine
// read the device and plan the write, wait for the user's decision, store the
// backup where the user chose, commit, and report how the dialog ended.
// A step is either the page's edits of one block or a backup file to write
// back: the engine plans both into the same kind of plan, so from the plan on
// a restore is written, backed up and verified like any other write.
// Nothing here draws; the dialog component shows the state.

import { TraceLog, type BackupTarget, type DrivableFlow, type FlowOutcome } from "../link";
import { problemFromFlow, toProblem, type ProblemInfo } from "../shared";
import type { WriteStep } from "./format";
import type { WrittenStep } from "../engine/records";

/** The name the engine is told as the writing tool. */
export const TOOL_NAME = "QELVA PWA";

/** A write plan as the engine hands it out; the page frees it when done (a commit works on its own copy). */
export interface PlanObject {
  free?(): void;
}

export interface PlanningFlow extends DrivableFlow {
  takePlan(): PlanObject | undefined;
  free?(): void;
}

/** A backup file the user chose to write back: its name (which says what it holds) and its bytes. */
export interface RestoreStep {
  restore: { fileName: string; bytes: Uint8Array };
}

/** One step of the dialog: the edits of one block, or a backup to write back. */
export type ReviewStep = WriteStep | RestoreStep;

export function isRestore(step: ReviewStep): step is RestoreStep {
  return "restore" in step;
}

/** The engine's write flows: planning from edits or from a backup, and the one commit for both. */
export interface WriteEngine {
  prepareWrite(device: string, block: string, sets: string, tool: string, day: number, month: number, year: number): PlanningFlow;
  prepareRestore(device: string, fileName: string, bytes: Uint8Array, tool: string, day: number, month: number, year: number): PlanningFlow;
  commitWrite(plan: PlanObject): DrivableFlow & { free?(): void };
}

/** The device connection: what it reaches (the demo stores no backups) and its queue. */
export interface WriteConnection {
  readonly source: { readonly kind: string };
  run(flow: DrivableFlow, log?: TraceLog, backupTarget?: BackupTarget): Promise<FlowOutcome>;
}

/** A file the user chose for the backup; written when the commit hands over the bytes. */
export interface BackupFile {
  name: string;
  write(bytes: Uint8Array): Promise<void>;
}

/** Offers the save dialog with the suggested name; null when the user cancels. */
export type ChooseBackupFile = (suggestedName: string) => Promise<BackupFile | null>;

export interface PlanChange {
  field: string;
  old: unknown;
  new: unknown;
  /** a value the planning itself sets, not asked for by any step (such as who configured the device, and when) */
  derived: boolean;
  /** the block the field is in, when it is not the one the plan writes (what the device records on its own) */
  block?: string;
}

/** What a restore's plan adds: whether the device's content is damaged (its old values mean nothing), or holds the backup already. */
export interface RestoreFacts {
  damaged: boolean;
  identical: boolean;
}

/** The planning flow's result: the changes to show, the proposed backup name and the block it writes. */
export interface PlanResult {
  changes: PlanChange[];
  backupName: string;
  /** The block the plan writes; a restore learns it from the backup. */
  block?: string;
  restore?: RestoreFacts;
}

export type CloseOutcome = "cancelled" | "partly" | "written" | "failed";

export type ReviewPhase =
  | { kind: "planning" }
  | { kind: "plan"; result: PlanResult }
  /** `backupSaved` once the commit has stored the backup in the chosen file. */
  | { kind: "writing"; backupSaved: boolean }
  | { kind: "nothing" }
  /**
   * `during`: planning (the device was only read, nothing written) or
   * writing; `backupFile`: the file a backup of this step was saved in, if one was.
   */
  | { kind: "failed"; during: "planning" | "writing"; problem: ProblemInfo; backupFile: string | null }
  /** A step was written after the connection went: shown, and nothing more is planned. */
  | { kind: "written" }
  | { kind: "closed"; outcome: CloseOutcome };

/** Failures that mean the line or the device failed while it was being read. */
const READ_FAILURES: ReadonlySet<string> = new Set(["io", "transfer", "device", "noDevice"]);

/**
 * The title of a failure as shown: a planning whose read of the device failed
 * wrote nothing and says so ("Reading failed"); a refused plan (a value the
 * device does not take, a locked or damaged device) and every failure of the
 * write itself are "Writing failed".
 */
export function failureTitle(during: "planning" | "writing", shown: ProblemInfo): "readFailed" | "writeFailed" {
  return during === "planning" && READ_FAILURES.has(shown.code) ? "readFailed" : "writeFailed";
}

export interface ReviewState {
  /** Index of the current step. */
  index: number;
  phase: ReviewPhase;
  /** Whether a step has been written in this dialog. */
  anyWritten: boolean;
  /** A button's work is under way (the save dialog is open); buttons are disabled. */
  busy: boolean;
}

export interface ReviewOptions {
  steps: readonly ReviewStep[];
  /** The document's `device`. */
  device: string;
  connection: WriteConnection;
  engine: WriteEngine;
  chooseBackupFile: ChooseBackupFile;
  /** Called once, when the dialog ends, with the steps written in it (for the as-found/as-left record). */
  onClose(outcome: CloseOutcome, written: readonly WrittenStep[]): void;
  /** The current time: the local date goes to the device, the UTC time into the backup name. */
  now?: () => Date;
}

/** YYYYMMDD_HHMMSS of a moment in UTC. */
export function backupTimestamp(d: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return (
    `${String(d.getUTCFullYear()).padStart(4, "0")}${two(d.getUTCMonth() + 1)}${two(d.getUTCDate())}_` +
    `${two(d.getUTCHours())}${two(d.getUTCMinutes())}${two(d.getUTCSeconds())}`
  );
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** The plan result out of a planning flow's `ok`; undefined when it is not one. */
export function planResult(ok: unknown): PlanResult | undefined {
  if (!isObject(ok) || !Array.isArray(ok.changes) || typeof ok.backupName !== "string") return undefined;
  const changes: PlanChange[] = [];
  for (const c of ok.changes) {
    if (!isObject(c) || typeof c.field !== "string") return undefined;
    const change: PlanChange = { field: c.field, old: c.old ?? null, new: c.new ?? null, derived: c.derived === true };
    if (typeof c.block === "string") change.block = c.block;
    changes.push(change);
  }
  const result: PlanResult = { changes, backupName: ok.backupName };
  if (typeof ok.block === "string") result.block = ok.block;
  if (isObject(ok.restore)) result.restore = { damaged: ok.restore.damaged === true, identical: ok.restore.identical === true };
  return result;
}

/**
 * Whether a plan writes nothing. Edits write nothing when no shown value
 * changes; a backup can differ from the device in bytes no field shows, so
 * a restore writes nothing only when the device holds the backup already.
 */
export function writesNothing(result: PlanResult): boolean {
  return result.restore ? result.restore.identical : result.changes.length === 0;
}

/** The block a step writes: the edits name it, a restore's plan says which the backup holds. */
export function stepBlock(step: ReviewStep, result: PlanResult | undefined): string | undefined {
  return isRestore(step) ? result?.block : step.block;
}

export class ReviewSession {
  /** One trace log for every flow of the dialog. */
  readonly log = new TraceLog();
  #state: ReviewState = { index: 0, phase: { kind: "planning" }, anyWritten: false, busy: false };
  #plan: PlanObject | undefined;
  readonly #written: WrittenStep[] = [];
  #gone = false;
  readonly #listeners = new Set<(state: ReviewState) => void>();
  readonly #opts: ReviewOptions;
  readonly #now: () => Date;

  constructor(opts: ReviewOptions) {
    this.#opts = opts;
    this.#now = opts.now ?? (() => new Date());
  }

  get state(): ReviewState {
    return this.#state;
  }

  get steps(): readonly ReviewStep[] {
    return this.#opts.steps;
  }

  /** The demo stores no backup file; the dialog says so. */
  get demo(): boolean {
    return this.#opts.connection.source.kind === "demo";
  }

  subscribe(listener: (state: ReviewState) => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** Plans the first step; the dialog calls this once when it opens. */
  start(): Promise<void> {
    return this.#planFrom(0);
  }

  /** `back` in the plan: the dialog ends without writing this step. */
  back(): void {
    if (this.#state.phase.kind !== "plan" || this.#state.busy) return;
    this.#close(this.#state.anyWritten ? "partly" : "cancelled");
  }

  /** `close` when there was nothing to write, the write failed, or it ended after the connection went. */
  close(): void {
    const kind = this.#state.phase.kind;
    if (kind === "nothing") this.#close(this.#state.anyWritten ? "written" : "cancelled");
    else if (kind === "failed") this.#close("failed");
    else if (kind === "written") this.#close(this.#state.index + 1 < this.#opts.steps.length ? "partly" : "written");
  }

  /**
   * The connection was closed while the dialog was open. A flow under way
   * ends on the queue and its outcome is still shown; nothing further is
   * planned or written, and a plan waiting for the user is dropped.
   */
  connectionGone(): void {
    if (this.#gone) return;
    this.#gone = true;
    if (this.#state.phase.kind === "plan") this.#close(this.#state.anyWritten ? "partly" : "cancelled");
  }

  /** `write` (with a backup) or `writeNoBackup`. */
  async write(withBackup: boolean): Promise<void> {
    if (this.#state.phase.kind !== "plan" || this.#state.busy || !this.#plan) return;
    const result = this.#state.phase.result;
    let target: BackupTarget;
    let chosenFile: string | null = null;
    // A commit can stop before it reaches its backup step (the device changed since the plan):
    // the dialog names a backup file only once the bytes are in it.
    let backupSaved = false;
    if (!withBackup) {
      target = "skip";
    } else if (this.demo) {
      target = () => {};
    } else {
      this.#set({ busy: true });
      let file: BackupFile | null;
      try {
        file = await this.#opts.chooseBackupFile(`${backupTimestamp(this.#now())}_${result.backupName}`);
      } catch (e) {
        // A save dialog that fails cannot take the backup: say so instead of writing without one.
        this.#set({ busy: false, phase: { kind: "failed", during: "writing", problem: { code: "backupFailed", detail: toProblem(e).detail }, backupFile: null } });
        this.#dropPlan();
        return;
      }
      this.#set({ busy: false });
      if (!file) return;
      chosenFile = file.name;
      const chosen = file;
      target = async (_name, bytes) => {
        await chosen.write(bytes);
        backupSaved = true;
        if (this.#state.phase.kind === "writing") this.#set({ phase: { kind: "writing", backupSaved } });
      };
    }

    const plan = this.#plan;
    this.#plan = undefined;
    this.#set({ phase: { kind: "writing", backupSaved: false } });
    const outcome = await this.#run(() => this.#opts.engine.commitWrite(plan), target);
    plan.free?.();
    const backupFile = backupSaved ? chosenFile : null;
    if (outcome.error !== undefined) {
      this.#set({ phase: { kind: "failed", during: "writing", problem: problemFromFlow(outcome), backupFile } });
      return;
    }
    const step = this.#opts.steps[this.#state.index];
    this.#written.push({
      block: stepBlock(step, result) ?? "",
      changes: result.changes,
      derived: isRestore(step) ? [] : (step.derived ?? []),
      ...(backupFile !== null ? { backupFile } : {}),
    });
    this.#set({ anyWritten: true });
    if (this.#gone) {
      this.#set({ phase: { kind: "written" } });
      return;
    }
    const next = this.#state.index + 1;
    if (next < this.#opts.steps.length) await this.#planFrom(next);
    else this.#close("written");
  }

  async #planFrom(first: number): Promise<void> {
    for (let i = first; i < this.#opts.steps.length; i++) {
      if (this.#gone) return this.#close(this.#state.anyWritten ? "partly" : "cancelled");
      const step = this.#opts.steps[i];
      this.#set({ index: i, phase: { kind: "planning" } });
      const today = this.#now();
      let plan: PlanObject | undefined;
      const outcome = await this.#run(
        () => this.#prepare(step, today),
        undefined,
        (flow) => {
          plan = (flow as PlanningFlow).takePlan();
        },
      );
      if (outcome.error !== undefined) {
        plan?.free?.();
        this.#set({ phase: { kind: "failed", during: "planning", problem: problemFromFlow(outcome), backupFile: null } });
        return;
      }
      const result = planResult(outcome.ok);
      if (plan && (!result || stepBlock(step, result) === undefined)) {
        plan.free?.();
        this.#set({
          phase: {
            kind: "failed",
            during: "planning",
            problem: { code: "unknown", detail: `planning result is not a write plan: ${JSON.stringify(outcome.ok)}` },
            backupFile: null,
          },
        });
        return;
      }
      if (!plan || !result || writesNothing(result)) {
        // The device already holds these values: nothing of this step is written.
        plan?.free?.();
        continue;
      }
      if (this.#gone) {
        plan.free?.();
        return this.#close(this.#state.anyWritten ? "partly" : "cancelled");
      }
      this.#plan = plan;
      this.#set({ phase: { kind: "plan", result } });
      return;
    }
    this.#set({ phase: { kind: "nothing" } });
  }

  /** The planning flow of a step; the device gets the local date of `today`. */
  #prepare(step: ReviewStep, today: Date): PlanningFlow {
    const { engine, device } = this.#opts;
    const date = [today.getDate(), today.getMonth() + 1, today.getFullYear()] as const;
    if (isRestore(step)) return engine.prepareRestore(device, step.restore.fileName, step.restore.bytes, TOOL_NAME, ...date);
    return engine.prepareWrite(device, step.block, JSON.stringify(step.sets), TOOL_NAME, ...date);
  }

  /** Runs one flow on the connection's queue with the dialog's log; a refusal becomes a failure. */
  async #run<F extends DrivableFlow & { free?(): void }>(
    make: () => F,
    target: BackupTarget,
    afterRun?: (flow: F) => void,
  ): Promise<FlowOutcome> {
    let flow: F | undefined;
    try {
      flow = make();
      const outcome = await this.#opts.connection.run(flow, this.log, target);
      if (outcome.error === undefined) afterRun?.(flow);
      return outcome;
    } catch (e) {
      // A flow the engine refused, or a run that threw: no code of a flow fits.
      return { error: toProblem(e).detail, code: "unknown" };
    } finally {
      flow?.free?.();
    }
  }

  /** The dialog is gone without closing (the page went away): release what the engine holds. */
  dispose(): void {
    this.#dropPlan();
  }

  #dropPlan(): void {
    this.#plan?.free?.();
    this.#plan = undefined;
  }

  #close(outcome: CloseOutcome): void {
    if (this.#state.phase.kind === "closed") return;
    this.#dropPlan();
    this.#set({ phase: { kind: "closed", outcome } });
    this.#opts.onClose(outcome, [...this.#written]);
  }

  #set(patch: Partial<ReviewState>): void {
    this.#state = { ...this.#state, ...patch };
    for (const listener of this.#listeners) listener(this.#state);
  }
}

/** What the application does when the dialog has closed with an outcome. */
export interface AfterClose {
  /** Drop the pending edits: only once everything was written. */
  clearEdits: boolean;
  /** Read the device again on the same connection. */
  readAgain: boolean;
  /** The notice after reading again: `written`, or none; "keep" leaves the notice as it is. */
  notice: "written" | null | "keep";
}

/**
 * After "partly" and "failed" the edits stay, so the user can review them
 * again against the new reading; a cancelled dialog changes nothing.
 */
export function afterClose(outcome: CloseOutcome): AfterClose {
  switch (outcome) {
    case "cancelled":
      return { clearEdits: false, readAgain: false, notice: "keep" };
    case "written":
      return { clearEdits: true, readAgain: true, notice: "written" };
    case "partly":
    case "failed":
      return { clearEdits: false, readAgain: true, notice: null };
  }
}
