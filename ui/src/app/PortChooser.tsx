import { useCallback, useLayoutEffect, useState } from "preact/hooks";
import { useTexts, type KeyValueStore } from "../texts";
import { Icon } from "../shared";
import { adapterPorts, selectPort, portLabel, readRememberedPort, rememberPort, type PortInfo } from "./ports";

export interface PortChooserProps {
  listPorts(): Promise<PortInfo[]>;
  storage: KeyValueStore | null;
  onConnect(port: string): void;
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The UPL410 ports, the remembered one preselected, and the connect button. */
export function PortChooser(props: PortChooserProps) {
  const { t } = useTexts();
  // null until the first successful listing, so "no adapter" is not claimed before we know.
  const [ports, setPorts] = useState<PortInfo[] | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const { listPorts, storage } = props;

  const refresh = useCallback(async () => {
    setError(null);
    try {
      const adapters = adapterPorts(await listPorts());
      setPorts(adapters);
      setSelected(selectPort(adapters, readRememberedPort(storage))?.name ?? null);
    } catch (e) {
      // The list stays as it was; the host's text says what went wrong.
      setError(errorText(e));
    }
  }, [listPorts, storage]);

  // Before the first paint: a listing that is already answered (asked for
  // while the page loaded) is then part of the first frame.
  useLayoutEffect(() => {
    void refresh();
  }, [refresh]);

  const list = ports ?? [];
  const connect = () => {
    const port = list.find((p) => p.name === selected);
    if (!port) return;
    rememberPort(storage, port);
    props.onConnect(port.name);
  };

  return (
    <div class="port-chooser">
      <p class="muted">{t("portText")}</p>
      {error !== null && (
        <div class="notice notice-error" role="alert">
          <Icon name="error_outline" />
          <div class="notice-body mono">{error}</div>
        </div>
      )}
      {ports !== null && ports.length === 0 && (
        <div class="notice notice-warning">
          <Icon name="usb_off" />
          <div class="notice-body">{t("portNone")}</div>
        </div>
      )}
      <div class="port-row">
        <select
          class="select"
          aria-label={t("portLabel")}
          disabled={list.length === 0}
          value={selected ?? ""}
          onChange={(e) => setSelected((e.currentTarget as HTMLSelectElement).value)}
        >
          {list.map((p) => (
            <option key={p.name} value={p.name}>
              {portLabel(p)}
            </option>
          ))}
        </select>
        <button type="button" class="button button-text" title={t("portRefresh")} aria-label={t("portRefresh")} onClick={() => void refresh()}>
          <Icon name="refresh" />
        </button>
      </div>
      <button type="button" class="button button-primary button-large" disabled={selected === null} onClick={connect}>
        <Icon name="usb" />
        {t("connectPort")}
      </button>
    </div>
  );
}
