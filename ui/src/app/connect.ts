// The connect procedure between the start screen and a device: make a
// connection for the chosen source, identify and read the device, and hand
// back either the loaded configuration or the problem to show. The link
// objects come in through `LinkKit`, so this runs the same over the host's
// serial link, the demo simulator and a test double.

import { problemFromFlow, toProblem, type FlowFailure } from "../problem";
import { describe, type ConfigDocument } from "./config";
import type { ConnectOutcome, ConnectRequest, Connection, EngineApi } from "./services";

/** The flow driver's outcome. */
export type DriveOutcome = { ok: unknown; error?: undefined } | (FlowFailure & { ok?: undefined });

export interface LinkKit<C extends Connection> {
  /** A new connection for the request (a native link for a port, a simulator link for a demo). */
  open(request: ConnectRequest): C;
  /** Runs a read flow without a device id and without secrets on the connection. */
  readDevice(connection: C): Promise<DriveOutcome>;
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
      const outcome = await kit.readDevice(connection);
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
