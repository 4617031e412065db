import type { DeviceFacts, Texts } from "./model";
import { ChooseFileButton, Icon } from "../shared";
import { BACKUP_FILES } from "../files/read";

export interface DeviceHeaderProps {
  title: string;
  facts: DeviceFacts;
  connected: boolean;
  demo: boolean;
  busy: boolean;
  t: Texts;
  onSave(): void;
  /** Saves the configuration report of the document as it stands. */
  onReport(): void;
  onDisconnect(): void;
  /** Writes a backup file back to the device; offered only where the page can write. */
  onRestore?(file: File): void;
}

/** The device's identity, its chips, and the ways to save what was read, to write a backup back and to leave. */
export function DeviceHeader(props: DeviceHeaderProps) {
  const { t, facts } = props;
  return (
    <section class="card page-header">
      <Icon name="memory" class="page-header-icon" />
      <div class="page-header-main">
        <h2 class="device-title">{props.title}</h2>
        {(facts.serial !== undefined || facts.tags.length > 0) && (
          <p class="page-facts">
            {facts.serial !== undefined && (
              <span>
                {t("serial")}: <strong class="mono">{facts.serial}</strong>
              </span>
            )}
            {facts.tags.length > 0 && (
              <span>
                {t("tag")}: {facts.tags.join(", ")}
              </span>
            )}
          </p>
        )}
        <div class="chips">
          {facts.sil === "open" && <Chip kind="ok" icon="lock_open" text={t("silOpen")} />}
          {facts.sil === "locked" && <Chip kind="locked" icon="lock" text={t("silLocked")} />}
          {props.demo && <Chip kind="demo" icon="science" text={t("demo")} />}
          {!props.connected && <Chip kind="offline" icon="description" text={t("offline")} />}
        </div>
      </div>
      <div class="page-header-actions">
        {props.connected && (
          <button type="button" class="button button-outline" disabled={props.busy} onClick={props.onSave}>
            <Icon name="download" />
            {t("save")}
          </button>
        )}
        {props.connected && props.onRestore && (
          <ChooseFileButton
            accept={BACKUP_FILES}
            icon="settings_backup_restore"
            label={t("restore")}
            disabled={props.busy}
            onFile={props.onRestore}
          />
        )}
        <button type="button" class="button button-outline" disabled={props.busy} onClick={props.onReport}>
          <Icon name="summarize" />
          {t("report")}
        </button>
        <button type="button" class="button button-outline" onClick={props.onDisconnect}>
          <Icon name={props.connected ? "link_off" : "close"} />
          {t(props.connected ? "disconnect" : "close")}
        </button>
      </div>
    </section>
  );
}

function Chip(props: { kind: string; icon: string; text: string }) {
  return (
    <span class={`chip chip-${props.kind}`}>
      <Icon name={props.icon} />
      {props.text}
    </span>
  );
}
