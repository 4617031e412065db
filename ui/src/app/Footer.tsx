import { useTexts } from "../texts";

export function Footer() {
  const { t } = useTexts();
  return (
    <footer class="app-footer">
      {t("appTitle")} · {t("version")} {__APP_VERSION__} · {__BUILD_ID__}
    </footer>
  );
}
