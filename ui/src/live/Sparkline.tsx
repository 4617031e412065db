import { useState } from "preact/hooks";
import { SPARK_HEIGHT, SPARK_WIDTH, coord, nearestIndex, polylinePoints, sparkPoints, type Point, type SparkPoint } from "./sparkline";

export interface SparklineProps {
  /** The value's samples, oldest first. */
  samples: readonly Point[];
  /** The accessible label: the value's label and the word for trend. */
  label: string;
  /** Called with the selected point under the pointer, or null when the pointer leaves. */
  onSelect(point: { point: SparkPoint; secondsAgo: number } | null): void;
}

/** The trend of one value over the last minute; hovering selects a sample. */
export function Sparkline(props: SparklineProps) {
  const points = sparkPoints(props.samples);
  const [selected, setSelected] = useState<number | null>(null);
  const sel = selected !== null && selected < points.length ? points[selected] : null;

  const pick = (e: PointerEvent) => {
    const box = (e.currentTarget as HTMLElement).getBoundingClientRect();
    if (box.width <= 0 || points.length === 0) return;
    const i = nearestIndex(points, (e.clientX - box.left) / box.width);
    setSelected(i);
    const tLast = points[points.length - 1].t;
    props.onSelect({ point: points[i], secondsAgo: Math.round((tLast - points[i].t) / 1000) });
  };
  const leave = () => {
    setSelected(null);
    props.onSelect(null);
  };

  return (
    <div class="sparkline" role="img" aria-label={props.label} onPointerMove={pick} onPointerLeave={leave}>
      <svg viewBox={`0 0 ${SPARK_WIDTH} ${SPARK_HEIGHT}`} preserveAspectRatio="none" aria-hidden="true">
        <polyline class="sparkline-line" points={polylinePoints(points)} />
        {sel && <line class="sparkline-cursor" x1={coord(sel.x)} x2={coord(sel.x)} y1="0" y2={String(SPARK_HEIGHT)} />}
      </svg>
      {sel && (
        <span
          class="sparkline-dot"
          style={{ left: `${(sel.x / SPARK_WIDTH) * 100}%`, top: `${(sel.y / SPARK_HEIGHT) * 100}%` }}
        />
      )}
    </div>
  );
}
