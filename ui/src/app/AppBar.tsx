import { useTexts, type Lang } from "../texts";
import { Icon } from "../shared";

const LANGS: readonly Lang[] = ["de", "en"];

export function LanguageSwitch(props: { onChange(lang: Lang): void }) {
  const { lang } = useTexts();
  return (
    <div class="lang-switch" role="group" aria-label="Sprache / Language">
      {LANGS.map((l) => (
        <button
          key={l}
          type="button"
          class="lang-button"
          lang={l}
          aria-pressed={lang === l}
          onClick={() => props.onChange(l)}
        >
          {l.toUpperCase()}
        </button>
      ))}
    </div>
  );
}

export function AppBar(props: { onLanguage(lang: Lang): void }) {
  const { t } = useTexts();
  return (
    <header class="app-bar">
      <Icon name="settings_input_component" class="app-bar-icon" />
      <h1 class="app-title">{t("appTitle")}</h1>
      <LanguageSwitch onChange={props.onLanguage} />
    </header>
  );
}
