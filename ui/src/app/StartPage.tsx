import { useTexts } from "../texts";
import type { ProblemInfo } from "../shared";
import { Icon } from "../shared";
import { OfflineCard } from "./OfflineCard";
import { PortChooser } from "./PortChooser";
import type { OfflineConfig } from "./config";
import { useServices } from "./services";
import type { ConnectRequest } from "../shared";
import { SerialConnect } from "../web/SerialConnect";

export interface StartPageProps {
  demoIndex: number;
  onDemoIndex(index: number): void;
  onConnect(request: ConnectRequest): void;
  onLoad(config: OfflineConfig): void;
  onProblem(problem: ProblemInfo): void;
}

function DemoSection(props: Pick<StartPageProps, "demoIndex" | "onDemoIndex" | "onConnect">) {
  const { t } = useTexts();
  const { demos } = useServices();
  return (
    <div class="demo-section">
      <div class="divider">
        <span>{t("or")}</span>
      </div>
      <p class="muted">{t("demoTitle")}</p>
      <select
        class="select"
        aria-label={t("demoTitle")}
        value={String(props.demoIndex)}
        onChange={(e) => props.onDemoIndex(Number((e.currentTarget as HTMLSelectElement).value))}
      >
        {demos.map((d, i) => (
          <option key={i} value={String(i)}>
            {d.name}
          </option>
        ))}
      </select>
      <button type="button" class="button button-outline" onClick={() => props.onConnect({ kind: "demo", index: props.demoIndex })}>
        <Icon name="science" />
        {t("demoStart")}
      </button>
    </div>
  );
}

export function StartPage(props: StartPageProps) {
  const { t } = useTexts();
  const services = useServices();
  return (
    <div class="start-page">
      <section class="card start-card">
        <h2 class="start-card-title">{t("connectTitle")}</h2>
        {/* A build constant first: the desktop program's build leaves the browser's card out. */}
        {__QELVA_WEB__ && services.browser ? (
          <SerialConnect
            access={services.browser.serial}
            onConnect={(port) => props.onConnect({ kind: "serial", port })}
            onProblem={props.onProblem}
          />
        ) : (
          <PortChooser
            listPorts={services.listPorts}
            storage={services.storage}
            onConnect={(port) => props.onConnect({ kind: "desktop", port })}
          />
        )}
        {services.demos.length > 0 && <DemoSection {...props} />}
      </section>
      <OfflineCard engine={services.engine} onLoad={props.onLoad} onProblem={props.onProblem} />
    </div>
  );
}
