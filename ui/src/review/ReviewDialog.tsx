// The review and write dialog: shows what each write step would change, lets
// the user choose a backup, writes, and reports how it ended.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { Flow, type WritePlan, type WrittenStep } from "../engine";
import { Icon, usesConfigMode, type RenderProblem, type UiTexts } from "../shared";
import type { ConfigDocument, Description } from "../shared";
import { fieldLabel, formatContext, formatPlanValue, planFormatContext, type FormatContext, type WriteStep } from "./format";
import { keepTabInside, pullFocusInside } from "./focus";
import { guardLeavingWhileWriting } from "./leave_guard";
import { asInputProblem } from "./refusal";
import type { ChooseSaveFile } from "../files/save";
import {
  ReviewSession,
  isRestore,
  stepBlock,
  failureTitle,
  type CloseOutcome,
  type PlanResult,
  type ReviewStep,
  type WriteConnection,
  type WriteEngine,
} from "./session";
import "./review.css";

const engineWrites: WriteEngine = {
  prepareWrite: (device, block, sets, tool, day, month, year) => Flow.prepareWrite(device, block, sets, tool, day, month, year),
  // The page restores files named as backups only: a renamed file is refused with the names that fit.
  prepareRestore: (device, fileName, bytes, tool, day, month, year) =>
    Flow.prepareRestore(device, fileName, null, bytes, tool, day, month, year),
  commitWrite: (plan) => Flow.commitWrite(plan as WritePlan),
};

export interface ReviewDialogProps {
  texts: UiTexts;
  /** The write steps of the device page, one per block, in block order; or the one backup to write back. */
  steps: readonly ReviewStep[];
  /** The parsed description and the document of the loaded configuration. */
  description: Description;
  document: ConfigDocument;
  connection: WriteConnection;
  /** The connection was closed while the dialog is open: what runs ends and is shown, nothing more starts. */
  connectionGone?: boolean;
  /** Offers the save dialog for the backup file. */
  saveFile: ChooseSaveFile;
  renderProblem: RenderProblem;
  /** How the dialog ended, and what it wrote; the application removes it and acts on the outcome. */
  onClose(outcome: CloseOutcome, written: readonly WrittenStep[]): void;
  /** The engine's write flows, unless a test hands in its own. */
  engine?: WriteEngine;
  now?: () => Date;
}

