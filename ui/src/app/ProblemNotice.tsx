import { useTexts, type TextKey } from "../texts";
import { ChooseFileButton, offersRestore, problemMessage, showsDetails, type ProblemInfo } from "../shared";
import { BACKUP_FILES } from "../files/read";
import { SupportButton } from "../records/SupportButton";
import { Icon } from "../shared";

export interface ProblemNoticeProps {
  problem: ProblemInfo;
  /** Whether a configuration is on screen (a silent device is then "gone", not "not found"). */
  loaded: boolean;
  /** The bold title; `errorTitle` unless the caller names another, such as `writeFailed`. */
  title?: TextKey;
  /** Writes a chosen backup back; offered where that is the remedy and the device is connected. */
  onRestore?(file: File): void;
}

/** An error notice: title, the translated message, a restore where that is the remedy and, where useful, the collapsed technical text. */
export function ProblemNotice(props: ProblemNoticeProps) {
  const { t, lang } = useTexts();
  const { problem } = props;
  const message = problemMessage(lang, problem, props.loaded);
  return (
    <div class="notice notice-error" role="alert">
      <Icon name="error_outline" />
      <div class="notice-body">
        <strong class="notice-title">{t(props.title ?? "errorTitle")}</strong>
        <p class="notice-text">{message}</p>
        {props.onRestore && offersRestore(problem) && (
          <div class="notice-buttons">
            <ChooseFileButton accept={BACKUP_FILES} icon="settings_backup_restore" label={t("restore")} onFile={props.onRestore} />
          </div>
        )}
        {showsDetails(problem) && (
          <details class="problem-details">
            <summary>{t("details")}</summary>
            <pre class="mono">{problem.detail}</pre>
            <SupportButton problem={problem} message={message} />
          </details>
        )}
      </div>
    </div>
  );
}
