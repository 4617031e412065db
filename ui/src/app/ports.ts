// Which serial ports the connect card offers and which one it preselects.
// Pure functions over the host's port list and the remembered port, so the
// choice can be checked without a host or a page. The names and signatures
// match the link module's port rules, so either can serve the chooser.

/** The storage the remembered port lives in (the web view's local storage). */
export type PortStorage = Pick<Storage, "getItem" | "setItem">;

/** One serial port as the host's `ports` command lists it. */
export interface PortInfo {
  name: string;
  usb: string | null;
  serialNumber: string | null;
  product: string | null;
  upl410: boolean;
}

/** The adapter the user last connected through. */
export interface RememberedPort {
  name: string;
  serial: string | null;
}

export const PORT_STORAGE_KEY = "qelva.port";

const byNumberAwareName = new Intl.Collator("en", { numeric: true, sensitivity: "base" });

/** Only the UPL410 adapters, COM3 before COM10. */
export function adapterPorts(ports: readonly PortInfo[]): PortInfo[] {
  return ports.filter((p) => p.upl410).sort((a, b) => byNumberAwareName.compare(a.name, b.name));
}

/**
 * The port to preselect: the remembered adapter on its remembered port; else
 * the same adapter (by serial number) under a new port name, as Windows gives
 * it another COM number on another USB socket; else the first adapter.
 */
export function selectPort(ports: readonly PortInfo[], remembered: RememberedPort | null): PortInfo | undefined {
  if (remembered) {
    const exact = ports.find((p) => p.name === remembered.name && p.serialNumber === remembered.serial);
    if (exact) return exact;
    const moved = ports.find((p) => p.serialNumber !== null && p.serialNumber === remembered.serial);
    if (moved) return moved;
  }
  return ports[0];
}

/** Name, "UPL410" and serial number, joined by " · ", missing parts left out. */
export function portLabel(port: PortInfo): string {
  return [port.name, port.upl410 ? "UPL410" : null, port.serialNumber].filter((s) => s).join(" · ");
}

export function readRememberedPort(store: PortStorage | null | undefined): RememberedPort | null {
  try {
    const raw = store?.getItem(PORT_STORAGE_KEY);
    if (!raw) return null;
    const value: unknown = JSON.parse(raw);
    if (typeof value !== "object" || value === null) return null;
    const { name, serial } = value as Record<string, unknown>;
    if (typeof name !== "string") return null;
    return { name, serial: typeof serial === "string" ? serial : null };
  } catch {
    return null;
  }
}

export function rememberPort(store: PortStorage | null | undefined, port: PortInfo): void {
  try {
    store?.setItem(PORT_STORAGE_KEY, JSON.stringify({ name: port.name, serial: port.serialNumber }));
  } catch {
    // Without storage the chooser simply preselects the first adapter next time.
  }
}
