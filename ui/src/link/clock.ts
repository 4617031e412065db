/** Time as links and the driver see it; tests put a clock of their own in. */
export interface Clock {
  /** Monotonic milliseconds, fractional. */
  now(): number;
  sleep(ms: number): Promise<void>;
}

export const systemClock: Clock = {
  now: () => performance.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};
