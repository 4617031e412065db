// A device connection and a loaded configuration as the application hands
// them to its screens and variants: what the user asked to connect to, the
// connection's queue of flows, and what connecting brought back.

import type { BackupTarget, DrivableFlow, FlowOutcome, TraceLog, WebSerialPort } from "../link";
import type { ConfigDocument, Description } from "./description";
import type { ProblemInfo } from "./problem";

/** What the user asked to connect to: a host port, a demo, or (in a browser) a Web Serial port. */
export type ConnectRequest =
  | { kind: "desktop"; port: string }
  | { kind: "demo"; index: number }
  | { kind: "serial"; port: WebSerialPort };

/** A device connection: what it reaches, its queue of flows, and the close queued behind them. */
export interface Connection {
  readonly source: { readonly kind: string };
  run(flow: DrivableFlow, log?: TraceLog, backupTarget?: BackupTarget): Promise<FlowOutcome>;
  close(): unknown;
  /** Where the connection itself notices a pulled adapter (desktop): calls `listener` then; returns the unsubscribe. */
  onUnplugged?(listener: () => void): () => void;
}

/** A loaded configuration: with its connection, or null when made without a device. */
export interface LoadedConfig {
  connection: Connection | null;
  description: Description;
  document: ConfigDocument;
}

export type ConnectOutcome = { loaded: LoadedConfig } | { problem: ProblemInfo };
