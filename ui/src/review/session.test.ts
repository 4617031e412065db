(globalThis as unknown as { process: { env: Record<string, string> } }).process.env.TZ = "Europe/Berlin";

import { describe, expect, it, vi } from "vitest";
import { DeviceConnection, type BackupTarget, type DrivableFlow, type TraceLog } from "../link";
import { ScriptFlow, type Reply } from "../link/testing/script-flow";
import {
  afterClose,
  backupTimestamp,
  failureTitle,
  ReviewSession,
  type BackupFile,
  type CloseOutcome,
  type PlanObject,
  type ReviewStep,
  type WriteEngine,
} from "./session";
import type { WrittenStep } from "../engine/records";
import type { WriteStep } from "./format";

// 23:30 UTC on New Year's Eve is already 1 January in Berlin: the device gets
// the local date, the backup name the UTC time.
const NOW = new Date(Date.UTC(2026, 11, 31, 23, 30, 5));

const change = (field: string, o: unknown, n: unknown) => ({ field, old: o, new: n });

interface BlockScript {
  /** The planning flow's done object. */
  prepare: object;
  /** Whether the planning flow holds a plan afterwards. */
  plan?: boolean;
  /** The commit flow's done object, given the reply to its backup step. */
  commit?: (backupReply: Reply) => object;
  /** The commit ends before its backup step (the device changed since the plan) with this done object. */
  refusedBeforeBackup?: object;
}

const planned = (block: string, changes: object[]) => ({
  done: true,
  ok: { device: "ra9202", block, changes, telegrams: ["Loc 3 @0x80: 32 B"], backupName: `ra9202_${block}_loc3-0x80.bin` },
});

const committed = (reply: Reply) =>
  reply.event === "failed"
    ? { done: true, error: `backup: ${reply.errorText}`, code: "backupFailed" }
    : { done: true, ok: { verified: true, written: true } };

class Plan implements PlanObject {
  freed = false;
  constructor(readonly block: string) {}
  free() {
    this.freed = true;
  }
}

/** `scripts` by block; a restore is planned by the script of the file's name. */
function harness(scripts: Record<string, BlockScript>, kind: "desktop" | "demo" = "desktop") {
  const prepared: unknown[][] = [];
  const commits: string[] = [];
  const plans: Plan[] = [];
  const planning = (key: string) => {
    const script = scripts[key];
    const flow = new ScriptFlow([], script.prepare) as ScriptFlow & { takePlan(): PlanObject | undefined };
    flow.takePlan = () => {
      if (script.plan === false) return undefined;
      const plan = new Plan(key);
      plans.push(plan);
      return plan;
    };
    return flow;
  };
  const engine: WriteEngine = {
    prepareWrite(...args) {
      prepared.push(args);
      return planning(args[1]);
    },
    prepareRestore(...args) {
      prepared.push(args);
      return planning(args[1]);
    },
    commitWrite(plan) {
      const block = (plan as Plan).block;
      commits.push(block);
      const refused = scripts[block].refusedBeforeBackup;
      if (refused) return new ScriptFlow([], refused);
      return new ScriptFlow(
        [{ do: "saveBackup", name: `engine_${block}.bin`, bytes: [1, 2, 3] }],
        (replies) => (scripts[block].commit ?? committed)(replies[0]),
      );
    },
  };
  const real =
    kind === "demo"
      ? new DeviceConnection({ kind: "demo", index: 0, sim: { handle: () => [] } })
      : new DeviceConnection({ kind: "desktop", port: "COM3" }, { invoke: () => Promise.reject(new Error("no line in this test")) });
  const logs: TraceLog[] = [];
  const targets: BackupTarget[] = [];
  const connection = {
    source: real.source,
    run(flow: DrivableFlow, log?: TraceLog, target?: BackupTarget) {
      logs.push(log!);
      targets.push(target);
      return real.run(flow, log, target);
    },
  };
  const written: { name: string; bytes: number[] }[] = [];
  const chooser = vi.fn(async (suggested: string): Promise<BackupFile | null> => ({
    name: `C:\\Sicherung\\${suggested}`,
    write: async (bytes) => {
      written.push({ name: suggested, bytes: Array.from(bytes) });
    },
  }));
  const closed: CloseOutcome[] = [];
  const writtenSteps: WrittenStep[][] = [];
  const make = (steps: ReviewStep[]) =>
    new ReviewSession({
      steps,
      device: "ra9202",
      connection,
      engine,
      chooseBackupFile: chooser,
      onClose: (o, w) => {
        closed.push(o);
        writtenSteps.push([...w]);
      },
      now: () => NOW,
    });
  return { make, prepared, commits, plans, logs, targets, chooser, written, closed, writtenSteps };
}

