import { useState } from "preact/hooks";
import { displayNumber, type EditValue, type Lang, type ParamField, type Texts } from "./model";
import { readEntry, type NumberEntry } from "./model/entry";
import type { Limits } from "./model/range";

export interface FieldEditorProps {
  field: ParamField;
  /** the shown value: the edit if any, else the field's value */
  value: EditValue;
  unit?: string;
  /** where a number may lie now (the engine's range rule, in display units); the hint shows it */
  limits?: Limits;
  changed: boolean;
  /** the entry cannot be taken (not a number, too long, outside the range): marked, with the hint in the error colour */
  invalid?: boolean;
  /** why the entry cannot be taken, shown under the field */
  message?: string;
  /** the text typed into a number field that is no number in the page's language; shown as typed */
  entry?: string;
  lang: Lang;
  disabled: boolean;
  t: Texts;
  onChange(value: EditValue): void;
  /** a number field's text that is no number (its fault), or null once it is one again */
  onEntry(entry: NumberEntry | null): void;
}

export function hintLine(field: ParamField, unit: string | undefined, t: Texts, lang: Lang, limits?: Limits): string | undefined {
  if (field.kind === "number" && limits) {
    const range = `${t("range")} ${displayNumber(lang, limits.min, field.divisor)} … ${displayNumber(lang, limits.max, field.divisor)}`;
    return unit ? `${range} ${unit}` : range;
  }
  if (field.kind === "text" && field.maxLength !== undefined) return `max. ${field.maxLength} ${t("chars")}`;
  return unit;
}

/** One parameter: its label and tags, the editor of its kind, and its hint line. */
export function FieldEditor(props: FieldEditorProps) {
  const { field, t } = props;
  const labelId = `f-${field.block}-${field.id}`;
  const inputId = `in-${field.block}-${field.id}`;
  const hint = hintLine(field, props.unit, t, props.lang, props.limits);
  const messageId = `msg-${field.block}-${field.id}`;
  const classes = ["field", props.changed && "field-changed", props.invalid && "field-invalid"].filter(Boolean).join(" ");
  return (
    <div class={classes}>
      <div class="field-head">
        <label id={labelId} for={inputId} class="field-label">
          {field.label}
        </label>
        {field.readOnly ? (
          <span class="field-tag">{t("readOnly")}</span>
        ) : (
          field.safety && <span class="field-tag field-tag-safety">{t("safety")}</span>
        )}
      </div>
      <Editor {...props} inputId={inputId} labelId={labelId} />
      {hint && <div class="field-hint">{hint}</div>}
      {props.message && (
        <div id={messageId} class="field-message">
          {props.message}
        </div>
      )}
    </div>
  );
}

function Editor(props: FieldEditorProps & { inputId: string; labelId: string }) {
  const { field, value, disabled, inputId, labelId } = props;
  switch (field.kind) {
    case "bool":
      return (
        <label class="field-check">
          <input
            id={inputId}
            type="checkbox"
            aria-labelledby={labelId}
            checked={value === true}
            disabled={disabled}
            onChange={(e) => props.onChange((e.currentTarget as HTMLInputElement).checked)}
          />
          <span>{props.t(value === true ? "yes" : "no")}</span>
        </label>
      );
    case "enum": {
      const known = field.options.some((o) => o.value === value);
      return (
        <select
          id={inputId}
          class="select field-input"
          aria-labelledby={labelId}
          value={known ? String(value) : ""}
          disabled={disabled}
          onChange={(e) => props.onChange((e.currentTarget as HTMLSelectElement).value)}
        >
          {!known && <option value="" disabled />}
          {field.options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      );
    }
    case "number":
      return <NumberInput {...props} />;
    case "text":
      return (
        <input
          id={inputId}
          type="text"
          class="field-input"
          aria-labelledby={labelId}
          value={typeof value === "string" ? value : ""}
          aria-invalid={props.invalid === true}
          aria-describedby={props.message ? `msg-${field.block}-${field.id}` : undefined}
          disabled={disabled}
          onInput={(e) => props.onChange((e.currentTarget as HTMLInputElement).value)}
        />
      );
  }
}

/**
 * A number field read in the page's language, not the web view's: a text
 * input, since a number input takes "150,5" as 150 or as 1505 depending on
 * the browser and its locale, and hands the page a number that was never
 * typed. It keeps what the user types while it has the focus, so that an
 * intermediate text such as "4," is not rewritten under the cursor; a text
 * that is no number stays as typed and is marked, and the edit keeps the last
 * number. Emptying it sets the value null.
 */
function NumberInput(props: FieldEditorProps & { inputId: string; labelId: string }) {
  const { field, value } = props;
  const [draft, setDraft] = useState<string | null>(null);
  const shown = draft ?? props.entry ?? (typeof value === "number" ? displayNumber(props.lang, value, field.divisor) : "");
  return (
    <input
      id={props.inputId}
      type="text"
      inputMode="decimal"
      autoComplete="off"
      spellcheck={false}
      class="field-input field-number"
      aria-labelledby={props.labelId}
      aria-invalid={props.invalid === true}
      aria-describedby={props.message ? `msg-${field.block}-${field.id}` : undefined}
      value={shown}
      disabled={props.disabled}
      onInput={(e) => {
        const text = (e.currentTarget as HTMLInputElement).value;
        setDraft(text);
        const read = readEntry(props.lang, text, field.divisor);
        if (read.kind === "value") {
          props.onEntry(null);
          props.onChange(read.value);
        } else {
          props.onEntry(read.entry);
        }
      }}
      onBlur={() => setDraft(null)}
    />
  );
}
