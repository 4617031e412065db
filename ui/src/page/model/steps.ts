// Turning the edits into write steps: one per block, each a map from field id
// to the value as text in document units, plus the values the tool derives
// itself. Every check that can refuse the write runs here, before anything is
// planned or written.

import type { Edits, EditValue, PageProblem, Result } from "./types";
import { rangeProblem } from "./range";
import { changedFields, currentValue, fieldKey, tidy, type PageView } from "./view";

export interface WriteStep {
  block: string;
  sets: Record<string, string>;
  /** ids among `sets` that the tool added itself */
  derived: string[];
}

/** Input range end points in thousandths (µA for current, mV for voltage). */
const INPUT_RANGES: Readonly<Record<string, readonly [number, number]>> = {
  cr0_20: [0, 20000],
  cr4_20: [4000, 20000],
  vr00_1: [0, 1000],
  vr02_1: [200, 1000],
  vr0_5: [0, 5000],
  vr1_5: [1000, 5000],
  vr0_10: [0, 10000],
  vr2_10: [2000, 10000],
};

const RANGE_INPUTS = ["inputType", "iRange", "vRange", "useCalib", "calibRange0", "calibRange100"];

function valueText(value: Exclude<EditValue, null>, divisor: number): string {
  if (typeof value === "number" && divisor !== 1) return String(Math.round(value * divisor));
  return String(value);
}

/**
 * The current value of a ve3114 config field in document units. Numbers on
 * the page are in display units, so they go back through their divisor.
 */
function configNumber(view: PageView, edits: Edits, id: string): number | undefined {
  const value = currentValue(view, edits, "config", id);
  if (typeof value !== "number") return undefined;
  const divisor = view.byKey.get(fieldKey("config", id))?.divisor ?? 1;
  return divisor === 1 ? value : Math.round(value * divisor);
}

/**
 * The calibration and display values that follow from the chosen input range
 * of a ve3114; none when neither the range nor its restriction was edited.
 */
function deriveInputRange(view: PageView, edits: Edits, changed: ReadonlySet<string>): Result<Record<string, number>> {
  const inputType = currentValue(view, edits, "config", "inputType");
  if (inputType !== "curr" && inputType !== "volt") return { ok: true, value: {} };
  if (!RANGE_INPUTS.some((id) => changed.has(fieldKey("config", id)))) return { ok: true, value: {} };
  const rangeKey = currentValue(view, edits, "config", inputType === "curr" ? "iRange" : "vRange");
  const ends = typeof rangeKey === "string" && Object.hasOwn(INPUT_RANGES, rangeKey) ? INPUT_RANGES[rangeKey] : undefined;
  if (!ends) return { ok: false, problem: { code: "reducedRange", detail: "unknown input range" } };
  const [low, high] = ends;
  const derived: Record<string, number> = { calibPoint0: low, calibPoint100: high, displayLo: low, displayHi: high };
  if (currentValue(view, edits, "config", "useCalib") === true) {
    const a = configNumber(view, edits, "calibRange0") ?? Number.NaN;
    const b = configNumber(view, edits, "calibRange100") ?? Number.NaN;
    if (!(low <= a && a < b && b <= high)) {
      const unit = inputType === "curr" ? "mA" : "V";
      const params = { a: tidy(a / 1000), b: tidy(b / 1000), lo: low / 1000, hi: high / 1000, unit };
      return {
        ok: false,
        problem: {
          code: "reducedRange",
          detail: `reduced range ${params.a} … ${params.b} ${unit} must lie within ${params.lo} … ${params.hi} ${unit}`,
          params,
        },
      };
    }
  } else {
    derived.calibRange0 = low;
    derived.calibRange100 = high;
  }
  return { ok: true, value: derived };
}

/** The write steps for the edits, ordered by block as in the description, or the check that refuses them. */
export function buildWriteSteps(view: PageView, edits: Edits): Result<WriteStep[]> {
  const steps = new Map<string, WriteStep>();
  const stepOf = (block: string) => {
    let step = steps.get(block);
    if (!step) {
      step = { block, sets: {}, derived: [] };
      steps.set(block, step);
    }
    return step;
  };
  const changed = changedFields(view, edits);
  for (const field of changed) {
    const value = edits[field.key];
    if (value === null || (typeof value === "number" && !Number.isFinite(value))) {
      const problem: PageProblem = {
        code: "valueMissing",
        detail: `${field.label}: no value`,
        params: { field: field.label },
      };
      return { ok: false, problem };
    }
    const outside = rangeProblem(field, value);
    if (outside) return { ok: false, problem: outside };
    stepOf(field.block).sets[field.id] = valueText(value, field.divisor);
  }
  if (view.document.device === "ve3114") {
    const derived = deriveInputRange(view, edits, new Set(changed.map((f) => f.key)));
    if (!derived.ok) return derived;
    const entries = Object.entries(derived.value);
    if (entries.length > 0) {
      const step = stepOf("config");
      for (const [id, n] of entries) {
        if (Object.hasOwn(step.sets, id)) continue;
        step.sets[id] = String(n);
        step.derived.push(id);
      }
    }
  }
  const order = view.description.blocks.map((b) => b.id);
  const position = (id: string) => {
    const i = order.indexOf(id);
    return i < 0 ? order.length : i;
  };
  return { ok: true, value: [...steps.values()].sort((x, y) => position(x.block) - position(y.block)) };
}
