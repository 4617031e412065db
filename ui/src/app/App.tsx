// The top-level screen: owns the application state (language, busy text,
// problem, loaded configuration, tab, edits, notice, demo index) and places
// the app bar, the main area and the footer. Everything that reaches the
// outside world comes in through `AppServices`.

import type { ComponentType } from "preact";
import { useEffect, useState } from "preact/hooks";
import { TextsProvider, storeLanguage, type Lang, type TextKey } from "../texts";
import { toProblem, type ProblemInfo } from "../problem";
import { AppBar } from "./AppBar";
import { Busy } from "./Busy";
import { DeviceHeader } from "./DeviceHeader";
import { Footer } from "./Footer";
import { ProblemNotice } from "./ProblemNotice";
import { StartPage } from "./StartPage";
import type { OfflineConfig } from "./config";
import { ServicesProvider, type AppServices, type ConnectRequest, type LoadedConfig } from "./services";

export type Tab = "config" | "diag";
/** Pending changes: "blockId.fieldId" to the new value. */
export type Edits = Readonly<Record<string, unknown>>;

/** What the device page gets from the shell: the loaded configuration and the state it shares. */
export interface DevicePageProps {
  loaded: LoadedConfig;
  tab: Tab;
  onTab(tab: Tab): void;
  edits: Edits;
  onEdits(edits: Edits): void;
  notice: string | null;
  onNotice(notice: string | null): void;
  onProblem(problem: ProblemInfo | null): void;
  onBusy(text: TextKey | null): void;
  /** Replaces the loaded configuration (a new read after writing, a saved file). */
  onReplace(loaded: LoadedConfig): void;
  /** Disconnects, or closes a configuration without a device; the start screen returns. */
  onDisconnect(): void;
}

export interface AppProps {
  services: AppServices;
  initialLang: Lang;
  /** The device page; until it is plugged in the header alone is shown. */
  DevicePage?: ComponentType<DevicePageProps>;
  /** The update banner; it runs its own check once drawn. */
  UpdateBanner?: ComponentType;
}

export function App(props: AppProps) {
  const { services } = props;
  const [lang, setLang] = useState<Lang>(props.initialLang);
  const [busy, setBusy] = useState<TextKey | null>(null);
  const [problem, setProblem] = useState<ProblemInfo | null>(null);
  const [loaded, setLoaded] = useState<LoadedConfig | null>(null);
  const [tab, setTab] = useState<Tab>("config");
  const [edits, setEdits] = useState<Edits>({});
  const [notice, setNotice] = useState<string | null>(null);
  const [demoIndex, setDemoIndex] = useState(0);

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

  const disconnect = () => {
    // The close is queued behind any flow still running; nobody waits for it.
    void Promise.resolve(loaded?.connection?.close()).catch(() => {});
    setLoaded(null);
    setEdits({});
    setNotice(null);
  };

  const DevicePage = props.DevicePage ?? DeviceHeader;
  const UpdateBanner = props.UpdateBanner;

  let content;
  if (busy !== null) {
    content = <Busy text={busy} />;
  } else if (loaded !== null) {
    content = (
      <DevicePage
        loaded={loaded}
        tab={tab}
        onTab={setTab}
        edits={edits}
        onEdits={setEdits}
        notice={notice}
        onNotice={setNotice}
        onProblem={setProblem}
        onBusy={setBusy}
        onReplace={setLoaded}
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
            {UpdateBanner && <UpdateBanner />}
            {problem && <ProblemNotice problem={problem} loaded={loaded !== null} />}
            {content}
          </main>
          <Footer />
        </div>
      </ServicesProvider>
    </TextsProvider>
  );
}
