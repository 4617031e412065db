import { useTexts, type TextKey } from "../texts";
import { problemMessage, showsDetails, type ProblemInfo } from "../shared";
import { SupportButton } from "../records/SupportButton";
import { Icon } from "../shared";

export interface ProblemNoticeProps {
  problem: ProblemInfo;
  /** Whether a configuration is on screen (a silent device is then "gone", not "not found"). */
  loaded: boolean;
  /** The bold title; `errorTitle` unless the caller names another, such as `writeFailed`. */
  title?: TextKey;
}

/** An error notice: title, the translated message and, where useful, the collapsed technical text. */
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
