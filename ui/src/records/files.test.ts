import { describe, expect, it } from "vitest";
import { saveLiveCsv, saveReport, saveWriteRecord, type RecordsEngine } from "./files";
import type { Lang } from "../texts";

// The engine's renderers stand in with fixed texts: only the names the page offers are looked at here.
const records: RecordsEngine = {
  configurationReport: () => "<html>",
  writeRecord: () => "<html>",
  liveCsv: () => "t\n",
  supportFile: () => "{}",
};

const now = new Date(Date.UTC(2026, 11, 14, 9, 41, 5));

async function namesIn(lang: Lang, serial: string | undefined): Promise<string[]> {
  const names: string[] = [];
  const save = async (name: string) => {
    names.push(name);
    return "saved" as const;
  };
  const device = "ve3114";
  await saveReport({ document: {}, device, serial, lang }, save, now, records);
  await saveWriteRecord({ record: { found: {}, left: {}, steps: [], outcome: "written" }, device, serial, lang }, save, now, records);
  await saveLiveCsv({ snapshot: {}, samples: [], device, serial, lang }, save, now, records);
  return names;
}

describe("names of saved records", () => {
  it.each([
    ["en", "230314117", ["ve3114_230314117_report.html", "20261214_094105_ve3114_230314117_record.html", "20261214_094105_ve3114_230314117_live_values.csv"]],
    ["de", "230314117", ["ve3114_230314117_bericht.html", "20261214_094105_ve3114_230314117_protokoll.html", "20261214_094105_ve3114_230314117_messwerte.csv"]],
    ["en", undefined, ["ve3114_device_report.html", "20261214_094105_ve3114_device_record.html", "20261214_094105_ve3114_device_live_values.csv"]],
    ["de", undefined, ["ve3114_geraet_bericht.html", "20261214_094105_ve3114_geraet_protokoll.html", "20261214_094105_ve3114_geraet_messwerte.csv"]],
  ] as const)("follow the page's language (%s, serial %s)", async (lang, serial, expected) => {
    expect(await namesIn(lang, serial)).toEqual(expected);
  });
});
