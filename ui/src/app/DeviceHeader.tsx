import { useTexts } from "../texts";
import { Icon } from "./Icon";
import { deviceTitle } from "./config";
import type { DevicePageProps } from "./App";

/** The device page's header card: the device's title, its connection chips and the way back. */
export function DeviceHeader(props: Pick<DevicePageProps, "loaded" | "onDisconnect">) {
  const { t } = useTexts();
  const { connection, description, document } = props.loaded;
  const demo = connection?.source.kind === "demo";
  return (
    <section class="card device-header">
      <Icon name="memory" class="device-icon" />
      <div class="device-heading">
        <h2 class="device-title">{deviceTitle(document.device, document, description)}</h2>
        <div class="chips">
          {demo && (
            <span class="chip chip-demo">
              <Icon name="science" />
              {t("demo")}
            </span>
          )}
          {!connection && (
            <span class="chip chip-offline">
              <Icon name="description" />
              {t("offline")}
            </span>
          )}
        </div>
      </div>
      <div class="device-actions">
        {connection ? (
          <button type="button" class="button button-outline" onClick={props.onDisconnect}>
            <Icon name="link_off" />
            {t("disconnect")}
          </button>
        ) : (
          <button type="button" class="button button-outline" onClick={props.onDisconnect}>
            <Icon name="close" />
            {t("close")}
          </button>
        )}
      </div>
    </section>
  );
}
