import { useState } from "preact/hooks";
import type { EditValue, ParamField, Texts } from "./model";

export interface FieldEditorProps {
  field: ParamField;
  /** the shown value: the edit if any, else the field's value */
  value: EditValue;
  unit?: string;
  changed: boolean;
  /** the value lies outside the field's range: marked, with the range in the error colour */
  invalid?: boolean;
  disabled: boolean;
  t: Texts;
  onChange(value: EditValue): void;
}

/** Plain number form with a point, in both languages, as the number input itself shows it. */
function plain(n: number | undefined): string {
  return n === undefined ? "" : String(n);
}

export function hintLine(field: ParamField, unit: string | undefined, t: Texts): string | undefined {
  if (field.kind === "number" && field.min !== undefined && field.max !== undefined) {
    const range = `${t("range")} ${plain(field.min)} … ${plain(field.max)}`;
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
  const hint = hintLine(field, props.unit, t);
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
          maxLength={field.maxLength}
          disabled={disabled}
          onInput={(e) => props.onChange((e.currentTarget as HTMLInputElement).value)}
        />
      );
  }
}

/**
 * A number input that keeps what the user types while it has the focus, so
 * that an intermediate text such as "4." is not rewritten to "4" under the
 * cursor. Emptying it sets the value null.
 */
function NumberInput(props: FieldEditorProps & { inputId: string; labelId: string }) {
  const { field, value } = props;
  const [draft, setDraft] = useState<string | null>(null);
  const shown = draft ?? (typeof value === "number" ? String(value) : "");
  return (
    <input
      id={props.inputId}
      type="number"
      step="any"
      class="field-input"
      aria-labelledby={props.labelId}
      aria-invalid={props.invalid === true}
      min={field.min}
      max={field.max}
      value={shown}
      disabled={props.disabled}
      onInput={(e) => {
        const input = e.currentTarget as HTMLInputElement;
        setDraft(input.value);
        if (input.value.trim() === "") {
          // An unfinished entry such as "-" also reads as empty; only a really empty box clears the value.
          if (!input.validity.badInput) props.onChange(null);
          return;
        }
        const n = Number(input.value);
        if (Number.isFinite(n)) props.onChange(n);
      }}
      onBlur={() => setDraft(null)}
    />
  );
}