const steps: WriteStep[] = [
  { block: "config", sets: { relayMode: "pulse" } },
  { block: "info", sets: { deviceTag: "P-101" }, derived: [] },
];

describe("review session", () => {
  it("skips a step with nothing to write and goes straight to the plan of the next", async () => {
    const h = harness({
      config: { prepare: planned("config", []) },
      info: { prepare: planned("info", [change("deviceTag", "TAGNO", "P-101")]) },
    });
    const s = h.make(steps);
    await s.start();
    expect(s.state.index).toBe(1);
    expect(s.state.phase).toEqual({
      kind: "plan",
      result: { changes: [{ ...change("deviceTag", "TAGNO", "P-101"), derived: false }], backupName: "ra9202_info_loc3-0x80.bin", block: "info" },
    });
    expect(h.prepared[0]).toEqual(["ra9202", "config", '{"relayMode":"pulse"}', "QELVA PWA", 1, 1, 2027]);
    // The empty plan of the first step was released.
    expect(h.plans[0].freed).toBe(true);
  });

  it("keeps the values the planning sets by itself apart from the ones asked for", async () => {
    const byProgram = [
      change("deviceTag", "TAGNO", "P-101"),
      { ...change("configuredBy", "OTHER TOOL", "QELVA PWA"), derived: true },
      { ...change("configDate", "2025-01-02", "2027-01-01"), derived: "yes" },
    ];
    const h = harness({ config: { prepare: planned("config", []) }, info: { prepare: planned("info", byProgram) } });
    const s = h.make(steps);
    await s.start();
    const phase = s.state.phase;
    expect(phase.kind === "plan" && phase.result.changes.map((c) => [c.field, c.derived])).toEqual([
      ["deviceTag", false],
      ["configuredBy", true],
      ["configDate", false],
    ]);
  });

  it("writes both steps and closes as written, with one trace log for every flow", async () => {
    const h = harness({
      config: { prepare: planned("config", [change("relayMode", "direct", "pulse")]) },
      info: { prepare: planned("info", [change("deviceTag", "TAGNO", "P-101")]) },
    });
    const s = h.make(steps);
    await s.start();
    await s.write(false);
    expect(s.state).toMatchObject({ index: 1, anyWritten: true, phase: { kind: "plan" } });
    await s.write(false);
    expect(h.closed).toEqual(["written"]);
    expect(h.commits).toEqual(["config", "info"]);
    expect(h.targets).toEqual([undefined, "skip", undefined, "skip"]);
    expect(new Set(h.logs).size).toBe(1);
    expect(h.logs[0]).toBe(s.log);
  });

  it("back after one written step reports partly; back before any reports cancelled", async () => {
    const scripts = {
      config: { prepare: planned("config", [change("relayMode", "direct", "pulse")]) },
      info: { prepare: planned("info", [change("deviceTag", "TAGNO", "P-101")]) },
    };
    const h = harness(scripts);
    const s = h.make(steps);
    await s.start();
    await s.write(false);
    s.back();
    expect(h.closed).toEqual(["partly"]);
    // The plan left uncommitted is released.
    expect(h.plans[1].freed).toBe(true);

    const h2 = harness(scripts);
    const s2 = h2.make(steps);
    await s2.start();
    s2.back();
    expect(h2.closed).toEqual(["cancelled"]);
  });

  it.each([
    ["an empty change list", { prepare: planned("config", []) }],
    ["no plan at all", { prepare: { done: true, ok: null }, plan: false }],
  ])("shows nothing to write for %s; close reports cancelled", async (_name, script) => {
    const h = harness({ config: script });
    const s = h.make([steps[0]]);
    await s.start();
    expect(s.state.phase).toEqual({ kind: "nothing" });
    s.close();
    expect(h.closed).toEqual(["cancelled"]);
  });

  it("a refused plan fails with its code and text; later steps are not planned", async () => {
    const h = harness({
      config: { prepare: { done: true, error: "device is SIL locked", code: "silActive" } },
      info: { prepare: planned("info", [change("deviceTag", "TAGNO", "P-101")]) },
    });
    const s = h.make(steps);
    await s.start();
    expect(s.state.phase).toEqual({
      kind: "failed",
      during: "planning",
      problem: { code: "silActive", detail: "device is SIL locked" },
      backupFile: null,
    });
    expect(h.prepared).toHaveLength(1);
    s.back(); // not a button of this phase
    s.close();
    expect(h.closed).toEqual(["failed"]);
  });

  it("a write that fails mid-way shows the device state and keeps the backup file's name", async () => {
    const h = harness({
      config: {
        prepare: planned("config", [change("relayMode", "direct", "pulse")]),
        commit: () => ({
          done: true,
          error: "telegram 2 of 3 (Loc 3 @0xA0) failed: no answer; device: partly written: restore the previous configuration",
          code: "writeFailed",
          state: "mixed",
        }),
      },
    });
    const s = h.make([steps[0]]);
    await s.start();
    await s.write(true);
    const suggested = "20261231_233005_ra9202_config_loc3-0x80.bin";
    expect(h.chooser).toHaveBeenCalledWith(suggested);
    // The chosen file received the bytes, not a file under the engine's name.
    expect(h.written).toEqual([{ name: suggested, bytes: [1, 2, 3] }]);
    expect(s.state.phase).toMatchObject({
      kind: "failed",
      during: "writing",
      problem: { code: "writeFailed", state: "mixed", detail: expect.stringContaining("telegram 2 of 3") },
      backupFile: `C:\\Sicherung\\${suggested}`,
    });
  });

  it("cancelling the save dialog stays in the plan and writes nothing", async () => {
    const h = harness({ config: { prepare: planned("config", [change("relayMode", "direct", "pulse")]) } });
    h.chooser.mockResolvedValueOnce(null);
    const s = h.make([steps[0]]);
    await s.start();
    await s.write(true);
    expect(s.state).toMatchObject({ phase: { kind: "plan" }, busy: false });
    expect(h.commits).toEqual([]);
    await s.write(true);
    expect(h.closed).toEqual(["written"]);
  });

  it("ignores further presses while the save dialog is open", async () => {
    const h = harness({ config: { prepare: planned("config", [change("relayMode", "direct", "pulse")]) } });
    let answer: (f: BackupFile | null) => void = () => {};
    h.chooser.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const s = h.make([steps[0]]);
    await s.start();
    const first = s.write(true);
    expect(s.state.busy).toBe(true);
    await s.write(true);
    await s.write(false);
    s.back();
    expect(h.chooser).toHaveBeenCalledTimes(1);
    answer({ name: "b.bin", write: async () => {} });
    await first;
    expect(h.commits).toEqual(["config"]);
    expect(h.closed).toEqual(["written"]);
  });

  it("a backup file that cannot be written ends the commit as backupFailed", async () => {
    const h = harness({ config: { prepare: planned("config", [change("relayMode", "direct", "pulse")]) } });
    h.chooser.mockResolvedValueOnce({ name: "x.bin", write: () => Promise.reject(new Error("disk full")) });
    const s = h.make([steps[0]]);
    await s.start();
    await s.write(true);
    // The file was chosen but holds no backup: the dialog names none.
    expect(s.state.phase).toEqual({
      kind: "failed",
      during: "writing",
      problem: { code: "backupFailed", detail: "backup: disk full" },
      backupFile: null,
    });
  });

  it("names a backup file only once the commit has saved the backup in it", async () => {
    const changed = { done: true, error: "block config changed since the plan", code: "changedSincePlan", state: "unchanged" };
    const h = harness({
      config: { prepare: planned("config", [change("relayMode", "direct", "pulse")]), refusedBeforeBackup: changed },
    });
    const s = h.make([steps[0]]);
    await s.start();
    await s.write(true);
    expect(h.chooser).toHaveBeenCalledTimes(1);
    expect(h.written).toEqual([]);
    expect(s.state.phase).toMatchObject({ kind: "failed", problem: { code: "changedSincePlan" }, backupFile: null });
  });

  it.each([
    ["with a backup", true, [false, true]],
    ["without a backup", false, [false]],
  ] as const)("while writing %s, the backup is said to be saved only once it is", async (_name, withBackup, seen) => {
    const h = harness({ config: { prepare: planned("config", [change("relayMode", "direct", "pulse")]) } });
    const s = h.make([steps[0]]);
    const saved: boolean[] = [];
    s.subscribe((state) => {
      if (state.phase.kind === "writing" && saved.at(-1) !== state.phase.backupSaved) saved.push(state.phase.backupSaved);
    });
    await s.start();
    await s.write(withBackup);
    expect(saved).toEqual(seen);
    expect(h.closed).toEqual(["written"]);
  });

  it("with the demo, write asks for no file and the backup counts as saved", async () => {
    const h = harness({ config: { prepare: planned("config", [change("relayMode", "direct", "pulse")]) } }, "demo");
    const s = h.make([steps[0]]);
    expect(s.demo).toBe(true);
    await s.start();
    await s.write(true);
    expect(h.chooser).not.toHaveBeenCalled();
    expect(typeof h.targets[1]).toBe("function");
    expect(h.closed).toEqual(["written"]);
  });

  it("an engine refusal while making a flow is shown as a problem, not thrown", async () => {
    const h = harness({});
    const s = h.make([{ block: "config", sets: {} }]);
    await s.start();
    expect(s.state.phase).toMatchObject({ kind: "failed", problem: { code: "unknown" } });
  });
});

