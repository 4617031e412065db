// What the flow driver needs from a way of reaching a device.

/** Length of the complete answer, given the answer bytes collected so far. */
export type ExpectedLen = (answer: Uint8Array) => number;

export interface Link {
  /** True when time does not matter to this link: the driver then skips sleep steps. */
  readonly instant: boolean;
  /** Makes the line ready with this baud rate and these RTS and DTR levels. */
  open(baud: number, rts: boolean, dtr: boolean): Promise<void>;
  /** Throws away input received so far and returns it (may be empty). */
  discard(): Promise<Uint8Array>;
  /**
   * Sends the request and collects the answer until `expectedLen` of it is
   * met or the time-out passes. Returns what was collected, which may be
   * short or empty; fails only when the line fails.
   */
  transact(request: Uint8Array, expectedLen: ExpectedLen, timeoutMs: number): Promise<Uint8Array>;
  /** Releases the line. */
  close(): Promise<void>;
}

/** Line settings of one open. */
export interface LineSettings {
  baud: number;
  rts: boolean;
  dtr: boolean;
}

export function sameSettings(a: LineSettings | null, b: LineSettings): boolean {
  return a !== null && a.baud === b.baud && a.rts === b.rts && a.dtr === b.dtr;
}
