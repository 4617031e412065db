// The shared table of driver cases (host/driver/tests/driver_cases.json): the
// native driver is held to the same table, so both answer every step, and
// every step they cannot read, alike and write the same trace.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, test } from "vitest";
import { hex } from "./hex";
import { driveFlow, type BackupTarget } from "./drive";
import type { Link } from "./link";
import { TraceLog } from "./trace";
import { ScriptFlow, type Reply } from "./testing/script-flow";

type Scripted = number[] | { fails: string };

interface Case {
  name: string;
  steps: (object | string)[];
  link?: { instant?: boolean; open?: { fails: string }; discards?: Scripted[]; answers?: Scripted[] };
  backup?: "skip" | "none" | "store" | { fails: string };
  expected: {
    replies: unknown[][];
    calls: string[];
    sleeps?: number[];
    backups?: [string, number[]][];
    lines: string[];
    text: string;
  };
}

const path = fileURLToPath(new URL("../../../host/driver/tests/driver_cases.json", import.meta.url));
const table = JSON.parse(readFileSync(path, "utf8")) as { wallMs: number; cases: Case[] };

function take(queue: Scripted[]): Uint8Array {
  const next = queue.shift();
  if (next === undefined) return new Uint8Array(0);
  if (!Array.isArray(next)) throw new Error(next.fails);
  return Uint8Array.from(next);
}

class TableLink implements Link {
  readonly instant: boolean;
  readonly calls: string[] = [];
  readonly #script: NonNullable<Case["link"]>;
  readonly #discards: Scripted[];
  readonly #answers: Scripted[];

  constructor(script: Case["link"] = {}) {
    this.#script = script;
    this.instant = script.instant ?? false;
    this.#discards = [...(script.discards ?? [])];
    this.#answers = [...(script.answers ?? [])];
  }

  async open(baud: number, rts: boolean, dtr: boolean): Promise<void> {
    this.calls.push(`open ${baud} ${rts} ${dtr}`);
    if (this.#script.open) throw new Error(this.#script.open.fails);
  }

  async discard(): Promise<Uint8Array> {
    this.calls.push("discard");
    return take(this.#discards);
  }

  async transact(request: Uint8Array, _expectedLen: unknown, timeoutMs: number): Promise<Uint8Array> {
    this.calls.push(`transact ${hex(request)} ${timeoutMs}`);
    return take(this.#answers);
  }

  async close(): Promise<void> {}
}

// A reply in the table's notation: the event, with its bytes or its text where it carries one.
function notation(reply: Reply): unknown[] {
  if (reply.event === "received") return [reply.event, reply.bytes];
  if (reply.event === "failed") return [reply.event, reply.errorText];
  return [reply.event];
}

describe("the shared driver cases", () => {
  test.each(table.cases.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    const sleeps: number[] = [];
    const clock = { now: () => 0, sleep: async (ms: number) => void sleeps.push(ms) };
    const stored: [string, number[]][] = [];
    const target = c.backup ?? "none";
    let backup: BackupTarget;
    if (target === "skip") backup = "skip";
    else if (target === "none") backup = undefined;
    else if (target === "store") backup = (name, bytes) => void stored.push([name, Array.from(bytes)]);
    else backup = () => Promise.reject(new Error(target.fails));
    const flow = new ScriptFlow(c.steps);
    const link = new TableLink(c.link);
    const log = new TraceLog(() => table.wallMs);

    expect(await driveFlow(flow, link, log, backup, { clock, record: () => {} })).toEqual({ ok: null });
    expect(flow.replies.map(notation)).toEqual(c.expected.replies);
    expect(link.calls).toEqual(c.expected.calls);
    if (c.expected.sleeps) expect(sleeps).toEqual(c.expected.sleeps);
    if (c.expected.backups) expect(stored).toEqual(c.expected.backups);
    expect(log.lines).toEqual(c.expected.lines);
    expect(log.text()).toBe(c.expected.text);
  });
});