describe("review session restoring a backup", () => {
  const FILE = "20261130_101500_ra9202_config_loc3-0x80.bin";
  const bytes = Uint8Array.from([0x31, 0x14, 0xff]);
  const restoreStep: ReviewStep = { restore: { fileName: FILE, bytes } };
  const restored = (changes: object[], facts: { damaged?: boolean; identical?: boolean } = {}) => {
    const done = planned("config", changes);
    return { ...done, ok: { ...done.ok, restore: { file: FILE, damaged: false, identical: false, ...facts } } };
  };

  it("plans from the file's name and bytes, then backs up, writes and records the block the plan names", async () => {
    const h = harness({ [FILE]: { prepare: restored([change("relayMode", "pulse", "direct")], { damaged: true }) } });
    const s = h.make([restoreStep]);
    await s.start();
    expect(h.prepared).toEqual([["ra9202", FILE, bytes, "QELVA PWA", 1, 1, 2027]]);
    expect(s.state.phase).toEqual({
      kind: "plan",
      result: {
        changes: [{ ...change("relayMode", "pulse", "direct"), derived: false }],
        backupName: "ra9202_config_loc3-0x80.bin",
        block: "config",
        restore: { damaged: true, identical: false },
      },
    });
    await s.write(true);
    // The current content is saved first, under a name of its own: the chosen backup is never overwritten.
    expect(h.chooser).toHaveBeenCalledWith("20261231_233005_ra9202_config_loc3-0x80.bin");
    expect(h.written).toEqual([{ name: "20261231_233005_ra9202_config_loc3-0x80.bin", bytes: [1, 2, 3] }]);
    expect(h.commits).toEqual([FILE]);
    expect(h.closed).toEqual(["written"]);
    expect(h.writtenSteps[0]).toEqual([
      {
        block: "config",
        changes: [{ ...change("relayMode", "pulse", "direct"), derived: false }],
        derived: [],
        backupFile: "C:\\Sicherung\\20261231_233005_ra9202_config_loc3-0x80.bin",
      },
    ]);
  });

  it.each([
    ["a backup of another block", { done: true, error: "ra9202_info_hr0.bin is a backup of a rozOviz block 'info'", code: "backupMismatch" }, "backupMismatch"],
    ["a SIL-locked device", { done: true, error: "device is SIL locked (confStatus 'LOCK')", code: "silActive" }, "silActive"],
    ["a plan that names no block", { done: true, ok: { changes: [change("relayMode", "pulse", "direct")], backupName: "x.bin" } }, "unknown"],
  ])("%s fails before anything is written", async (_name, prepare, code) => {
    const h = harness({ [FILE]: { prepare } });
    const s = h.make([restoreStep]);
    await s.start();
    expect(s.state.phase).toMatchObject({ kind: "failed", problem: { code }, backupFile: null });
    expect(h.plans.every((p) => p.freed)).toBe(true);
    expect(h.commits).toEqual([]);
    s.close();
    expect(h.closed).toEqual(["failed"]);
  });

  it("has nothing to write only when the device holds the backup, not when no shown value differs", async () => {
    const identical = harness({ [FILE]: { prepare: restored([], { identical: true }) } });
    const s = identical.make([restoreStep]);
    await s.start();
    expect(s.state.phase).toEqual({ kind: "nothing" });

    // The backup differs in bytes no field shows: they are written back all the same.
    const hidden = harness({ [FILE]: { prepare: restored([]) } });
    const t = hidden.make([restoreStep]);
    await t.start();
    expect(t.state.phase).toMatchObject({ kind: "plan", result: { changes: [], restore: { identical: false } } });
    await t.write(false);
    expect(hidden.commits).toEqual([FILE]);
    expect(hidden.closed).toEqual(["written"]);
  });
});

