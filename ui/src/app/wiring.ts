// The one place where the screens meet the real engine, host and links.
// Everything above this module takes its services as values (see services.ts).

import { deviceDescription, factoryConfig, factoryDevices, initEngine } from "../engine";
import type { AppServices, ConnectOutcome, ConnectRequest, DemoEntry, EngineApi } from "./services";
import type { PortInfo } from "./ports";

export { initEngine };

export const engineApi: EngineApi = { deviceDescription, factoryDevices, factoryConfig };

/** The demo list shipped with the program: empty, so the start screen shows no demo section. */
export const shippedDemos: readonly DemoEntry[] = [];

/** The command channel the desktop window puts into the page. */
interface HostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

function hostBridge(): HostBridge | undefined {
  return (globalThis as { qelvaHost?: HostBridge }).qelvaHost;
}

/** The host's `ports` command; its failure text reaches the port chooser unchanged. */
export async function listPorts(): Promise<PortInfo[]> {
  const host = hostBridge();
  if (!host) throw new Error("no host command channel");
  return (await host.invoke("ports", {})) as PortInfo[];
}

/**
 * The connect procedure over the host's serial link. Until the link module is
 * wired in here (makeConnect in connect.ts with a LinkKit over
 * DeviceConnection and Flow.read), it refuses plainly instead of pretending
 * to find a device.
 */
const linksNotWired = "device links are not wired into this build";

export function connect(_request: ConnectRequest): Promise<ConnectOutcome> {
  return Promise.reject(new Error(linksNotWired));
}

export function desktopServices(storage: AppServices["storage"]): AppServices {
  return { engine: engineApi, listPorts, connect, demos: shippedDemos, storage };
}