export function ReviewDialog(props: ReviewDialogProps) {
  const { texts } = props;
  const { t } = texts;
  const onClose = useRef(props.onClose);
  onClose.current = props.onClose;
  const session = useMemo(
    () =>
      new ReviewSession({
        steps: props.steps,
        device: props.document.device,
        connection: props.connection,
        engine: props.engine ?? engineWrites,
        chooseBackupFile: (suggestedName) =>
          props.saveFile({ suggestedName, description: t("backupFile"), mime: "application/octet-stream", extension: ".bin" }),
        onClose: (outcome, written) => onClose.current(outcome, written),
        now: props.now,
      }),
    [],
  );
  const [state, setState] = useState(session.state);
  const card = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const unsubscribe = session.subscribe(setState);
    card.current?.focus();
    void session.start();
    return () => {
      unsubscribe();
      session.dispose();
    };
  }, [session]);

  useEffect(() => {
    if (props.connectionGone) session.connectionGone();
  }, [session, props.connectionGone]);

  useEffect(() => guardLeavingWhileWriting(session, t("leaveWhileWriting")), [session]);

  // The keys are watched on the whole document: the focus may be on the body
  // for a moment, when the button that held it went with its phase.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const dialog = card.current;
      if (!dialog) return;
      if (e.key === "Tab") return keepTabInside(e, dialog);
      if (e.key !== "Escape") return;
      e.preventDefault();
      // Escape is `back` in the plan and `close` where that is the way out; a running flow is not left.
      if (session.state.phase.kind === "plan") session.back();
      else session.close();
    };
    const onFocus = () => card.current && pullFocusInside(card.current);
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("focusin", onFocus);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocus);
    };
  }, [session]);

  useEffect(() => {
    if (card.current) pullFocusInside(card.current);
  }, [state.phase]);

  const phase = state.phase;
  const step = props.steps[state.index];
  const restoring = step !== undefined && isRestore(step);
  const planned = phase.kind === "plan" ? phase.result : undefined;
  const format = useMemo(() => {
    // A backup's new values are known once the engine has read it; the edits' are known from the start.
    if (restoring) {
      const changes = planned?.changes ?? [];
      return planFormatContext(props.description, props.document, planned?.block ?? "", changes, texts.lang, t("yes"), t("no"));
    }
    const edits = props.steps.filter((s): s is WriteStep => !isRestore(s));
    return formatContext(props.description, props.document, edits, texts.lang, t("yes"), t("no"));
  }, [props.description, props.document, props.steps, texts, restoring, planned]);
  const configMode = usesConfigMode(props.description);
  const count = props.steps.length;
  const failure =
    phase.kind !== "failed" ? null : step && !isRestore(step) ? asInputProblem(phase.problem, step, format) : phase.problem;

  return (
    <div class="review-backdrop">
      <div
        class="card review-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="review-title"
        tabIndex={-1}
        ref={card}
      >
        <h2 id="review-title" class="card-title review-title">
          {t(restoring ? "restoreTitle" : "reviewTitle")}
          {count > 1 && <span class="muted">{` · ${t("stepOf")} ${state.index + 1}/${count}`}</span>}
        </h2>
        <div class="review-body">
          {restoring && (
            <p class="muted review-source">
              {`${t("restoreFrom")}: `}
              <strong>{step.restore.fileName}</strong>
            </p>
          )}
          {phase.kind === "planning" && <BusyLine text={t("planning")} />}
          {phase.kind === "writing" && <BusyLine text={t(writingText(phase.backupSaved, configMode))} />}
          {phase.kind === "nothing" && <p class="muted">{t("nothingToWrite")}</p>}
          {phase.kind === "written" && (
            <div class="notice notice-ok" role="status">
              <Icon name="check_circle" />
              <div class="notice-body">{t("written")}</div>
            </div>
          )}
          {phase.kind === "plan" && step && (
            <PlanView
              texts={texts}
              result={phase.result}
              block={stepBlock(step, phase.result) ?? ""}
              derived={isRestore(step) ? [] : (step.derived ?? [])}
              demo={session.demo}
              format={format}
            />
          )}
          {phase.kind === "failed" && failure && (
            <>
              {props.renderProblem(failure, failureTitle(phase.during, failure), () => session.close())}
              {phase.backupFile !== null && (
                <p class="muted">
                  {`${t("backupFile")}: `}
                  <strong>{phase.backupFile}</strong>
                </p>
              )}
            </>
          )}
        </div>
        {phase.kind === "plan" && (
          <div class="review-actions">
            <button type="button" class="button button-text" disabled={state.busy} onClick={() => session.back()}>
              {t("back")}
            </button>
            <span class="review-spacer" />
            <button type="button" class="button button-outline" disabled={state.busy} onClick={() => void session.write(false)}>
              {t("writeNoBackup")}
            </button>
            <button type="button" class="button button-primary" disabled={state.busy} onClick={() => void session.write(true)}>
              <Icon name="save" />
              {t("write")}
            </button>
          </div>
        )}
        {(phase.kind === "nothing" || phase.kind === "failed" || phase.kind === "written") && (
          <div class="review-actions">
            <span class="review-spacer" />
            <button type="button" class="button button-primary" onClick={() => session.close()}>
              {t("close")}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}

/** What the dialog says while a step is written: a device in configuration mode restarts; a backup is claimed only once saved. */
function writingText(backupSaved: boolean, configMode: boolean): "writingItx" | "writing" | "writingDevice" {
  if (configMode) return "writingItx";
  return backupSaved ? "writing" : "writingDevice";
}

function BusyLine(props: { text: string }) {
  return (
    <div class="busy review-busy" role="status" aria-live="polite">
      <span class="busy-ring" aria-hidden="true" />
      <span>{props.text}</span>
    </div>
  );
}

function PlanView(props: {
  texts: UiTexts;
  result: PlanResult;
  block: string;
  derived: readonly string[];
  demo: boolean;
  format: FormatContext;
}) {
  const { t } = props.texts;
  const { block, format } = props;
  const derived = new Set(props.derived);
  const anyDerived = props.result.changes.some((c) => derived.has(c.field));
  // Over a damaged block the engine lists every field of the backup; what the device holds means nothing.
  const damaged = props.result.restore?.damaged === true;
  return (
    <>
      {damaged ? (
        <div class="notice notice-warning">
          <Icon name="warning" />
          <div class="notice-body">{t("restoreDamaged")}</div>
        </div>
      ) : (
        <p class="muted">{t("reviewDevice")}</p>
      )}
      {props.result.changes.length === 0 ? (
        <p class="muted">{t("restoreHidden")}</p>
      ) : (
        <table class="review-table">
          <thead>
            <tr>
              <th scope="col">{t("field")}</th>
              <th scope="col">{t("before")}</th>
              <th scope="col">{t("after")}</th>
            </tr>
          </thead>
          <tbody>
            {props.result.changes.map((c) => {
              const at = c.block ?? block;
              return (
                <tr key={`${at}.${c.field}`} class={c.derived ? "review-derived" : undefined}>
                  <td>
                    {fieldLabel(format, at, c.field)}
                    {c.derived ? (
                      <span class="review-auto review-program">{t("setByProgram")}</span>
                    ) : (
                      derived.has(c.field) && <span class="review-auto">{t("auto")}</span>
                    )}
                  </td>
                  <td class="mono">{damaged && at === block ? t("damaged") : formatPlanValue(format, "old", at, c.field, c.old)}</td>
                  <td class="mono review-new">{formatPlanValue(format, "new", at, c.field, c.new)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {anyDerived && <p class="muted review-small">{t("autoHint")}</p>}
      <p class="muted">{t("reviewText")}</p>
      {props.demo && (
        <div class="notice notice-warning">
          <Icon name="science" />
          <div class="notice-body">{t("demoBackup")}</div>
        </div>
      )}
    </>
  );
}
