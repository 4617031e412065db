import type { ComponentChildren } from "preact";
import {
  currentValue,
  isChanged,
  isShown,
  noticeText,
  noticeTone,
  setEdit,
  shownUnit,
  type EditValue,
  type Edits,
  type Entries,
  type Limits,
  type NumberEntry,
  type PageNotice,
  type PageProblem,
  type PageView,
  type ParamField,
  type Texts,
} from "./model";
import { FieldEditor } from "./FieldEditor";
import { ChooseFileButton, Icon } from "../shared";
import { problemText } from "./problem-text";

export interface ConfigTabProps {
  view: PageView;
  edits: Edits;
  notice: PageNotice | null;
  /** the first of the user's entries to fix, shown in the change bar */
  inputProblem: PageProblem | null;
  /** the drawn notice of a failed save or file load */
  otherProblem: ComponentChildren;
  /** the fields whose entry cannot be taken (no number, too long, outside the range), each with its problem */
  invalid: ReadonlyMap<string, PageProblem>;
  /** where each number field may lie now, by key (the engine's range rule, in display units) */
  limits: ReadonlyMap<string, Limits>;
  /** number fields' texts that are no number in the page's language */
  entries: Entries;
  connected: boolean;
  silLocked: boolean;
  busy: boolean;
  changeCount: number;
  t: Texts;
  onEdits(edits: Edits): void;
  onEntry(key: string, entry: NumberEntry | null): void;
  onFile(file: File): void;
  onSaveFile(): void;
  onDiscard(): void;
  onReview(): void;
  /** Saves the as-found/as-left record of the write the `written` notice reports; absent when there is none. */
  onSaveRecord?(): void;
}

function messageOf(problem: PageProblem | undefined, t: Texts): string | undefined {
  return problem ? problemText(problem, t) : undefined;
}

/** The configuration: notices, file toolbar, the groups' editors and the change bar. */
export function ConfigTab(props: ConfigTabProps) {
  const { view, edits, t } = props;
  const offlineIdle = !props.connected && props.changeCount === 0;
  const locked = props.connected && props.silLocked;
  const blocked = props.busy || props.invalid.size > 0;
  const visibleGroups = view.groups
    .map((g) => ({ group: g, fields: g.fields.filter((f) => isShown(view, edits, f)) }))
    .filter((g) => g.fields.length > 0);
  const shownValue = (f: ParamField): EditValue => currentValue(view, edits, f.block, f.id) ?? null;

  return (
    <div class="page-config">
      {locked && (
        <div class="notice notice-warning" role="status">
          <Icon name="lock" />
          <div class="notice-body">{t("silBlocked")}</div>
        </div>
      )}
      {props.notice && (
        <div class={`notice notice-${noticeTone(props.notice)}`} role="status">
          <Icon name={noticeTone(props.notice) === "ok" ? "check_circle" : "warning"} />
          <div class="notice-body">{noticeText(props.notice, t, view)}</div>
          {props.notice.key === "written" && props.onSaveRecord && (
            <button type="button" class="button button-outline notice-action" disabled={props.busy} onClick={props.onSaveRecord}>
              <Icon name="assignment_turned_in" />
              {t("saveRecord")}
            </button>
          )}
        </div>
      )}
      <div class="page-toolbar">
        <ChooseFileButton
          accept=".json,application/json"
          icon="upload_file"
          label={t("loadFile")}
          disabled={locked || props.busy}
          onFile={props.onFile}
        />
        {offlineIdle && (
          <button type="button" class="button button-outline" disabled={props.busy} onClick={props.onSaveFile}>
            <Icon name="download" />
            {t("saveFile")}
          </button>
        )}
      </div>
      {props.otherProblem}
      <div class="page-groups">
        {visibleGroups.map(({ group, fields }) => (
          <section key={group.key} class="card page-group">
            <h3 class="card-title">{group.title[view.lang]}</h3>
            {fields.map((f) => (
              <FieldEditor
                key={f.key}
                field={f}
                value={shownValue(f)}
                unit={shownUnit(view, edits, f)}
                limits={props.limits.get(f.key)}
                changed={isChanged(edits, f)}
                invalid={props.invalid.has(f.key)}
                message={messageOf(props.invalid.get(f.key), t)}
                entry={props.entries[f.key]?.text}
                lang={view.lang}
                disabled={f.readOnly || locked}
                t={t}
                onChange={(value) => props.onEdits(setEdit(edits, f, value))}
                onEntry={(entry) => props.onEntry(f.key, entry)}
              />
            ))}
          </section>
        ))}
      </div>
      {props.changeCount > 0 && (
        <div class="page-change-bar" role="region" aria-live="polite">
          <span class="page-change-count">
            {props.changeCount} {t(props.changeCount === 1 ? "change1" : "changes")}
          </span>
          <button type="button" class="button button-text" onClick={props.onDiscard}>
            {t("discard")}
          </button>
          {props.inputProblem && <span class="page-change-error">{problemText(props.inputProblem, t)}</span>}
          <span class="page-change-spacer" />
          {props.connected ? (
            <button type="button" class="button button-primary" disabled={blocked || locked} onClick={props.onReview}>
              <Icon name="fact_check" />
              {t("review")}
            </button>
          ) : (
            <button type="button" class="button button-primary" disabled={blocked} onClick={props.onSaveFile}>
              <Icon name="download" />
              {t("saveFile")}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
