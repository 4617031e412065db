// The records a technician hands over, made by the engine for the page as
// for the command line: the configuration report and the as-found/as-left
// record (HTML files), live values as CSV and the support file (JSON). One
// renderer, so the page's file equals the command line's for the same
// configuration. Inputs cross as JSON text; a refusal arrives as EngineError.

import { engine, EngineError, resultText, withInputs } from "./instance";

/** Who made a file and when; `date` is the moment as the page writes it in `lang`. */
export interface RecordMeta {
  lang: "de" | "en";
  version: string;
  build: string;
  date: string;
}

/** One written block: the plan's changes (document units), the ids the tool derived, the backup file saved before it. */
export interface WrittenStep {
  block: string;
  changes: ReadonlyArray<{ field: string; old: unknown; new: unknown }>;
  derived: readonly string[];
  backupFile?: string;
}

export interface WriteRecordInput {
  /** The configuration as read before writing, and as read again after. */
  found: unknown;
  left: unknown;
  steps: readonly WrittenStep[];
  /** A text key: "written", or a device state's key. */
  outcome: string;
}

/** One live sample: milliseconds since 1970 and the measured numbers by "block.field". */
export interface CsvSample {
  t: number;
  values: Readonly<Record<string, number>>;
}

export interface SupportInput {
  problem: { code: string; message: string; detail: string; state?: string };
  /** The configuration on screen, when there is one: only its identity is taken. */
  document?: unknown;
  device?: string;
  trace: readonly string[];
  steps: readonly unknown[];
  version: string;
  build: string;
  platform: unknown;
  created: string;
}

function call(run: (args: [number, number][]) => number, inputs: readonly string[]): string {
  const [rc, text] = withInputs(inputs, (args) => {
    const rc = run(args);
    return [rc, resultText()] as const;
  });
  if (rc !== 0) throw new EngineError(text);
  return text;
}

/** The configuration report of a document, as one self-contained HTML text. */
export function configurationReport(document: unknown, meta: RecordMeta): string {
  return call(([[dp, dl], [mp, ml]]) => engine().qelva_configuration_report(dp, dl, mp, ml), [
    JSON.stringify(document),
    JSON.stringify(meta),
  ]);
}

/** The as-found/as-left record of a write, as one self-contained HTML text. */
export function writeRecord(record: WriteRecordInput, meta: RecordMeta): string {
  return call(([[rp, rl], [mp, ml]]) => engine().qelva_write_record(rp, rl, mp, ml), [
    JSON.stringify(record),
    JSON.stringify(meta),
  ]);
}

/** The samples as CSV: columns from the snapshot's measured numbers, one row per sample. */
export function liveCsv(snapshot: unknown, samples: readonly CsvSample[], lang: "de" | "en"): string {
  return call(([[dp, dl], [sp, sl], [lp, ll]]) => engine().qelva_live_csv(dp, dl, sp, sl, lp, ll), [
    JSON.stringify(snapshot),
    JSON.stringify(samples),
    lang,
  ]);
}

/** The support file's JSON text. */
export function supportFile(input: SupportInput): string {
  return call(([[p, l]]) => engine().qelva_support_file(p, l), [JSON.stringify(input)]);
}
