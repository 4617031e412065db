import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { loadBuiltEngine } from "../engine/testing/built-engine";
import { loadFileText, saveAsRead, saveEdited } from "./actions";
import { buildView, deviceFacts, setEdit, type ConfigDocument, type Edits } from "./model";
import { browserSaveFile, fileTypeOf, type SaveFile } from "./save-file";
import { description, factoryDocument } from "./testing/fixtures";

beforeAll(loadBuiltEngine);

interface Saved {
  name: string;
  mime: string;
  text: string;
}

function recorder(outcome: "saved" | "cancelled" | Error = "saved") {
  const saved: Saved[] = [];
  const save: SaveFile = async (name, mime, bytes) => {
    if (outcome instanceof Error) throw outcome;
    saved.push({ name, mime, text: new TextDecoder().decode(bytes) });
    return outcome;
  };
  return { saved, save };
}

const B2B = "ZADUDI-2DOZ-2OZU-ZAZ";

describe("saving", () => {
  it("saves the document as read under the device's serial", async () => {
    const doc = factoryDocument("ra9202", B2B);
    (doc.blocks as Record<string, unknown>).factory = { fields: { mainSerNr: "4711" } };
    const { saved, save } = recorder();
    const result = await saveAsRead(doc, deviceFacts(doc), "de", save);
    expect(result).toEqual({ kind: "saved", document: doc });
    expect(saved).toHaveLength(1);
    expect(saved[0].name).toBe("ra9202_4711.json");
    expect(saved[0].mime).toBe("application/json");
    expect(JSON.parse(saved[0].text)).toEqual(doc);
    expect(saved[0].text).toContain('\n  "device": "ra9202"');
  });

  it("saves the edited copy without a device and leaves the original alone", async () => {
    const doc = factoryDocument("ve3114");
    const view = buildView(description("ve3114"), doc, "en");
    const edits = setEdit({}, view.byKey.get("config.aOutHi")!, 99.5);
    const { saved, save } = recorder();
    const result = await saveEdited(view, edits, "de", save);
    if (result.kind !== "saved") throw new Error(result.kind);
    expect(saved[0].name).toBe("ve3114_konfiguration.json");
    const written = JSON.parse(saved[0].text) as ConfigDocument;
    expect(written.blocks.config.fields!.aOutHi).toBe(995);
    expect(result.document).toEqual(written);
    expect(doc.blocks.config.fields!.aOutHi).toBe(1500);
  });

  it("saves nothing when a check refuses the edits", async () => {
    const view = buildView(description("ve3114"), factoryDocument("ve3114"), "de");
    const edits: Edits = setEdit({}, view.byKey.get("config.aOutLo")!, null);
    const { saved, save } = recorder();
    const result = await saveEdited(view, edits, "de", save);
    expect(result).toMatchObject({ kind: "problem", problem: { code: "valueMissing", params: { field: "Temperatur bei Ausgang 0 %" } } });
    expect(saved).toEqual([]);
  });

  it.each([
    ["cancelled", "cancelled" as const, { kind: "cancelled" }],
    ["failing", new Error("disk full"), { kind: "problem", problem: { code: "unknown", detail: "disk full" } }],
  ])("reports a %s save as such", async (_name, outcome, expected) => {
    const doc = factoryDocument("rozOviz");
    const view = buildView(description("rozOviz"), doc, "en");
    expect(await saveEdited(view, {}, "de", recorder(outcome).save)).toEqual(expected);
    expect(await saveAsRead(doc, deviceFacts(doc), "de", recorder(outcome).save)).toEqual(expected);
  });
});

describe("loading a chosen file", () => {
  const view = () => buildView(description("ve3114"), factoryDocument("ve3114"), "en");

  it.each([
    ["", "not JSON"],
    ["{", "not JSON"],
    ["tag TT-1", "not JSON"],
    ["[]", "not a configuration"],
    ["null", "not a configuration"],
    ['"ve3114"', "not a configuration"],
    ['{"device":"ve3114"}', "not a configuration"],
    ['{"device":3114,"blocks":{}}', "not a configuration"],
  ])("refuses %j as a file that is %s", (text, why) => {
    expect(loadFileText(view(), "notes.json", text)).toEqual({
      kind: "problem",
      problem: { code: "fileInvalid", detail: `notes.json: ${why}` },
    });
  });

  it("tells another device's configuration apart, and takes an empty one as holding no values", () => {
    expect(loadFileText(view(), "ra.json", '{"device":"ra9202","blocks":{}}')).toEqual({ kind: "other" });
    expect(loadFileText(view(), "ve.json", '{"device":"ve3114","blocks":{}}')).toEqual({ kind: "loaded", edits: {}, count: 0, skipped: [] });
  });
});

describe("the browser's save", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("offers one JSON file type named by the extension", () => {
    expect(fileTypeOf("ve3114_geraet.json", "application/json")).toEqual({ description: "JSON", extension: ".json" });
  });

  it("writes the chosen file through the save dialog", async () => {
    const chunks: Uint8Array[] = [];
    const closed = vi.fn(async () => {});
    const picker = vi.fn(async () => ({
      name: "a.json",
      createWritable: async () => ({ write: async (b: Uint8Array) => void chunks.push(b), close: closed }),
    }));
    vi.stubGlobal("showSaveFilePicker", picker);
    const bytes = new Uint8Array([123, 125]);
    expect(await browserSaveFile("a.json", "application/json", bytes)).toBe("saved");
    expect(picker).toHaveBeenCalledWith({
      suggestedName: "a.json",
      types: [{ description: "JSON", accept: { "application/json": [".json"] } }],
    });
    expect(chunks).toEqual([bytes]);
    expect(closed).toHaveBeenCalled();
  });

  it("counts a cancelled dialog as nothing saved, and a dialog or write that fails as a failure", async () => {
    vi.stubGlobal("showSaveFilePicker", async () => {
      throw new DOMException("The user aborted a request.", "AbortError");
    });
    expect(await browserSaveFile("a.json", "application/json", new Uint8Array())).toBe("cancelled");
    // A dialog that cannot open must not pass for the user's cancel: the save did not happen.
    vi.stubGlobal("showSaveFilePicker", async () => {
      throw new TypeError("not allowed here");
    });
    await expect(browserSaveFile("a.json", "application/json", new Uint8Array())).rejects.toThrow("not allowed here");
    vi.stubGlobal("showSaveFilePicker", async () => ({
      name: "a.json",
      createWritable: async () => ({
        write: async () => {
          throw new Error("no space");
        },
        close: async () => {},
      }),
    }));
    await expect(browserSaveFile("a.json", "application/json", new Uint8Array())).rejects.toThrow("no space");
  });
});
