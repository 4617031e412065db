import { useMemo, useRef, useState } from "preact/hooks";
import { useTexts } from "../texts";
import { toProblem, type ProblemInfo } from "../shared";
import { Icon } from "../shared";
import { factoryChoices, newFactoryConfig, openConfigFile, type OfflineConfig } from "./config";
import type { EngineApi } from "./services";

export interface OfflineCardProps {
  engine: EngineApi;
  onLoad(config: OfflineConfig): void;
  onProblem(problem: ProblemInfo): void;
}

/** New configuration from factory settings, or a configuration file, without a device. */
export function OfflineCard(props: OfflineCardProps) {
  const { t } = useTexts();
  const { engine } = props;
  const choices = useMemo(() => factoryChoices(engine), [engine]);
  const [selected, setSelected] = useState<number | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const createNew = () => {
    if (selected === null) return;
    try {
      props.onLoad(newFactoryConfig(engine, choices[selected].entry));
    } catch (e) {
      props.onProblem(toProblem(e));
    }
  };

  const openChosenFile = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Cleared so that choosing the same file again fires another change.
    input.value = "";
    if (!file) return;
    try {
      props.onLoad(openConfigFile(engine, file.name, await file.text()));
    } catch (e) {
      props.onProblem(toProblem(e));
    }
  };

  return (
    <section class="card start-card">
      <h2 class="start-card-title">{t("offlineTitle")}</h2>
      <p class="muted">{t("offlineText")}</p>
      <select
        class="select device-list"
        size={Math.min(Math.max(choices.length, 2), 8)}
        aria-label={t("deviceType")}
        value={selected === null ? "" : String(selected)}
        onChange={(e) => {
          const v = (e.currentTarget as HTMLSelectElement).value;
          setSelected(v === "" ? null : Number(v));
        }}
      >
        {choices.map((c, i) => (
          <option key={`${c.entry.device}/${c.entry.variant ?? ""}`} value={String(i)}>
            {c.title}
          </option>
        ))}
      </select>
      <div class="button-row">
        <button type="button" class="button button-primary" disabled={selected === null} onClick={createNew}>
          <Icon name="note_add" />
          {t("newConfig")}
        </button>
        <button type="button" class="button button-outline" onClick={() => fileInput.current?.click()}>
          <Icon name="folder_open" />
          {t("openConfig")}
        </button>
        <input
          ref={fileInput}
          type="file"
          accept=".json,application/json"
          hidden
          onChange={(e) => void openChosenFile(e.currentTarget as HTMLInputElement)}
        />
      </div>
    </section>
  );
}
