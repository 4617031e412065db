// The top-level screen: owns the application state (language, busy text,
// problem, loaded configuration, tab, edits, write list, notice, demo index,
// update offer) and places the app bar, the main area, the footer and the
// review dialog. Everything that reaches the outside world comes in through
// `AppServices`.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { PageNotice, WriteStep } from "../page/model";
import { toProblem, type ProblemInfo } from "../shared";
import type { WrittenStep } from "../engine";
import { saveWith } from "../files/save";
import { SupportProvider } from "../records/SupportButton";
import { ReviewDialog, afterClose, type CloseOutcome } from "../review";
import { TextsProvider, storeLanguage, useTexts, type Lang, type TextKey } from "../texts";
import { UpdateBanner, UpdateWatch, type UpdateOffer } from "../update";
import { usePageUpdateReady, useUnplugWatch } from "../web/hooks";
import { PageUpdateNotice } from "../web/PageUpdateNotice";
import { UNPLUGGED } from "../web/unplug";
import { AppBar } from "./AppBar";
import { Busy } from "./Busy";
import { DeviceScreen, pageInputs, type Edits, type Tab, type WriteRecordData } from "./DeviceScreen";
import { Footer } from "./Footer";
import { ProblemNotice } from "./ProblemNotice";
import { StartPage } from "./StartPage";
import type { OfflineConfig } from "./config";
import { ServicesProvider, useServices, type AppServices } from "./services";
import type { Connection, ConnectRequest, LoadedConfig } from "../shared";

export type { Edits, Tab };

export interface AppProps {
  services: AppServices;
  initialLang: Lang;
}

type Connected = LoadedConfig & { connection: Connection };

/**
 * The problem notice's problem, with whether a configuration was loaded when
 * it was raised: its message keeps that meaning, so a device that stopped
 * answering stays "gone" after the user has disconnected.
 */
interface ShownProblem {
  problem: ProblemInfo;
  raisedWhileLoaded: boolean;
}

/** An open review: the configuration it was opened on, which it keeps even should the connection go. */
interface OpenReview {
  loaded: Connected;
  steps: WriteStep[];
}

const renderProblem = (problem: ProblemInfo, title?: "readFailed" | "writeFailed") => <ProblemNotice problem={problem} loaded title={title} />;

/** The review dialog with the application's texts; a write list is only ever set for a connected configuration. */
function Review(props: {
  loaded: Connected;
  steps: readonly WriteStep[];
  gone: boolean;
  onClose(outcome: CloseOutcome, written: readonly WrittenStep[]): void;
}) {
  const texts = useTexts();
  const services = useServices();
  const { description, document } = pageInputs(props.loaded);
  return (
    <ReviewDialog
      texts={texts}
      steps={props.steps}
      description={description}
      document={document}
      connection={props.loaded.connection}
      connectionGone={props.gone}
      saveFile={services.chooseSaveFile}
      renderProblem={renderProblem}
      onClose={props.onClose}
    />
  );
}

function useUpdateOffer(services: AppServices): { offer: UpdateOffer | null; apply(): void } {
  const watch = useMemo(() => (services.host ? new UpdateWatch(services.host) : null), [services.host]);
  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  useEffect(() => {
    if (!watch) return;
    const unsubscribe = watch.subscribe(setOffer);
    watch.start();
    return () => {
      unsubscribe();
      watch.stop();
    };
  }, [watch]);
  return { offer, apply: () => void watch?.apply() };
}

