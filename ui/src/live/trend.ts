// The geometry of a trend line: one minute across 240 units, the values in
// the band from 4 to 44 of 48 units.

export const SPARK_WIDTH = 240;
export const SPARK_HEIGHT = 48;
export const SPARK_SPAN_MS = 60_000;

export interface Point {
  t: number;
  v: number;
}

export interface SparkPoint extends Point {
  x: number;
  y: number;
}

/** Each sample's position; the newest lies on the right edge. */
export function sparkPoints(samples: readonly Point[]): SparkPoint[] {
  if (samples.length === 0) return [];
  const tLast = samples[samples.length - 1].t;
  let lo = Infinity;
  let hi = -Infinity;
  for (const s of samples) {
    lo = Math.min(lo, s.v);
    hi = Math.max(hi, s.v);
  }
  // A constant line gets a band of its own size (at least 1) so it sits in the middle.
  const margin = lo === hi ? Math.max(Math.abs(hi) * 0.05, 1) : (hi - lo) * 0.1;
  const bottom = lo - margin;
  const top = hi + margin;
  return samples.map((s) => ({
    ...s,
    x: SPARK_WIDTH - ((tLast - s.t) / SPARK_SPAN_MS) * SPARK_WIDTH,
    y: 44 - ((s.v - bottom) / (top - bottom)) * 40,
  }));
}

/** One coordinate with one decimal. */
export function coord(n: number): string {
  return n.toFixed(1);
}

/** The `points` of the polyline. */
export function polylinePoints(points: readonly SparkPoint[]): string {
  return points.map((p) => `${coord(p.x)},${coord(p.y)}`).join(" ");
}

/**
 * The sample nearest to a pointer at `fraction` of the element's width; of
 * equally near ones the earliest.
 */
export function nearestIndex(points: readonly SparkPoint[], fraction: number): number {
  const x = fraction * SPARK_WIDTH;
  let best = -1;
  let bestDistance = Infinity;
  points.forEach((p, i) => {
    const d = Math.abs(p.x - x);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  });
  return best;
}

/** Whole seconds between a sample and the newest one. */
export function secondsBefore(points: readonly SparkPoint[], index: number): number {
  return Math.round((points[points.length - 1].t - points[index].t) / 1000);
}
