// The connect card's content in a browser: the connect button, which takes a
// port granted earlier or else asks through the browser's port chooser, and,
// while such a port is there, a button for the chooser itself (to pick
// another adapter). Without Web Serial the card says so and points to the
// desktop program.

import { useEffect, useState } from "preact/hooks";
import { Icon } from "../shared";
import { problemFromPort, toProblem, type ProblemInfo } from "../shared";
import { useTexts } from "../texts";
import type { SerialAccess } from "./serial-access";
import type { WebSerialPort } from "../link";

export interface SerialConnectProps {
  /** The browser's serial access; null where the browser has none. */
  access: SerialAccess | null;
  onConnect(port: WebSerialPort): void;
  onProblem(problem: ProblemInfo): void;
}

/** A failure of the browser's serial access: "port" with the error's name and message. */
function portProblem(e: unknown): ProblemInfo {
  const { name, message } = (typeof e === "object" && e !== null ? e : {}) as { name?: unknown; message?: unknown };
  return typeof name === "string" && typeof message === "string" ? problemFromPort({ name, message }) : toProblem(e);
}

function NoSerial() {
  const { t } = useTexts();
  return (
    <div class="serial-connect">
      <div class="notice notice-warning">
        <Icon name="usb_off" />
        <div class="notice-body">{t("noSerial")}</div>
      </div>
      <p class="muted">{t("desktopHint")}</p>
      <a class="button button-outline" href={__QELVA_DOWNLOAD_PAGE__} target="_blank" rel="noopener noreferrer">
        <Icon name="download" />
        {t("desktopDownload")}
      </a>
    </div>
  );
}

/** Whether the browser lists a granted adapter now; follows adapters being plugged in and pulled. */
function useGrantedAdapter(access: SerialAccess | null): boolean {
  const [granted, setGranted] = useState(false);
  useEffect(() => {
    if (!access) return;
    let current = true;
    const check = () => {
      access.grantedAdapter().then(
        (port) => current && setGranted(port !== null),
        () => current && setGranted(false),
      );
    };
    check();
    const stop = access.onPortsChanged(check);
    return () => {
      current = false;
      stop();
    };
  }, [access]);
  return granted;
}

export function SerialConnect(props: SerialConnectProps) {
  const { t } = useTexts();
  const { access } = props;
  const granted = useGrantedAdapter(access);
  if (!access) return <NoSerial />;

  const connectTo = async (pick: () => Promise<WebSerialPort | null>) => {
    try {
      const port = await pick();
      // A cancelled chooser leaves everything as it was.
      if (!port) return;
      await access.remember(port);
      props.onConnect(port);
    } catch (e) {
      props.onProblem(portProblem(e));
    }
  };

  return (
    <div class="serial-connect">
      <p class="muted">{t("connectText")}</p>
      <div class="button-row">
        <button
          type="button"
          class="button button-primary button-large"
          onClick={() => void connectTo(async () => (await access.grantedAdapter()) ?? (await access.choosePort()))}
        >
          <Icon name="usb" />
          {t("connect")}
        </button>
        {granted && (
          <button type="button" class="button button-text button-large" onClick={() => void connectTo(() => access.choosePort())}>
            <Icon name="swap_horiz" />
            {t("portLabel")}
          </button>
        )}
      </div>
    </div>
  );
}
