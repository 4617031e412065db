// Stand-in for the link module while it is not part of this checkout (see the
// engine stand-in): the host's port list, and a connection that finds no
// device, as identification over a silent adapter does.

import type { Flow, Sim } from "../engine";

export type HostInvoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

export interface PortInfo {
  name: string;
  usb: string | null;
  serialNumber: string | null;
  product: string | null;
  upl410: boolean;
}

export async function listPorts(invoke: HostInvoke): Promise<PortInfo[]> {
  return (await invoke("ports", {})) as PortInfo[];
}

export type LinkSource = { kind: "desktop"; port: string } | { kind: "demo"; index: number; sim: Sim };

export type FlowOutcome = { ok: unknown; error?: undefined } | { error: string; code: string; state?: string; ok?: undefined };

export class DeviceConnection {
  constructor(
    readonly source: LinkSource,
    _options: { invoke?: HostInvoke } = {},
  ) {}

  async run(_flow: Flow): Promise<FlowOutcome> {
    await new Promise((resolve) => setTimeout(resolve, 300));
    return { error: "no known device answered", code: "noDevice" };
  }

  async close(): Promise<void> {}
}
