// The device page: one loaded configuration with its header, its tabs and
// the configuration editor. The edits, the notice and the tab belong to the
// application and come in as props; the page keeps only the last review or
// save failure.

import type { ComponentChildren } from "preact";
import { useEffect, useMemo, useState } from "preact/hooks";
import { deviceTitle, isInputProblem, parseDescription, toProblem, type ProblemInfo } from "../shared";
import { loadFileText, saveAsRead, saveEdited, type SaveResult } from "./actions";
import { ConfigTab } from "./ConfigTab";
import { DeviceHeader } from "./DeviceHeader";
import {
  buildView,
  buildWriteSteps,
  changedFields,
  deviceFacts,
  entryProblems,
  noticeOfLoad,
  withEntry,
  type Entries,
  outOfRange,
  limitsOf,
  type ConfigDocument,
  type Description,
  type Edits,
  type Lang,
  type PageNotice,
  type PageProblem,
  type Texts,
  type WriteStep,
} from "./model";
import { shownProblem, type RaisedProblem } from "./raised";
import { browserSaveFile, type SaveFile } from "./save-file";
import { saveReport } from "../records/files";
import "./page.css";

export type PageTab = "config" | "diag";

/** The device the configuration was read from; null for a configuration without a device. */
export interface PageConnection {
  /** connected to the simulated demo device */
  demo: boolean;
}

export interface DevicePageProps {
  /** the description text from `deviceDescription`, or the same parsed */
  description: string | Description;
  document: ConfigDocument;
  connection: PageConnection | null;
  lang: Lang;
  t: Texts;
  edits: Edits;
  onEdits(edits: Edits): void;
  notice: PageNotice | null;
  onNotice(notice: PageNotice | null): void;
  tab: PageTab;
  onTab(tab: PageTab): void;
  /** opens the review dialog with checked write steps (connected only) */
  onWrite(steps: WriteStep[]): void;
  /** the saved copy becomes the loaded document (saving without a device) */
  onDocument(document: ConfigDocument): void;
  /** disconnects, or closes a configuration without a device */
  onDisconnect(): void;
  /** writes a chosen backup file back to the device (connected only) */
  onRestore?(file: File): void;
  /** how files are handed to the user; the browser's dialog or download by default */
  saveFile?: SaveFile;
  /** the diagnostics tab's content, drawn while that tab is chosen */
  diagnostics?: ComponentChildren;
  /** draws the notice of a failed save or file load, with its technical details */
  renderProblem(problem: ProblemInfo): ComponentChildren;
  /** saves the as-found/as-left record of the write the `written` notice reports; absent when there is none */
  onSaveRecord?(): Promise<void>;
}

