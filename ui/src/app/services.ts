// What the screens need from the outside world, in one object handed down
// through a context: the engine's catalogue operations, the host's port list
// and the connect procedure. The wiring to the real engine, host and links
// lives in wiring.ts only; tests hand in their own.

import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { KeyValueStore } from "../texts";
import type { HostInvoke } from "../link";
import type { ConnectOutcome, ConnectRequest, Connection, LoadedConfig } from "../shared";
import type { ChooseSaveFile } from "../files/save";
import type { FactoryEntry } from "./config";
import type { PortInfo } from "./ports";
import type { PageUpdates } from "../web/page-updates";
import type { SerialAccess } from "../web/serial-access";

/** The engine's catalogue operations, as the engine binding exports them. */
export interface EngineApi {
  /** The description file text of a built-in device, undefined for an unknown id. */
  deviceDescription(device: string): string | undefined;
  /** The device types and variants a factory configuration can be made for. */
  factoryDevices(): readonly FactoryEntry[];
  /** The factory configuration document text; throws the engine's refusal. */
  factoryConfig(device: string, variant?: string | null): string;
}

/** One demo: a display name and the capture text its simulator answers from. */
export interface DemoEntry {
  name: string;
  capture: string;
}

export interface AppServices {
  engine: EngineApi;
  /** The host's `ports` command; rejects with the host's error text. */
  listPorts(): Promise<PortInfo[]>;
  /** Identifies and reads the device behind the request (busy text and problem are the shell's). */
  connect(request: ConnectRequest): Promise<ConnectOutcome>;
  /** Reads the loaded device again on its connection's queue; a problem leaves the old configuration standing. */
  readAgain(loaded: LoadedConfig & { connection: Connection }): Promise<ConnectOutcome>;
  /** The save dialog for configuration files and backups. */
  chooseSaveFile: ChooseSaveFile;
  /** The desktop host's command channel (update check and install); null where there is no host. */
  host: HostInvoke | null;
  /** The demo list; the shipped one is empty, which hides the demo section. */
  demos: readonly DemoEntry[];
  /** Local storage for `qelva.lang` and `qelva.port`; null where it is not available. */
  storage: KeyValueStore | null;
  /**
   * Only in a browser: its serial-port access, which replaces the host's port
   * list on the start screen (null where the browser has none), and the
   * page's own updates. The desktop program has neither.
   */
  browser?: { serial: SerialAccess | null; updates: PageUpdates };
}

const ServicesContext = createContext<AppServices | null>(null);
export const ServicesProvider = ServicesContext.Provider;

export function useServices(): AppServices {
  const services = useContext(ServicesContext);
  if (!services) throw new Error("useServices outside ServicesProvider");
  return services;
}
