// The update banner at the top of the main area: the newer version, and the
// button that installs it or opens the download page; after a failed attempt
// the failure instead of the button.

import { Icon } from "../shared";
import { useTexts } from "../texts";
import type { UpdateOffer } from "./offer";

export function UpdateBanner(props: { offer: UpdateOffer; onApply(): void }) {
  const { t } = useTexts();
  const { info, failure } = props.offer;
  let text = `${t("updateDesktop")} ${info.version}`;
  if (failure !== null) text += ` · ${t("updateFailed")}: ${failure}`;
  return (
    <div class="notice notice-info update-banner" role="status">
      <Icon name="system_update_alt" />
      <div class="notice-body">{text}</div>
      {failure === null && (
        <button type="button" class="button button-primary" disabled={props.offer.applying} onClick={props.onApply}>
          {t(info.portable ? "updateOpenPage" : "updateInstall")}
        </button>
      )}
    </div>
  );
}