describe("review session when the connection goes", () => {
  const scripts = () => ({
    config: { prepare: planned("config", [change("relayMode", "direct", "pulse")]) },
    info: { prepare: planned("info", [change("deviceTag", "TAGNO", "P-101")]) },
  });

  it("a write under way ends and is shown; the next step is not planned", async () => {
    const h = harness(scripts());
    const s = h.make(steps);
    await s.start();
    const writing = s.write(false);
    s.connectionGone();
    await writing;
    expect(s.state).toMatchObject({ index: 0, anyWritten: true, phase: { kind: "written" } });
    expect(h.prepared).toHaveLength(1);
    expect(h.closed).toEqual([]);
    s.close();
    expect(h.closed).toEqual(["partly"]);
  });

  it("a plan waiting for the user, or one that arrives afterwards, is dropped unwritten", async () => {
    const waiting = harness(scripts());
    const s = waiting.make(steps);
    await s.start();
    s.connectionGone();
    expect(waiting.closed).toEqual(["cancelled"]);
    expect(waiting.plans[0].freed).toBe(true);

    const arriving = harness(scripts());
    const t = arriving.make(steps);
    const planning = t.start();
    t.connectionGone();
    await planning;
    expect(arriving.closed).toEqual(["cancelled"]);
    expect(arriving.plans[0].freed).toBe(true);
    expect(arriving.commits).toEqual([]);
  });
});

