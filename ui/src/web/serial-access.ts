// The browser's own serial-port access, as the page in a browser uses it:
// the port chooser filtered to the UPL410, the ports the user granted
// earlier, and the disconnect event of one port.
//
// Web Serial names no port and reports no serial number: within one page a
// port is known by its object, across visits only by its place among the
// granted adapters the browser lists. So the adapter used last in this page
// comes first, then the one at the remembered place, then the first listed.

import { ADAPTER_FILTERS, PORT_STORAGE_KEY, readRememberedPort, type PortStorage, type WebSerialPort } from "../link";

/** `navigator.serial`, as far as the page uses it. */
export interface WebSerial {
  getPorts(): Promise<WebSerialPort[]>;
  requestPort(options: { filters: { usbVendorId: number; usbProductId: number }[] }): Promise<WebSerialPort>;
  /** "connect" and "disconnect" of granted ports; browsers before these events leave them out. */
  addEventListener?(type: "connect" | "disconnect", listener: () => void): void;
  removeEventListener?(type: "connect" | "disconnect", listener: () => void): void;
}

export interface SerialAccess {
  /** The port to connect to without asking: a granted adapter the browser lists now, or null. */
  grantedAdapter(): Promise<WebSerialPort | null>;
  /** The browser's port chooser for the adapter; null when the user cancels it. Other failures are thrown. */
  choosePort(): Promise<WebSerialPort | null>;
  /** Notes the port the user connects to, so it is preferred next time. */
  remember(port: WebSerialPort): Promise<void>;
  /** Calls `changed` whenever a granted port is plugged in or pulled; returns the unsubscribe. */
  onPortsChanged(changed: () => void): () => void;
  /** Calls `unplugged` once when `port` goes away (at once if it is gone already); returns the unsubscribe. */
  onDisconnect(port: WebSerialPort, unplugged: () => void): () => void;
}

const PLACE_PREFIX = "serial:";

function isAdapter(port: WebSerialPort): boolean {
  const info = port.getInfo();
  return ADAPTER_FILTERS.some((f) => info.usbVendorId === f.usbVendorId && info.usbProductId === f.usbProductId);
}

function rememberedPlace(storage: PortStorage | null): number | null {
  const remembered = readRememberedPort(storage);
  if (!remembered?.name.startsWith(PLACE_PREFIX)) return null;
  const place = Number(remembered.name.slice(PLACE_PREFIX.length));
  return Number.isInteger(place) && place >= 0 ? place : null;
}

function isCancel(e: unknown): boolean {
  return typeof e === "object" && e !== null && (e as { name?: unknown }).name === "NotFoundError";
}

/** The access through `serial`; null where the browser has none (another browser, an insecure address). */
export function serialAccess(serial: WebSerial | undefined, storage: PortStorage | null): SerialAccess | null {
  if (!serial) return null;
  let lastUsed: WebSerialPort | null = null;
  const adapters = async () => (await serial.getPorts()).filter(isAdapter);

  return {
    async grantedAdapter() {
      const listed = await adapters();
      if (lastUsed && listed.includes(lastUsed)) return lastUsed;
      const place = rememberedPlace(storage);
      return (place !== null ? listed[place] : undefined) ?? listed[0] ?? null;
    },
    async choosePort() {
      try {
        return await serial.requestPort({ filters: ADAPTER_FILTERS.map((f) => ({ ...f })) });
      } catch (e) {
        if (isCancel(e)) return null;
        throw e;
      }
    },
    async remember(port) {
      lastUsed = port;
      try {
        const place = (await adapters()).indexOf(port);
        if (place >= 0) storage?.setItem(PORT_STORAGE_KEY, JSON.stringify({ name: `${PLACE_PREFIX}${place}`, serial: null }));
      } catch {
        // A refused storage or port list only costs the preference next visit.
      }
    },
    onPortsChanged(changed) {
      serial.addEventListener?.("connect", changed);
      serial.addEventListener?.("disconnect", changed);
      return () => {
        serial.removeEventListener?.("connect", changed);
        serial.removeEventListener?.("disconnect", changed);
      };
    },
    onDisconnect(port, unplugged) {
      let fired = false;
      const once = () => {
        if (fired) return;
        fired = true;
        port.removeEventListener("disconnect", once);
        unplugged();
      };
      port.addEventListener("disconnect", once);
      // The event may have come before anyone listened (between connecting and showing the page).
      if (port.connected === false) queueMicrotask(once);
      return () => {
        fired = true;
        port.removeEventListener("disconnect", once);
      };
    },
  };
}
