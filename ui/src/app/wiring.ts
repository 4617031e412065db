// The one place where the screens meet the real engine, host and links.
// Everything above this module takes its services as values (see services.ts).

import { Flow, Sim, deviceDescription, factoryConfig, factoryDevices, initEngine } from "../engine";
import { chooseSaveFile } from "../files/save";
import { DeviceConnection, RunQueue, listPorts, type HostInvoke } from "../link";
import { makeConnect, makeReadAgain, type LinkKit } from "./connect";
import { builtInDemos } from "./demos";
import type { PortInfo } from "./ports";
import type { AppServices, DemoEntry, EngineApi } from "./services";

export { initEngine };

export const engineApi: EngineApi = { deviceDescription, factoryDevices, factoryConfig };

/** The command channel the desktop window puts into the page before it loads; null in a plain browser. */
export function hostChannel(): HostInvoke | null {
  const host = (globalThis as { qelvaHost?: { invoke?: unknown } }).qelvaHost;
  if (!host || typeof host.invoke !== "function") return null;
  const invoke = host.invoke as HostInvoke;
  return (name, args) => invoke.call(host, name, args);
}

function linkKit(demos: readonly DemoEntry[], host: HostInvoke | null): LinkKit<DeviceConnection> {
  const invoke: HostInvoke = host ?? (() => Promise.reject(new Error("no host command channel")));
  // The host has one link: every connection through it queues in front of it.
  const hostLink = new RunQueue();
  return {
    open: (request) =>
      request.kind === "desktop"
        ? new DeviceConnection(request, { invoke, queue: hostLink })
        : new DeviceConnection(
            request.kind === "demo" ? { kind: "demo", index: request.index, sim: new Sim(demos[request.index].capture) } : request,
          ),
    readDevice: async (connection, device) => {
      const flow = Flow.read(device, false);
      try {
        return await connection.run(flow);
      } finally {
        flow.free();
      }
    },
  };
}

export function desktopServices(
  storage: AppServices["storage"],
  demos: readonly DemoEntry[] = builtInDemos,
  host: HostInvoke | null = hostChannel(),
): AppServices {
  const kit = linkKit(demos, host);
  return {
    engine: engineApi,
    listPorts: () => (host ? listPorts(host) : Promise.reject(new Error("no host command channel"))),
    connect: makeConnect(engineApi, kit),
    readAgain: makeReadAgain(kit),
    chooseSaveFile,
    host,
    demos,
    storage,
  };
}

/**
 * The same services, with the first port listing asked for at once: the host
 * lists the ports on its own thread while the page loads the engine, so the
 * start screen is drawn with its list instead of being drawn a second time
 * when the list arrives. Later listings ask the host again.
 */
export function withPortsAskedEarly(services: AppServices): AppServices {
  let early: Promise<PortInfo[]> | null = services.listPorts();
  // A failure is the chooser's to show when it takes the answer.
  early.catch(() => {});
  return {
    ...services,
    listPorts: () => {
      const answer = early ?? services.listPorts();
      early = null;
      return answer;
    },
  };
}
