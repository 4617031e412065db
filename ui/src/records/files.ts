// Handing records to the user: the engine renders them (the same files the
// command line writes), the page names them and saves them through the
// application's one save service, as it saves configuration files.

import {
  configurationReport,
  liveCsv,
  supportFile,
  writeRecord,
  type CsvSample,
  type RecordMeta,
  type SupportInput,
  type WriteRecordInput,
} from "../engine";
import type { SaveFile, SaveOutcome } from "../files/save";
// Records begin with the moment in UTC, as backup files do.
import { backupTimestamp as fileTimestamp } from "../review/session";
import { text, type Lang } from "../texts";

/** The engine's renderers; tests hand in their own. */
export interface RecordsEngine {
  configurationReport(document: unknown, meta: RecordMeta): string;
  writeRecord(record: WriteRecordInput, meta: RecordMeta): string;
  liveCsv(snapshot: unknown, samples: readonly CsvSample[], lang: Lang): string;
  supportFile(input: SupportInput): string;
}

export const engineRecords: RecordsEngine = { configurationReport, writeRecord, liveCsv, supportFile };

/** The program's version and build, as the footer shows them. */
export const PROGRAM = { version: __APP_VERSION__, build: __BUILD_ID__ };

/** The moment as the chosen language writes it, with the time zone: the record's date line. */
export function dateText(lang: Lang, now: Date): string {
  return new Intl.DateTimeFormat(lang === "de" ? "de-DE" : "en-GB", {
    dateStyle: "medium",
    timeStyle: "long",
  }).format(now);
}

export function recordMeta(lang: Lang, now: Date): RecordMeta {
  return { lang, version: PROGRAM.version, build: PROGRAM.build, date: dateText(lang, now) };
}

/** device id + "_" + serial number (the language's word for device without one), as configuration files are named. */
export function deviceFileBase(device: string, serial: string | undefined, lang: Lang): string {
  return `${device}_${serial ?? text(lang, "fileNameDevice")}`;
}

const utf8 = new TextEncoder();

function save(saveFile: SaveFile, name: string, mime: string, text: string): Promise<SaveOutcome> {
  return saveFile(name, mime, utf8.encode(text));
}

export interface ReportRequest {
  document: unknown;
  device: string;
  serial: string | undefined;
  lang: Lang;
}

export function saveReport(
  request: ReportRequest,
  saveFile: SaveFile,
  now: Date = new Date(),
  records: RecordsEngine = engineRecords,
): Promise<SaveOutcome> {
  const html = records.configurationReport(request.document, recordMeta(request.lang, now));
  return save(saveFile, `${deviceFileBase(request.device, request.serial, request.lang)}_${text(request.lang, "fileNameReport")}.html`, "text/html", html);
}

export interface RecordRequest {
  record: WriteRecordInput;
  device: string;
  serial: string | undefined;
  lang: Lang;
}

export function saveWriteRecord(
  request: RecordRequest,
  saveFile: SaveFile,
  now: Date = new Date(),
  records: RecordsEngine = engineRecords,
): Promise<SaveOutcome> {
  const html = records.writeRecord(request.record, recordMeta(request.lang, now));
  const name = `${fileTimestamp(now)}_${deviceFileBase(request.device, request.serial, request.lang)}_${text(request.lang, "fileNameRecord")}.html`;
  return save(saveFile, name, "text/html", html);
}

/** A byte order mark first: spreadsheet programs then read the labels' umlauts and units right. */
const BOM = "\uFEFF";

export function saveLiveCsv(
  request: { snapshot: unknown; samples: readonly CsvSample[]; device: string; serial: string | undefined; lang: Lang },
  saveFile: SaveFile,
  now: Date = new Date(),
  records: RecordsEngine = engineRecords,
): Promise<SaveOutcome> {
  const csv = records.liveCsv(request.snapshot, request.samples, request.lang);
  const name = `${fileTimestamp(now)}_${deviceFileBase(request.device, request.serial, request.lang)}_${text(request.lang, "fileNameLive")}.csv`;
  return save(saveFile, name, "text/csv", BOM + csv);
}

export function saveSupportFile(
  input: Omit<SupportInput, "version" | "build" | "created" | "platform">,
  saveFile: SaveFile,
  now: Date = new Date(),
  records: RecordsEngine = engineRecords,
): Promise<SaveOutcome> {
  const text = records.supportFile({
    ...input,
    version: PROGRAM.version,
    build: PROGRAM.build,
    created: now.toISOString(),
    platform: platform(),
  });
  return save(saveFile, `${fileTimestamp(now)}_qelva_support.json`, "application/json", text);
}

/** Where the page runs: desktop program or browser, and what the browser says of itself. */
function platform(): Record<string, string> {
  const nav = typeof navigator === "undefined" ? undefined : navigator;
  return {
    variant: __QELVA_WEB__ ? "browser" : "desktop",
    userAgent: nav?.userAgent ?? "",
    language: nav?.language ?? "",
  };
}
