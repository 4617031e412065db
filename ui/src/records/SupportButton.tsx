// The support file button in a problem notice's technical details: saves the
// problem as the user saw it, with the evidence of the failed flows and the
// identity of the configuration on screen.

import { createContext } from "preact";
import { useContext, useState } from "preact/hooks";
import { Icon } from "../shared";
import type { SaveFile } from "../files/save";
import { evidenceOf } from "../link/evidence";
import type { ProblemInfo } from "../shared";
import { useTexts } from "../texts";
import { saveSupportFile, type RecordsEngine } from "./files";

/** What a support file may know beyond the problem: the configuration on screen, and how files are saved. */
export interface SupportScope {
  document: unknown;
  saveFile: SaveFile;
  records?: RecordsEngine;
}

const SupportContext = createContext<SupportScope | null>(null);
export const SupportProvider = SupportContext.Provider;

export function SupportButton(props: { problem: ProblemInfo; message: string }) {
  const scope = useContext(SupportContext);
  const { t } = useTexts();
  const [failure, setFailure] = useState<string | null>(null);
  if (!scope) return null;
  const { problem } = props;
  const evidence = evidenceOf(problem);
  const save = async () => {
    setFailure(null);
    try {
      await saveSupportFile(
        {
          problem: {
            code: problem.code,
            message: props.message,
            detail: problem.detail,
            ...(problem.state ? { state: problem.state } : {}),
          },
          document: scope.document ?? undefined,
          trace: evidence?.trace ?? [],
          steps: evidence?.runs ?? [],
        },
        scope.saveFile,
        new Date(),
        scope.records,
      );
    } catch (e) {
      setFailure(e instanceof Error ? e.message : String(e));
    }
  };
  return (
    <div class="support-save">
      <button type="button" class="button button-text" onClick={() => void save()}>
        <Icon name="support_agent" />
        {t("saveSupport")}
      </button>
      {failure !== null && <span class="muted">{failure}</span>}
    </div>
  );
}
