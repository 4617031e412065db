// The device page as the application shell draws it: the shell's loaded
// configuration, texts and shared state mapped onto the page's props. The
// review dialog and the diagnostics tab belong to other parts of the
// application; they come in through the optional props.

import type { ComponentChildren } from "preact";
import type { DevicePageProps as ShellProps } from "../app/App";
import { useTexts, type TextKey, type TextParams } from "../texts";
import { DevicePage } from "./DevicePage";
import { noticeText, type ConfigDocument, type Description, type Edits, type Texts, type WriteStep } from "./model";
import type { SaveFile } from "./save-file";

export interface ShellDevicePageProps extends ShellProps {
  /** opens the review dialog with the checked write steps */
  onReview?(steps: WriteStep[]): void;
  diagnostics?: ComponentChildren;
  saveFile?: SaveFile;
}

export function ShellDevicePage(props: ShellDevicePageProps) {
  const { lang, t: lookup } = useTexts();
  const t: Texts = (key, params) => lookup(key as TextKey, params as TextParams | undefined);
  const { loaded } = props;
  return (
    <DevicePage
      description={loaded.description as unknown as Description}
      document={loaded.document as unknown as ConfigDocument}
      connection={loaded.connection ? { demo: loaded.connection.source.kind === "demo" } : null}
      lang={lang}
      t={t}
      edits={props.edits as Edits}
      onEdits={props.onEdits}
      notice={props.notice}
      onNotice={(notice) => props.onNotice(notice === null ? null : noticeText(notice, t))}
      tab={props.tab}
      onTab={props.onTab}
      onWrite={(steps) => props.onReview?.(steps)}
      onDocument={(document) => props.onReplace({ ...loaded, document })}
      onDisconnect={props.onDisconnect}
      saveFile={props.saveFile}
      diagnostics={props.diagnostics}
    />
  );
}
