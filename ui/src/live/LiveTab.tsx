// The diagnostics tab: measured values with their trends, error flags and
// state flags of the connected device, read once a second while shown.

import { useEffect, useMemo, useState } from "preact/hooks";
import { displayNumber, Flow, liveView, type LiveEntry } from "../engine";
import { Icon, type RenderProblem, type UiTexts } from "../shared";
import type { ConfigDocument } from "../shared";
import { LivePoller, samplesOf, type FlowRunner, type LiveClock, type LiveFlows, type Sample, type SampleStore } from "./poller";
import { Sparkline } from "./Sparkline";
import { nearestIndex, secondsBefore, sparkPoints } from "./trend";
import "./live.css";

const engineFlows: LiveFlows = {
  identify: (device) => Flow.identify(device),
  readLive: (device, config) => Flow.readLive(device, config),
};

export interface LiveTabProps {
  texts: UiTexts;
  /** The device connection; its queue runs the polls, and its samples outlive the tab. */
  connection: FlowRunner & object;
  /** The loaded configuration document. */
  document: ConfigDocument;
  renderProblem: RenderProblem;
  /** Saves the samples held as CSV, with the snapshot they belong to; no button without it. */
  saveCsv?(snapshot: ConfigDocument, samples: readonly Sample[]): Promise<unknown>;
  /** The engine's identify and live read, unless a test hands in its own. */
  flows?: LiveFlows;
  clock?: LiveClock;
}

export function LiveTab(props: LiveTabProps) {
  const { texts, connection, document } = props;
  const flows = props.flows ?? engineFlows;
  const store = samplesOf(connection);
  const poller = useMemo(
    () => new LivePoller({ runner: connection, flows, document, store, clock: props.clock }),
    [connection, document],
  );
  const [state, setState] = useState(poller.state);
  useEffect(() => {
    setState(poller.state);
    const unsubscribe = poller.subscribe(setState);
    poller.open();
    return () => {
      unsubscribe();
      poller.close();
    };
  }, [poller]);

  const view = liveView(state.snapshot, texts.lang);
  const { t } = texts;
  const [csvFailure, setCsvFailure] = useState<string | null>(null);
  const saveCsv = props.saveCsv;
  const onSaveCsv = saveCsv
    ? async () => {
        setCsvFailure(null);
        try {
          await saveCsv(state.snapshot, store.samples);
        } catch (e) {
          setCsvFailure(e instanceof Error ? e.message : String(e));
        }
      }
    : undefined;

  // Values not from a reading of the running poll (before the first one, when
  // paused, after a failure) may be long out of date: they are shown greyed,
  // and no verdict on the error flags stands beside them.
  const stale = !state.live;

  return (
    <div class={stale ? "live live-stale" : "live"}>
      {state.problem && props.renderProblem(state.problem)}
      <section class="card live-card">
        <div class="live-head">
          <h2 class="card-title">{t("liveTitle")}</h2>
          <span class="live-status">
            {state.running && state.live ? (
              <span class="chip chip-live"><Icon name="sensors" />{t("liveOn")}</span>
            ) : state.running ? (
              <span class="chip"><Icon name="sensors" />{t("liveStarting")}</span>
            ) : (
              <span class="chip"><Icon name="pause_circle" />{t("livePaused")}</span>
            )}
            {state.lastRead !== null && (
              <span class="muted">{` · ${t("lastRead")} ${new Date(state.lastRead).toLocaleTimeString(texts.lang)}`}</span>
            )}
          </span>
          <button type="button" class="button button-outline live-toggle" onClick={() => poller.toggle()}>
            <Icon name={state.running ? "pause" : "play_arrow"} />
            {t(state.running ? "pause" : "resume")}
          </button>
          {onSaveCsv && (
            <button
              type="button"
              class="button button-outline live-csv"
              disabled={store.samples.length === 0}
              onClick={() => void onSaveCsv()}
            >
              <Icon name="table_view" />
              {t("saveCsv")}
            </button>
          )}
        </div>
        {csvFailure !== null && <p class="live-csv-failure">{csvFailure}</p>}
        <p class="muted">{t("liveHint")}</p>
        <div class="live-values">
          {view.measured.map((entry) => (
            <MeasuredItem key={entry.key} entry={entry} texts={texts} store={store} samplesVersion={state.samples} />
          ))}
        </div>
      </section>
      <div class="live-columns">
        <ErrorsCard texts={texts} errors={view.errors} stale={stale} />
        {view.states.length > 0 && <StatesCard texts={texts} states={view.states} />}
      </div>
    </div>
  );
}

function valueText(texts: UiTexts, value: LiveEntry["value"], divisor: number): string {
  if (value === null) return "–";
  if (typeof value === "number") return displayNumber(texts.lang, value, divisor);
  return String(value);
}

function MeasuredItem(props: { entry: LiveEntry; texts: UiTexts; store: SampleStore; samplesVersion: unknown }) {
  const { entry, texts } = props;
  // The pointer position, not a sample, is kept: with each new reading the
  // samples move left and the one under the pointer is chosen again.
  const [pointer, setPointer] = useState<number | null>(null);
  const points = sparkPoints(props.store.series(entry.key));
  const selected = pointer !== null && points.length >= 2 ? nearestIndex(points, pointer) : null;
  const shown = selected !== null ? points[selected].v : entry.value;
  return (
    <div class="live-item">
      <div class="live-label">{entry.label}</div>
      <div class="live-value">
        <span class="mono">{valueText(texts, shown, entry.divisor)}</span>
        {entry.unit !== "" && ` ${entry.unit}`}
        {selected !== null && (
          <span class="live-ago muted">{` · ${texts.t("secondsAgo", { n: secondsBefore(points, selected) })}`}</span>
        )}
      </div>
      {points.length >= 2 && (
        <Sparkline points={points} selected={selected} label={`${entry.label}: ${texts.t("trend")}`} onPointer={setPointer} />
      )}
    </div>
  );
}

function ErrorsCard(props: { texts: UiTexts; errors: LiveEntry[]; stale: boolean }) {
  const { t } = props.texts;
  const active = props.errors.filter((e) => e.value === true);
  return (
    <section class="card live-errors">
      <h2 class="card-title">{t("errorsTitle")}</h2>
      {props.stale ? null : active.length === 0 ? (
        <div class="notice notice-ok">
          <Icon name="check_circle" />
          <div class="notice-body">{t("noErrors")}</div>
        </div>
      ) : (
        active.map((e) => (
          <div class="notice notice-error" key={e.key}>
            <Icon name="error_outline" />
            <div class="notice-body">{e.label}</div>
          </div>
        ))
      )}
      <details class="live-checks">
        <summary>{`${t("allChecks")} (${props.errors.length})`}</summary>
        <ul class="live-check-list">
          {props.errors.map((e) => (
            <li key={e.key}>
              {e.value === true ? <Icon name="error" class="live-bad" /> : <Icon name="check" class="live-good" />}
              <span>{e.label}</span>
            </li>
          ))}
        </ul>
      </details>
    </section>
  );
}

function StatesCard(props: { texts: UiTexts; states: LiveEntry[] }) {
  const { t } = props.texts;
  return (
    <section class="card live-states">
      <h2 class="card-title">{t("statesTitle")}</h2>
      <div class="chips">
        {props.states.map((s) => (
          <span class={s.value === true ? "chip chip-on" : "chip chip-state"} key={s.key}>
            <Icon name={s.value === true ? "radio_button_checked" : "radio_button_unchecked"} />
            {s.label}
          </span>
        ))}
      </div>
    </section>
  );
}
