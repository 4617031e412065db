// The step protocol between a flow and its host. The engine module speaks it
// as JSON text; readFlowAnswer turns that text into the typed values below,
// so the rest of the page never handles an unchecked string.

/** Reply events a flow accepts in resume(). */
export type ReplyEvent =
  | "opened"
  | "discarded"
  | "received"
  | "slept"
  | "saved"
  | "skipped"
  | "noted"
  | "failed";

/** Bytes [start, start + length) of a telegram. */
export type ByteRange = readonly [start: number, length: number];

export type Step =
  | { do: "open"; baud: number; rts: boolean; dtr: boolean }
  | { do: "discard" }
  | {
      do: "transact";
      bytes: number[];
      timeoutMs: number;
      /** Request bytes that carry a secret, the frame's CRC among them: the trace writes them as "**". */
      secretTx: ByteRange[];
      /** The same for the answer, as the flow expects it. */
      secretRx: ByteRange[];
      /**
       * The shape the answer ranges hold for, present with them: the bytes the
       * answer starts with and its whole length. An answer of another shape is
       * masked by the rule of maskedAnswerBytes (link/trace.ts).
       */
      rxHead: number[];
      rxLength: number;
    }
  | { do: "sleep"; ms: number }
  | { do: "saveBackup"; name: string; bytes: number[] }
  | { do: "note"; text: string };

/** Codes of the errors a flow ends with; "unknown" when the done object names none the page knows. */
export type FlowErrorCode =
  | "io"
  | "transfer"
  | "device"
  | "noDevice"
  | "silActive"
  | "silChange"
  | "changedSincePlan"
  | "corruptBlock"
  | "backupFailed"
  | "writeFailed"
  | "unknown";

/** Device state codes reported with a failed write. */
export type DeviceStateCode = "unchanged" | "written" | "mixed" | "unknown";

/** The last object of a flow. */
export type Done =
  | { done: true; ok: unknown; error?: undefined; code?: undefined }
  | { done: true; error: string; code: FlowErrorCode; state?: DeviceStateCode; ok?: undefined };

/**
 * A step that could not be read, with the reason ("malformed step: {text}").
 * The driver answers it "failed" with the reason, as the native driver does.
 */
export interface UnreadableStep {
  unreadable: string;
}

/** What a flow answers to start() and resume(). */
export type FlowAnswer = Step | Done | UnreadableStep;

const ERROR_CODES: ReadonlySet<string> = new Set<FlowErrorCode>([
  "io",
  "transfer",
  "device",
  "noDevice",
  "silActive",
  "silChange",
  "changedSincePlan",
  "corruptBlock",
  "backupFailed",
  "writeFailed",
]);
const STATE_CODES: ReadonlySet<string> = new Set<DeviceStateCode>(["unchanged", "written", "mixed", "unknown"]);

type Fields = Record<string, unknown>;

/**
 * Reads one answer of a flow. A done object is read leniently (a missing or
 * unknown code is "unknown", an empty or unknown state none); anything else
 * must be a step of the protocol exactly, or it is an UnreadableStep.
 */
export function readFlowAnswer(text: string): FlowAnswer {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    value = undefined;
  }
  if (typeof value === "object" && value !== null && !Array.isArray(value)) {
    const fields = value as Fields;
    if ("done" in fields) return readDone(fields);
    const step = readStep(fields);
    if (step) return step;
  }
  return { unreadable: `malformed step: ${text}` };
}

function readDone(done: Fields): Done {
  if (!("error" in done)) return { done: true, ok: done.ok };
  const code = typeof done.code === "string" && ERROR_CODES.has(done.code) ? (done.code as FlowErrorCode) : "unknown";
  const failure: Done = { done: true, error: String(done.error), code };
  if (typeof done.state === "string" && STATE_CODES.has(done.state)) failure.state = done.state as DeviceStateCode;
  return failure;
}

// The same rules as the native reader (Step::from_json): whole numbers that
// fit 32 bits, bytes 0 to 255, secret ranges as pairs, secret answer ranges
// with the answer's shape; other keys are ignored.
function readStep(s: Fields): Step | undefined {
  switch (s.do) {
    case "open":
      return u32(s.baud) && typeof s.rts === "boolean" && typeof s.dtr === "boolean"
        ? { do: "open", baud: s.baud, rts: s.rts, dtr: s.dtr }
        : undefined;
    case "discard":
      return { do: "discard" };
    case "transact": {
      const secretTx = ranges(s.secretTx);
      const secretRx = ranges(s.secretRx);
      if (!byteArray(s.bytes) || !u32(s.timeoutMs) || !secretTx || !secretRx) return undefined;
      const step = { do: "transact" as const, bytes: s.bytes, timeoutMs: s.timeoutMs, secretTx, secretRx, rxHead: [] as number[], rxLength: 0 };
      if (secretRx.length === 0) return step;
      // Without the answer's shape a shifted answer could not be masked.
      if (!byteArray(s.rxHead) || !u32(s.rxLength)) return undefined;
      return { ...step, rxHead: s.rxHead, rxLength: s.rxLength };
    }
    case "sleep":
      return u32(s.ms) ? { do: "sleep", ms: s.ms } : undefined;
    case "saveBackup":
      return typeof s.name === "string" && byteArray(s.bytes) ? { do: "saveBackup", name: s.name, bytes: s.bytes } : undefined;
    case "note":
      return typeof s.text === "string" ? { do: "note", text: s.text } : undefined;
    default:
      return undefined;
  }
}

function whole(v: unknown): v is number {
  return typeof v === "number" && Number.isInteger(v) && v >= 0;
}

function u32(v: unknown): v is number {
  return whole(v) && v <= 0xffffffff;
}

function byteArray(v: unknown): v is number[] {
  return Array.isArray(v) && v.every((b) => whole(b) && b <= 0xff);
}

/** Absent is no range at all. */
function ranges(v: unknown): ByteRange[] | undefined {
  if (v === undefined) return [];
  if (!Array.isArray(v)) return undefined;
  const out: ByteRange[] = [];
  for (const r of v) {
    if (!Array.isArray(r) || r.length !== 2 || !whole(r[0]) || !whole(r[1])) return undefined;
    out.push([r[0], r[1]]);
  }
  return out;
}
