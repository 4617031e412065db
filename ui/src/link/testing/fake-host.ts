// A stand-in for the host's serial commands, driven by a manual clock: a
// silent `link_receive` lets its whole wait pass, like the host does.

import type { HostInvoke } from "../host";
import { ManualClock } from "./script-flow";

export type Handler = (args: Record<string, unknown>) => unknown;

export class FakeHost {
  readonly clock = new ManualClock();
  readonly calls: [string, Record<string, unknown>][] = [];
  /** Chunks the device sends, one per `link_receive` that finds data. */
  incoming: number[][] = [];
  handlers: Record<string, Handler> = {};

  readonly invoke: HostInvoke = async (name, args) => {
    this.calls.push([name, args]);
    const handler = this.handlers[name];
    if (handler) return handler(args);
    if (name === "link_receive") {
      const chunk = this.incoming.shift();
      if (chunk) return chunk;
      this.clock.t += args.waitMs as number;
      return [];
    }
    return null;
  };

  count(name: string): number {
    return this.calls.filter(([n]) => n === name).length;
  }

  waits(): number[] {
    return this.calls.filter(([n]) => n === "link_receive").map(([, a]) => a.waitMs as number);
  }
}
