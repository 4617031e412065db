import { Icon } from "../shared";
import { useTexts } from "../texts";

/** A newer build of the page is ready; it is loaded only when the user presses the button. */
export function PageUpdateNotice(props: { onReload(): void }) {
  const { t } = useTexts();
  return (
    <div class="notice notice-info update-banner" role="status">
      <Icon name="system_update_alt" />
      <div class="notice-body">{t("updateReady")}</div>
      <button type="button" class="button button-primary" onClick={props.onReload}>
        {t("updateReload")}
      </button>
    </div>
  );
}
