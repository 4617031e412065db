// The connect procedure between the start screen and a device: make a
// connection for the chosen source, identify and read the device, and hand
// back either the loaded configuration or the problem to show. The link
// objects come in through `LinkKit`, so this runs the same over the host's
// serial link, the demo simulator and a test double.

import { problemFromFlow, toProblem, type FlowFailure } from "../problem";
import { describe, type ConfigDocument } from "./config";
import type { ConnectOutcome, ConnectRequest, Connection, EngineApi } from "./services";

/** The flow driver's outcome. */
export type DriveOutcome = { ok: unknown } | FlowFailure;

export interface LinkKit<C extends Connection> {
  /** A new connection for the request (a native link for a port, a simulator link for a demo). */
  open(request: ConnectRequest): C;
  /** Runs a read flow without a device id and without secrets on the connection. */
  readDevice(connection: C): Promise<DriveOutcome>;
}

export function makeConnect<C extends Connection>(engine: EngineApi, kit: LinkKit<C>) {
  return async (request: ConnectRequest): Promise<ConnectOutcome> => {
    const connection = kit.open(request);
    let failure: ConnectOutcome;
    try {
      const outcome = await kit.readDevice(connection);
      if (!("ok" in outcome)) {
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
    connection.close();
    return failure;
  };
}