export function App(props: AppProps) {
  const { services } = props;
  const [lang, setLang] = useState<Lang>(props.initialLang);
  const [busy, setBusy] = useState<TextKey | null>(null);
  const [problem, setShownProblem] = useState<ShownProblem | null>(null);
  const setProblem = (problem: ProblemInfo | null, raisedWhileLoaded = false) =>
    setShownProblem(problem && { problem, raisedWhileLoaded });
  const [loaded, setLoaded] = useState<LoadedConfig | null>(null);
  const [tab, setTab] = useState<Tab>("config");
  const [edits, setEdits] = useState<Edits>({});
  const [review, setReview] = useState<OpenReview | null>(null);
  const [notice, setNotice] = useState<PageNotice | null>(null);
  // The last write, as found and as left, while its `written` notice stands.
  const [record, setRecord] = useState<WriteRecordData | null>(null);
  const [demoIndex, setDemoIndex] = useState(0);
  const update = useUpdateOffer(services);
  const pageUpdateReady = usePageUpdateReady(services.browser?.updates);
  // The configuration on screen as the handlers that finish later find it.
  const onScreen = useRef(loaded);
  onScreen.current = loaded;
  const stillLoaded = (config: Connected) => onScreen.current?.connection === config.connection;
  const reviewOpen = useRef(false);
  const unpluggedInReview = useRef(false);

  // Screen readers and hyphenation follow the language of the texts shown.
  useEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);

  const chooseLanguage = (next: Lang) => {
    setLang(next);
    storeLanguage(services.storage, next);
  };

  const open = (config: LoadedConfig) => {
    setLoaded(config);
    setEdits({});
    setNotice(null);
    setRecord(null);
    setTab("config");
  };

  const loadOffline = (config: OfflineConfig) => {
    setProblem(null);
    open({ connection: null, ...config });
  };

  const connect = async (request: ConnectRequest) => {
    setProblem(null);
    setBusy("identifying");
    try {
      const outcome = await services.connect(request);
      if ("problem" in outcome) setProblem(outcome.problem);
      else open(outcome.loaded);
    } catch (e) {
      setProblem(toProblem(e));
    } finally {
      setBusy(null);
    }
  };

  /** The configuration read again, or null when the read failed or the connection went meanwhile. */
  const readAgain = async (current: Connected): Promise<LoadedConfig | null> => {
    setBusy("reading");
    try {
      const outcome = await services.readAgain(current);
      // A connection left meanwhile brings no device page back.
      if (!stillLoaded(current)) return null;
      if ("problem" in outcome) {
        setProblem(outcome.problem, true);
        return null;
      }
      setLoaded(outcome.loaded);
      return outcome.loaded;
    } catch (e) {
      if (stillLoaded(current)) setProblem(toProblem(e), true);
      return null;
    } finally {
      setBusy(null);
    }
  };

  const closeReview = async (current: Connected, outcome: CloseOutcome, written: readonly WrittenStep[]) => {
    setReview(null);
    setRecord(null);
    if (unpluggedInReview.current) {
      unpluggedInReview.current = false;
      disconnect();
      setProblem(UNPLUGGED);
      return;
    }
    // The dialog showed how its write ended; a device that is gone is not read again.
    if (!stillLoaded(current)) return;
    const after = afterClose(outcome);
    if (after.clearEdits) setEdits({});
    if (after.readAgain) {
      setProblem(null);
      const left = await readAgain(current);
      // What was written, as found before and as read back after: the record the notice offers.
      if (left && outcome === "written" && written.length > 0) {
        setRecord({ found: current.document, left: left.document, steps: written, outcome: "written" });
      }
    }
    if (after.notice !== "keep") setNotice(after.notice === null ? null : { key: after.notice });
  };

  const disconnect = () => {
    // The close is queued behind any flow still running; nobody waits for it.
    void Promise.resolve(loaded?.connection?.close()).catch(() => {});
    setLoaded(null);
    setEdits({});
    setNotice(null);
    setRecord(null);
    // An open review stays: a write under way ends on the queue, and its outcome is shown.
  };

  const connected: Connected | null = loaded?.connection ? (loaded as Connected) : null;
  const reviewing = review !== null;
  reviewOpen.current = reviewing;

  // The adapter was pulled: the browser's disconnect event says so, on the
  // desktop the connection finds its port gone from the host's list. A review
  // in progress ends first, so the outcome of a write (and the device state
  // after it) is seen before the page goes.
  const unplugged = () => {
    if (reviewOpen.current) {
      unpluggedInReview.current = true;
      return;
    }
    disconnect();
    setProblem(UNPLUGGED);
  };
  useUnplugWatch(services.browser?.serial ?? null, connected?.connection ?? null, unplugged);
  const latestUnplugged = useRef(unplugged);
  latestUnplugged.current = unplugged;
  useEffect(() => connected?.connection.onUnplugged?.(() => latestUnplugged.current()), [connected?.connection]);

  // A support file names the device on screen, never more of it than its identity.
  const support = useMemo(
    () => ({ document: loaded?.document ?? null, saveFile: saveWith(services.chooseSaveFile) }),
    [loaded?.document, services.chooseSaveFile],
  );

  let content;
  if (busy !== null) {
    content = <Busy text={busy} />;
  } else if (loaded !== null) {
    content = (
      <DeviceScreen
        loaded={loaded}
        tab={tab}
        onTab={setTab}
        edits={edits}
        onEdits={setEdits}
        notice={notice}
        onNotice={(next) => {
          setNotice(next);
          if (next?.key !== "written") setRecord(null);
        }}
        record={notice?.key === "written" ? record : null}
        onReplace={setLoaded}
        onReview={(steps) => {
          if (connected) setReview({ loaded: connected, steps });
        }}
        onDisconnect={disconnect}
      />
    );
  } else {
    content = (
      <StartPage
        demoIndex={demoIndex}
        onDemoIndex={setDemoIndex}
        onConnect={(r) => void connect(r)}
        onLoad={loadOffline}
        onProblem={(p) => setProblem(p)}
      />
    );
  }

  return (
    <TextsProvider lang={lang}>
      <ServicesProvider value={services}>
        <SupportProvider value={support}>
          {/* Behind the modal review nothing can be focused or clicked. */}
          <div class="app" inert={reviewing}>
            <AppBar onLanguage={chooseLanguage} />
            <main class="app-main">
              {update.offer && !reviewing && <UpdateBanner offer={update.offer} onApply={update.apply} />}
              {__QELVA_WEB__ && pageUpdateReady && !reviewing && <PageUpdateNotice onReload={() => services.browser?.updates.reload()} />}
              {problem && <ProblemNotice problem={problem.problem} loaded={problem.raisedWhileLoaded} />}
              {content}
            </main>
            <Footer />
          </div>
          {review && (
            <Review
              loaded={review.loaded}
              steps={review.steps}
              gone={!stillLoaded(review.loaded)}
              onClose={(outcome, written) => void closeReview(review.loaded, outcome, written)}
            />
          )}
        </SupportProvider>
      </ServicesProvider>
    </TextsProvider>
  );
}
