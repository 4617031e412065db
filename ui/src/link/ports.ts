// The port chooser's rules, free of any screen: which ports are offered, in
// which order, which one is selected, how an entry is labelled, and the
// remembered port in local storage.

import type { PortInfo } from "./host";

export const PORT_STORAGE_KEY = "qelva.port";

/** The port the user last connected to. */
export interface RememberedPort {
  name: string;
  serial: string | null;
}

/** The storage the remembered port lives in (the web view's local storage). */
export type PortStorage = Pick<Storage, "getItem" | "setItem">;

const byName = new Intl.Collator("en", { numeric: true });

/** The adapters among the listed ports, ordered by name with numbers by value (COM3 before COM10). */
export function adapterPorts(ports: readonly PortInfo[]): PortInfo[] {
  return ports.filter((p) => p.upl410).sort((a, b) => byName.compare(a.name, b.name));
}

/** The remembered port; null when none is stored or the stored value is unreadable. */
export function readRememberedPort(storage: PortStorage | null | undefined): RememberedPort | null {
  try {
    const text = storage?.getItem(PORT_STORAGE_KEY);
    if (text === null || text === undefined) return null;
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null) return null;
    const { name, serial } = value as Partial<Record<string, unknown>>;
    if (typeof name !== "string") return null;
    return { name, serial: typeof serial === "string" ? serial : null };
  } catch {
    return null;
  }
}

/** Remembers the port connected to; a storage that refuses is ignored. */
export function rememberPort(storage: PortStorage | null | undefined, port: PortInfo): void {
  try {
    storage?.setItem(PORT_STORAGE_KEY, JSON.stringify({ name: port.name, serial: port.serialNumber }));
  } catch {
    // Private mode or a full storage: the chooser then just selects the first adapter.
  }
}

/**
 * The port to preselect: the remembered one by name and serial number; else
 * the one with the remembered serial number (the adapter got another port
 * name); else the first; undefined without ports.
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

/**
 * The entry's label: name, the word UPL410 and the serial number, the missing
 * ones left out. A simulated device (an adapter the host lists without USB
 * ids, which every real one has) shows the host's product text instead, such
 * as "simulated ve3114", so it never looks like hardware.
 */
export function portLabel(port: PortInfo): string {
  if (port.upl410 && port.usb === null) return [port.name, port.product ?? "simulated"].join(" · ");
  return [port.name, port.upl410 ? "UPL410" : null, port.serialNumber].filter((s) => s).join(" · ");
}
