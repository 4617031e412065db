// The device page as the application draws it: the loaded configuration, the
// current language's texts and the shared state handed to the page, and the
// diagnostics tab's live view put into the page's tab slot.

import { useMemo } from "preact/hooks";
import type { WriteRecordInput } from "../engine";
import { saveWith } from "../files/save";
import { LiveTab } from "../live";
import { DevicePage } from "../page/DevicePage";
import type { ConfigDocument, Description, Edits as PageEdits, PageNotice, Texts as PageTexts, WriteStep } from "../page/model";
import type { ProblemInfo } from "../shared";
import { useTexts, type TextKey, type TextParams } from "../texts";
import { ProblemNotice } from "./ProblemNotice";
import { deviceFacts } from "../page/model";
import { saveLiveCsv, saveWriteRecord } from "../records/files";
import { useServices } from "./services";
import type { LoadedConfig } from "../shared";

export type Tab = "config" | "diag";
/** A finished write as found and as left, for its as-found/as-left record. */
export type WriteRecordData = WriteRecordInput;
/** Pending changes: "blockId.fieldId" to the new value. */
export type Edits = PageEdits;

export interface DeviceScreenProps {
  loaded: LoadedConfig;
  tab: Tab;
  onTab(tab: Tab): void;
  edits: Edits;
  onEdits(edits: Edits): void;
  /** Kept as data, so it is shown in whichever language is chosen. */
  notice: PageNotice | null;
  /** The write the `written` notice reports, whose record the notice offers; null when there is none. */
  record?: WriteRecordData | null;
  onNotice(notice: PageNotice | null): void;
  /** Replaces the loaded configuration (a saved file becomes the document). */
  onReplace(loaded: LoadedConfig): void;
  /** Opens the review dialog with the checked write steps. */
  onReview(steps: WriteStep[]): void;
  /** Disconnects, or closes a configuration without a device; the start screen returns. */
  onDisconnect(): void;
  /** Writes a chosen backup file back to the connected device; absent without a device. */
  onRestore?(file: File): void;
}

/**
 * The loaded configuration in the page's shapes. The description came from
 * the engine and the document from a read, a factory configuration or a
 * checked file, so their shape is the page's.
 */
export function pageInputs(loaded: LoadedConfig): { description: Description; document: ConfigDocument } {
  return { description: loaded.description as unknown as Description, document: loaded.document as unknown as ConfigDocument };
}

const renderProblem = (problem: ProblemInfo, title?: "readFailed" | "writeFailed") => <ProblemNotice problem={problem} loaded title={title} />;

export function DeviceScreen(props: DeviceScreenProps) {
  const texts = useTexts();
  const services = useServices();
  const { loaded } = props;
  const { connection } = loaded;
  const { description, document } = pageInputs(loaded);
  const t = useMemo<PageTexts>(() => (key, params) => texts.t(key as TextKey, params as TextParams | undefined), [texts]);
  const saveFile = useMemo(() => saveWith(services.chooseSaveFile), [services.chooseSaveFile]);
  return (
    <DevicePage
      description={description}
      document={document}
      connection={connection ? { demo: connection.source.kind === "demo" } : null}
      lang={texts.lang}
      t={t}
      edits={props.edits}
      onEdits={props.onEdits}
      notice={props.notice}
      onNotice={props.onNotice}
      tab={props.tab}
      onTab={props.onTab}
      onWrite={props.onReview}
      onDocument={(document) => props.onReplace({ ...loaded, document })}
      onDisconnect={props.onDisconnect}
      onRestore={props.onRestore}
      saveFile={saveFile}
      renderProblem={renderProblem}
      onSaveRecord={
        props.record
          ? async () => {
              const record = props.record as WriteRecordData;
              const facts = deviceFacts(record.left as ConfigDocument);
              await saveWriteRecord({ record, device: document.device, serial: facts.serial, lang: texts.lang }, saveFile);
            }
          : undefined
      }
      diagnostics={
        connection && (
          // The connection and document are the loaded configuration's own objects: the live view
          // keeps polling while they stay the same and starts anew when they change.
          <LiveTab
            texts={texts}
            connection={connection}
            document={loaded.document}
            renderProblem={renderProblem}
            saveCsv={(snapshot, samples) =>
              saveLiveCsv(
                {
                  snapshot,
                  samples: samples.map((s) => ({ t: s.t, values: Object.fromEntries(s.values) })),
                  device: document.device,
                  serial: deviceFacts(document).serial,
                  lang: texts.lang,
                },
                saveFile,
              )
            }
          />
        )
      }
    />
  );
}
