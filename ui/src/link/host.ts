// The host's serial commands, typed. The desktop passes its command channel
// as an `invoke` function; a command either resolves with its JSON result or
// rejects with the host's error text.

/** The host's command channel: a named command with one object of named arguments. */
export type HostInvoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

/** One serial port as the host lists it. */
export interface PortInfo {
  name: string;
  /** "0403:6001" for the adapter; null for a port that is not USB. */
  usb: string | null;
  serialNumber: string | null;
  product: string | null;
  upl410: boolean;
}

/** Lists the serial ports of the system through the host's `ports`. */
export async function listPorts(invoke: HostInvoke): Promise<PortInfo[]> {
  const result = await invoke("ports", {});
  if (!Array.isArray(result)) throw new Error("ports returned no list");
  return result.map(parsePortInfo);
}

function parsePortInfo(value: unknown): PortInfo {
  const v = value as Partial<Record<string, unknown>>;
  const textOrNull = (x: unknown) => x === null || typeof x === "string";
  if (
    typeof v !== "object" || v === null ||
    typeof v.name !== "string" ||
    !textOrNull(v.usb) || !textOrNull(v.serialNumber) || !textOrNull(v.product) ||
    typeof v.upl410 !== "boolean"
  ) {
    throw new Error(`ports returned an invalid entry: ${JSON.stringify(value)}`);
  }
  return {
    name: v.name,
    usb: v.usb as string | null,
    serialNumber: v.serialNumber as string | null,
    product: v.product as string | null,
    upl410: v.upl410,
  };
}

/** Checks that a host result is a JSON array of bytes. */
export function parseByteArray(command: string, value: unknown): Uint8Array {
  if (!Array.isArray(value) || !value.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) {
    throw new Error(`${command} returned no byte array`);
  }
  return Uint8Array.from(value as number[]);
}