export function DevicePage(props: DevicePageProps) {
  const { document: doc, edits, t } = props;
  const description = useMemo(() => parseDescription(props.description), [props.description]);
  const view = useMemo(() => buildView(description, doc, props.lang), [description, doc, props.lang]);
  const facts = useMemo(() => deviceFacts(doc), [doc]);
  // A failure message speaks of the values it was raised for; once they change it no longer applies.
  const [raised, setRaised] = useState<RaisedProblem | null>(null);
  const problem = shownProblem(raised, view, edits);
  const setProblem = (p: PageProblem | null) => setRaised(p ? { problem: p, edits, document: doc } : null);
  const [busy, setBusy] = useState(false);
  const save = props.saveFile ?? browserSaveFile;
  const connected = props.connection !== null;
  const changeCount = changedFields(view, edits).length;
  // Texts that are no number in the page's language, kept as typed; they go with the edits they were typed over.
  const [entries, setEntries] = useState<Entries>({});
  useEffect(() => setEntries({}), [doc]);
  // Entries that are no number, texts too long and numbers outside their range are marked as they are
  // typed; nothing is reviewed or saved while one is.
  const outside = useMemo(() => [...entryProblems(view, entries), ...outOfRange(view, edits)], [view, entries, edits]);
  const invalid = useMemo(() => {
    const byKey = new Map<string, PageProblem>();
    for (const { field, problem: p } of outside) if (!byKey.has(field.key)) byKey.set(field.key, p);
    return byKey;
  }, [outside]);
  // The hints name the range the checks take, which follows the edits (a sensor's range its type).
  const limits = useMemo(() => limitsOf(view, edits), [view, edits]);
  const inputProblem = problem && isInputProblem(problem) ? problem : (outside[0]?.problem ?? null);

  const runSave = async (work: () => Promise<SaveResult>, onSaved?: (doc: ConfigDocument) => void) => {
    setBusy(true);
    try {
      const result = await work();
      if (result.kind === "problem") setProblem(result.problem);
      else if (result.kind === "saved") onSaved?.(result.document);
    } finally {
      setBusy(false);
    }
  };

  const saveHeader = () => void runSave(() => saveAsRead(doc, facts, props.lang, save));

  // The report shows the configuration as read or loaded, without pending edits.
  const saveReportFile = () =>
    void runSave(async () => {
      try {
        const outcome = await saveReport({ document: doc, device: doc.device, serial: facts.serial, lang: props.lang }, save);
        return outcome === "saved" ? { kind: "saved", document: doc } : { kind: "cancelled" };
      } catch (e) {
        return { kind: "problem", problem: { code: "unknown", detail: e instanceof Error ? e.message : String(e) } };
      }
    });

  const saveRecordFile = props.onSaveRecord
    ? () =>
        void runSave(async () => {
          try {
            await props.onSaveRecord?.();
            return { kind: "cancelled" };
          } catch (e) {
            return { kind: "problem", problem: { code: "unknown", detail: e instanceof Error ? e.message : String(e) } };
          }
        })
    : undefined;

  const saveFileWithEdits = () =>
    void runSave(
      () => saveEdited(view, edits, props.lang, save),
      (saved) => {
        props.onDocument(saved);
        props.onEdits({});
        props.onNotice({ key: "fileSaved" });
      },
    );

  const review = () => {
    const steps = buildWriteSteps(view, edits);
    if (!steps.ok) setProblem(steps.problem);
    else props.onWrite(steps.value);
  };

  const takeFile = async (file: File) => {
    let text: string;
    try {
      text = await file.text();
    } catch (e) {
      setProblem(toProblem(e));
      return;
    }
    const taken = loadFileText(view, file.name, text);
    if (taken.kind === "problem") {
      props.onNotice(null);
      setProblem(taken.problem);
      return;
    }
    setProblem(null);
    if (taken.kind === "loaded") {
      setEntries({});
      props.onEdits(taken.edits);
    }
    props.onNotice(noticeOfLoad(taken));
  };

  const config = (
    <ConfigTab
      view={view}
      edits={edits}
      notice={props.notice}
      inputProblem={inputProblem}
      otherProblem={problem && !isInputProblem(problem) ? props.renderProblem(problem) : null}
      invalid={invalid}
      limits={limits}
      entries={entries}
      onEntry={(key, entry) => setEntries((now) => withEntry(now, key, entry))}
      connected={connected}
      silLocked={facts.sil === "locked"}
      busy={busy}
      changeCount={changeCount}
      t={t}
      onEdits={props.onEdits}
      onFile={(file) => void takeFile(file)}
      onSaveFile={saveFileWithEdits}
      onDiscard={() => {
        setEntries({});
        props.onEdits({});
        props.onNotice(null);
        setProblem(null);
      }}
      onReview={review}
      onSaveRecord={saveRecordFile}
    />
  );

  return (
    <div class="device-page">
      <DeviceHeader
        title={deviceTitle(doc.device, doc, description)}
        facts={facts}
        connected={connected}
        demo={props.connection?.demo === true}
        busy={busy}
        t={t}
        onSave={saveHeader}
        onReport={saveReportFile}
        onDisconnect={props.onDisconnect}
        onRestore={props.onRestore}
      />
      {connected ? (
        <>
          <div class="page-tabs" role="tablist">
            {(["config", "diag"] as const).map((tab) => (
              <button
                key={tab}
                type="button"
                role="tab"
                id={`tab-${tab}`}
                aria-selected={props.tab === tab}
                aria-controls={`panel-${tab}`}
                class={props.tab === tab ? "page-tab page-tab-active" : "page-tab"}
                onClick={() => props.onTab(tab)}
              >
                {t(tab === "config" ? "tabConfig" : "tabDiag")}
              </button>
            ))}
          </div>
          <div role="tabpanel" id={`panel-${props.tab}`} aria-labelledby={`tab-${props.tab}`}>
            {props.tab === "config" ? config : props.diagnostics}
          </div>
        </>
      ) : (
        config
      )}
    </div>
  );
}
