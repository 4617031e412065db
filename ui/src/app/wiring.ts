// The one place where the screens meet the real engine, host and links.
// Everything above this module takes its services as values (see services.ts).

import { Flow, Sim, deviceDescription, factoryConfig, factoryDevices, initEngine } from "../engine";
import { DeviceConnection, listPorts, type HostInvoke } from "../link";
import { makeConnect, type LinkKit } from "./connect";
import type { AppServices, DemoEntry, EngineApi } from "./services";

export { initEngine };

export const engineApi: EngineApi = { deviceDescription, factoryDevices, factoryConfig };

/** The demo list shipped with the program: empty, so the start screen shows no demo section. */
export const shippedDemos: readonly DemoEntry[] = [];

/** The command channel the desktop window puts into the page before it loads. */
const invokeHost: HostInvoke = (name, args) => {
  const host = (globalThis as { qelvaHost?: { invoke: HostInvoke } }).qelvaHost;
  return host ? host.invoke(name, args) : Promise.reject(new Error("no host command channel"));
};

function linkKit(demos: readonly DemoEntry[]): LinkKit<DeviceConnection> {
  return {
    open: (request) =>
      new DeviceConnection(
        request.kind === "desktop"
          ? request
          : { kind: "demo", index: request.index, sim: new Sim(demos[request.index].capture) },
        { invoke: invokeHost },
      ),
    readDevice: async (connection) => {
      const flow = Flow.read(null, false);
      try {
        return await connection.run(flow);
      } finally {
        flow.free();
      }
    },
  };
}

export function desktopServices(storage: AppServices["storage"], demos: readonly DemoEntry[] = shippedDemos): AppServices {
  return {
    engine: engineApi,
    listPorts: () => listPorts(invokeHost),
    connect: makeConnect(engineApi, linkKit(demos)),
    demos,
    storage,
  };
}
