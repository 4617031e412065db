// The browser variant's parts of the top-level screen, as hooks: the offer of
// a newer build of the page, and the disconnect event of the connected port.

import { useEffect, useRef, useState } from "preact/hooks";
import type { Connection } from "../shared";
import type { PageUpdates } from "./page-updates";
import type { SerialAccess } from "./serial-access";
import type { WebSerialPort } from "../link";

/** Whether a newer build of the page waits to be loaded; always false without page updates (desktop). */
export function usePageUpdateReady(updates: PageUpdates | undefined): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    if (!updates) return;
    const unsubscribe = updates.subscribe(setReady);
    updates.start();
    return unsubscribe;
  }, [updates]);
  return ready;
}

function serialPortOf(connection: Connection | null): WebSerialPort | null {
  const source = connection?.source as { kind: string; port?: WebSerialPort } | undefined;
  return source?.kind === "serial" && source.port ? source.port : null;
}

/** Calls `unplugged` when the Web Serial port of `connection` goes away; nothing for other links. */
export function useUnplugWatch(access: SerialAccess | null, connection: Connection | null, unplugged: () => void): void {
  const latest = useRef(unplugged);
  latest.current = unplugged;
  const port = serialPortOf(connection);
  useEffect(() => {
    if (!access || !port) return;
    return access.onDisconnect(port, () => latest.current());
  }, [access, port]);
}