describe("backup name", () => {
  it.each([
    [Date.UTC(2026, 0, 2, 3, 4, 5), "20260102_030405"],
    [Date.UTC(2026, 11, 31, 23, 59, 59), "20261231_235959"],
  ])("formats %s in UTC as %s", (ms, expected) => {
    expect(backupTimestamp(new Date(ms))).toBe(expected);
  });
});

describe("after the dialog", () => {
  it.each([
    ["cancelled", { clearEdits: false, readAgain: false, notice: "keep" }],
    ["written", { clearEdits: true, readAgain: true, notice: "written" }],
    ["partly", { clearEdits: false, readAgain: true, notice: null }],
    ["failed", { clearEdits: false, readAgain: true, notice: null }],
  ] as const)("%s", (outcome, expected) => {
    expect(afterClose(outcome)).toEqual(expected);
  });
});

describe("the title of a failure", () => {
  it.each([
    ["a planning read the line lost", "planning", "transfer", "readFailed"],
    ["a planning read the device answered wrongly", "planning", "device", "readFailed"],
    ["a planning that found no device", "planning", "noDevice", "readFailed"],
    ["a port gone while planning", "planning", "io", "readFailed"],
    ["a value the device does not take", "planning", "valueRefused", "writeFailed"],
    ["a locked device", "planning", "silActive", "writeFailed"],
    ["a damaged block", "planning", "corruptBlock", "writeFailed"],
    ["a line lost while writing", "writing", "transfer", "writeFailed"],
    ["a backup not saved", "writing", "backupFailed", "writeFailed"],
  ] as const)("%s: %s", (_name, during, code, title) => {
    expect(failureTitle(during, { code, detail: "" })).toBe(title);
  });

  it("a planning whose read failed is marked as failed while planning", async () => {
    const h = harness({ config: { prepare: { done: true, error: "no answer", code: "transfer" } } });
    const s = h.make([steps[0]]);
    await s.start();
    expect(s.state.phase).toMatchObject({ kind: "failed", during: "planning", problem: { code: "transfer" } });
  });
});
