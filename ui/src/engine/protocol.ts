// The step protocol between a flow and its host, as JSON values.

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

export type Step =
  | { do: "open"; baud: number; rts: boolean; dtr: boolean }
  | { do: "discard" }
  | { do: "transact"; bytes: number[]; timeoutMs: number }
  | { do: "sleep"; ms: number }
  | { do: "saveBackup"; name: string; bytes: number[] }
  | { do: "note"; text: string };

/** The last object of a flow. */
export type Done =
  | { done: true; ok: unknown; error?: undefined }
  | { done: true; error: string; code?: string; state?: string };

/** Device state codes reported with a failed write. */
export type DeviceStateCode = "unchanged" | "written" | "mixed" | "unknown";
