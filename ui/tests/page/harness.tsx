// Draws the device page alone, as the application would, for the browser
// test: the scenario comes from the address, and what the page hands out
// (write steps, saved files, backups chosen for a restore, leaving) is
// recorded on window for the test.

import "@fontsource/noto-sans/400.css";
import "@fontsource/noto-sans/500.css";
import "@fontsource/noto-sans/600.css";
import "@fontsource/noto-sans-mono/400.css";
import "@fontsource/material-icons/400.css";
import { render } from "preact";
import { useState } from "preact/hooks";
import { initEngine } from "../../src/engine";
import { DevicePage, type PageNotice, type PageTab, type SaveFile } from "../../src/page";
import type { ConfigDocument, Edits, Lang, Texts, WriteStep } from "../../src/page/model";
import { descriptionText, factoryDocument, withFields } from "../../src/page/testing/fixtures";
import { ProblemNotice } from "../../src/app/ProblemNotice";
import { TextsProvider, text, type TextKey, type TextParams } from "../../src/texts";

interface Record {
  writes: WriteStep[][];
  saved: Array<{ name: string; mime: string; text: string }>;
  left: number;
  saveOutcome: "saved" | "cancelled";
  /** The backup files chosen for a restore, by name and size. */
  restores: Array<{ name: string; size: number }>;
}

const record: Record = { writes: [], saved: [], left: 0, saveOutcome: "saved", restores: [] };
(window as unknown as { record: Record }).record = record;

const query = new URLSearchParams(location.search);
const device = query.get("device") ?? "ve3114";
const lang = (query.get("lang") ?? "en") as Lang;
const connected = query.has("connected");

function startDocument(): ConfigDocument {
  let doc: ConfigDocument = factoryDocument(device, query.get("variant") ?? undefined);
  if (query.has("sil")) doc = withFields(doc, "config", { enableSil: true });
  if (query.has("serial")) doc = { ...doc, blocks: { ...doc.blocks, factory: { fields: { mainSerNr: query.get("serial")! } } } };
  return doc;
}

// The application's own text table, so a key the page asks for that the table lacks shows up here.
const t: Texts = (key, params) => text(lang, key as TextKey, params as TextParams | undefined);

const saveFile: SaveFile = async (name, mime, bytes) => {
  if (record.saveOutcome === "saved") record.saved.push({ name, mime, text: new TextDecoder().decode(bytes) });
  return record.saveOutcome;
};

function Harness() {
  const [document, setDocument] = useState(startDocument);
  const [edits, setEdits] = useState<Edits>({});
  const [notice, setNotice] = useState<PageNotice | null>(null);
  const [tab, setTab] = useState<PageTab>("config");
  return (
    <TextsProvider lang={lang}>
    <DevicePage
      description={descriptionText(device)}
      document={document}
      connection={connected ? { demo: query.has("demo") } : null}
      lang={lang}
      t={t}
      edits={edits}
      onEdits={setEdits}
      notice={notice}
      onNotice={setNotice}
      tab={tab}
      onTab={setTab}
      onWrite={(steps) => record.writes.push(steps)}
      onDocument={setDocument}
      onDisconnect={() => record.left++}
      onRestore={(file) => record.restores.push({ name: file.name, size: file.size })}
      saveFile={saveFile}
      diagnostics={<p id="diagnostics">diagnostics</p>}
      renderProblem={(problem) => <ProblemNotice problem={problem} loaded />}
    />
    </TextsProvider>
  );
}

// The page runs on the engine's configuration rules, as in the application.
void initEngine().then(() => render(<Harness />, window.document.getElementById("app")!));
