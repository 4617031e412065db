// A pulled adapter during a connect: the read then fails on a port that has
// gone, and what the user needs to hear is that the connection is lost, not
// which step of the read noticed it.

import type { ProblemInfo } from "../shared";
import type { ConnectOutcome, ConnectRequest } from "../shared";
import type { SerialAccess } from "./serial-access";

export const UNPLUGGED: ProblemInfo = { code: "unplugged", detail: "" };

type Connect = (request: ConnectRequest) => Promise<ConnectOutcome>;

/** `connect`, with a Web Serial port that goes away while connecting reported as "unplugged". */
export function connectNoticingUnplug(connect: Connect, access: SerialAccess): Connect {
  return async (request) => {
    if (request.kind !== "serial") return connect(request);
    let unplugged = false;
    const stop = access.onDisconnect(request.port, () => {
      unplugged = true;
    });
    try {
      const outcome = await connect(request);
      if (!unplugged) return outcome;
      if ("loaded" in outcome) void Promise.resolve(outcome.loaded.connection?.close()).catch(() => {});
      return { problem: UNPLUGGED };
    } finally {
      stop();
    }
  };
}
