import { describe, expect, it } from "vitest";
import { guardLeavingWhileWriting, type LeaveTarget } from "./leave_guard";
import type { ReviewPhase, ReviewState } from "./session";

/** A session whose phase the test sets, announcing each change as the real one does. */
function session(first: ReviewPhase) {
  const listeners = new Set<(state: ReviewState) => void>();
  const s = {
    state: { index: 0, phase: first, anyWritten: false, busy: false } as ReviewState,
    subscribe(listener: (state: ReviewState) => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    enter(phase: ReviewPhase) {
      s.state = { ...s.state, phase };
      for (const listener of listeners) listener(s.state);
    },
  };
  return s;
}

/** The window's beforeunload listeners, and what leaving the page would do now. */
function page() {
  const listeners = new Set<(event: BeforeUnloadEvent) => void>();
  const target: LeaveTarget = {
    addEventListener: (_type, listener) => void listeners.add(listener),
    removeEventListener: (_type, listener) => void listeners.delete(listener),
  };
  const leave = () => {
    const event = { defaultPrevented: false, returnValue: "", preventDefault() { event.defaultPrevented = true; } };
    for (const listener of listeners) listener(event as unknown as BeforeUnloadEvent);
    return { asked: event.defaultPrevented, message: event.returnValue, listeners: listeners.size };
  };
  return { target, leave };
}

const MESSAGE = "The device is being written.";

describe("leaving the page while writing", () => {
  it("asks only while a block is written, through one listener, from the commit to its outcome", () => {
    const s = session({ kind: "planning" });
    const p = page();
    guardLeavingWhileWriting(s, MESSAGE, p.target);
    const seen: [string, boolean][] = [];
    const phases: ReviewPhase[] = [
      { kind: "plan", result: { changes: [], backupName: "b.bin" } },
      { kind: "writing", backupSaved: false },
      { kind: "writing", backupSaved: true },
      { kind: "planning" },
      { kind: "plan", result: { changes: [], backupName: "b.bin" } },
      { kind: "writing", backupSaved: false },
      { kind: "failed", during: "writing", problem: { code: "writeFailed", detail: "mixed" }, backupFile: null },
      { kind: "closed", outcome: "failed" },
    ];
    for (const phase of phases) {
      s.enter(phase);
      const left = p.leave();
      expect(left.listeners).toBeLessThanOrEqual(1);
      seen.push([phase.kind, left.asked]);
      if (left.asked) expect(left.message).toBe(MESSAGE);
    }
    expect(seen).toEqual([
      ["plan", false],
      ["writing", true],
      ["writing", true],
      ["planning", false],
      ["plan", false],
      ["writing", true],
      ["failed", false],
      ["closed", false],
    ]);
  });

  it("asks from the start when it begins during a write, and no longer once it stops", () => {
    const s = session({ kind: "writing", backupSaved: false });
    const p = page();
    const stop = guardLeavingWhileWriting(s, MESSAGE, p.target);
    expect(p.leave().asked).toBe(true);
    stop();
    expect(p.leave()).toEqual({ asked: false, message: "", listeners: 0 });
    s.enter({ kind: "writing", backupSaved: true });
    expect(p.leave().asked).toBe(false);
  });
});
