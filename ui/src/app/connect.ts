// The connect procedure between the start screen and a device: make a
// connection for the chosen source, identify and read the device, and hand
// back either the loaded configuration or the problem to show. The link
// objects come in through `LinkKit`, so this runs the same over the host's
// serial link, the demo simulator and a test double.

import { problemFromFlow, toProblem, type FlowFailure } from "../shared";
import { describe } from "./config";
import type { EngineApi } from "./services";
import type { ConfigDocument, ConnectOutcome, ConnectRequest, Connection, LoadedConfig } from "../shared";

/** The flow driver's outcome. */
export type DriveOutcome = { ok: unknown; error?: undefined } | (FlowFailure & { ok?: undefined });

export interface LinkKit<C extends Connection> {
  /** A new connection for the request (a native link for a port, a simulator link for a demo). */
  open(request: ConnectRequest): C;
  /** Runs a read flow without secrets on the connection's queue: for `device`, or identifying when null. */
  readDevice(connection: C, device: string | null): Promise<DriveOutcome>;
}

function closeQuietly(connection: Connection): void {
  // Queued behind the read; a failing close has nothing left to tell the user.
  try {
    void Promise.resolve(connection.close()).catch(() => {});
  } catch {
    // Same for a close that fails at once.
  }
}

export function makeConnect<C extends Connection>(engine: EngineApi, kit: LinkKit<C>) {
  return async (request: ConnectRequest): Promise<ConnectOutcome> => {
    let connection: C;
    try {
      connection = kit.open(request);
    } catch (e) {
      return { problem: toProblem(e) };
    }
    let failure: ConnectOutcome;
    try {
      const outcome = await kit.readDevice(connection, null);
      if (outcome.error !== undefined) {
        failure = { problem: problemFromFlow(outcome) };
      } else {
        const document = outcome.ok as ConfigDocument;
        const description = describe(engine, document.device);
        if (description) return { loaded: { connection, description, document } };
        failure = { problem: toProblem(new Error(`no description for device '${document.device}'`)) };
      }
    } catch (e) {
      failure = { problem: toProblem(e) };
    }
    // A connection that loaded nothing must not keep the port.
    closeQuietly(connection);
    return failure;
  };
}

/**
 * Reading again after a write: the same connection, the known device. The
 * outcome is the new loaded configuration, or the problem while the old one
 * stays; the connection stays open either way.
 */
export function makeReadAgain<C extends Connection>(kit: Pick<LinkKit<C>, "readDevice">) {
  return async (current: LoadedConfig & { connection: C }): Promise<ConnectOutcome> => {
    try {
      const outcome = await kit.readDevice(current.connection, current.document.device);
      if (outcome.error !== undefined) return { problem: problemFromFlow(outcome) };
      const document = outcome.ok as ConfigDocument;
      // The flow was told the device; its description is the one already loaded.
      return { loaded: { connection: current.connection, description: current.description, document } };
    } catch (e) {
      return { problem: toProblem(e) };
    }
  };
}
