// The top-level screen: owns the application state (language, busy text,
// problem, loaded configuration, tab, edits, write list, notice, demo index,
// update offer) and places the app bar, the main area, the footer and the
// review dialog. Everything that reaches the outside world comes in through
// `AppServices`.

import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { PageNotice, WriteStep } from "../page/model";
import { toProblem, type ProblemInfo } from "../problem";
import { ReviewDialog, afterClose, type CloseOutcome } from "../review";
import { TextsProvider, storeLanguage, useTexts, type Lang, type TextKey } from "../texts";
import { UpdateBanner, UpdateWatch, type UpdateOffer } from "../update";
import { usePageUpdateReady, useUnplugWatch } from "../web/hooks";
import { PageUpdateNotice } from "../web/PageUpdateNotice";
import { UNPLUGGED } from "../web/unplug";
import { AppBar } from "./AppBar";
import { Busy } from "./Busy";
import { DeviceScreen, pageInputs, type Edits, type Tab } from "./DeviceScreen";
import { Footer } from "./Footer";
import { ProblemNotice } from "./ProblemNotice";
import { StartPage } from "./StartPage";
import type { OfflineConfig } from "./config";
import { ServicesProvider, useServices, type AppServices, type Connection, type ConnectRequest, type LoadedConfig } from "./services";

export type { Edits, Tab };

export interface AppProps {
  services: AppServices;
  initialLang: Lang;
}

type Connected = LoadedConfig & { connection: Connection };

const renderProblem = (problem: ProblemInfo, title?: "writeFailed") => <ProblemNotice problem={problem} loaded title={title} />;

/** The review dialog with the application's texts; a write list is only ever set for a connected configuration. */
function Review(props: { loaded: Connected; steps: readonly WriteStep[]; onClose(outcome: CloseOutcome): void }) {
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
  const [problem, setProblem] = useState<ProblemInfo | null>(null);
  const [loaded, setLoaded] = useState<LoadedConfig | null>(null);
  const [tab, setTab] = useState<Tab>("config");
  const [edits, setEdits] = useState<Edits>({});
  const [steps, setSteps] = useState<WriteStep[] | null>(null);
  const [notice, setNotice] = useState<PageNotice | null>(null);
  const [demoIndex, setDemoIndex] = useState(0);
  const update = useUpdateOffer(services);
  const pageUpdateReady = usePageUpdateReady(services.browser?.updates);
  // The connection on screen, for flows that end after it was dropped.
  const shownConnection = useRef<Connection | null>(null);
  shownConnection.current = loaded?.connection ?? null;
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

  const readAgain = async (current: Connected) => {
    setBusy("reading");
    try {
      const outcome = await services.readAgain(current);
      if (shownConnection.current !== current.connection) return;
      if ("problem" in outcome) setProblem(outcome.problem);
      else setLoaded(outcome.loaded);
    } catch (e) {
      setProblem(toProblem(e));
    } finally {
      setBusy(null);
    }
  };

  const closeReview = async (current: Connected, outcome: CloseOutcome) => {
    setSteps(null);
    if (unpluggedInReview.current) {
      unpluggedInReview.current = false;
      disconnect();
      setProblem(UNPLUGGED);
      return;
    }
    const after = afterClose(outcome);
    if (after.clearEdits) setEdits({});
    if (after.readAgain) {
      setProblem(null);
      await readAgain(current);
    }
    if (after.notice !== "keep") setNotice(after.notice === null ? null : { key: after.notice });
  };

  const disconnect = () => {
    // The close is queued behind any flow still running; nobody waits for it.
    void Promise.resolve(loaded?.connection?.close()).catch(() => {});
    setLoaded(null);
    setEdits({});
    setNotice(null);
    setSteps(null);
  };

  const connected: Connected | null = loaded?.connection ? (loaded as Connected) : null;
  const reviewing = steps !== null && connected !== null;
  reviewOpen.current = reviewing;

  // The adapter was pulled. A review in progress ends first, so the outcome
  // of a write (and the device state after it) is seen before the page goes.
  useUnplugWatch(services.browser?.serial ?? null, connected?.connection ?? null, () => {
    if (reviewOpen.current) {
      unpluggedInReview.current = true;
      return;
    }
    disconnect();
    setProblem(UNPLUGGED);
  });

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
        onNotice={setNotice}
        onReplace={setLoaded}
        onReview={(list) => {
          if (connected) setSteps(list);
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
        onProblem={setProblem}
      />
    );
  }

  return (
    <TextsProvider lang={lang}>
      <ServicesProvider value={services}>
        <div class="app">
          <AppBar onLanguage={chooseLanguage} />
          <main class="app-main">
            {update.offer && !reviewing && <UpdateBanner offer={update.offer} onApply={update.apply} />}
            {__QELVA_WEB__ && pageUpdateReady && !reviewing && <PageUpdateNotice onReload={() => services.browser?.updates.reload()} />}
            {problem && <ProblemNotice problem={problem} loaded={loaded !== null} />}
            {content}
          </main>
          <Footer />
          {reviewing && <Review loaded={connected} steps={steps} onClose={(outcome) => void closeReview(connected, outcome)} />}
        </div>
      </ServicesProvider>
    </TextsProvider>
  );
}
