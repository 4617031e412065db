import { SPARK_HEIGHT, SPARK_WIDTH, coord, polylinePoints, type SparkPoint } from "./trend";

export interface SparklineProps {
  /** The value's samples placed by `sparkPoints`, oldest first. */
  points: readonly SparkPoint[];
  /** Index of the sample under the pointer, or null. */
  selected: number | null;
  /** The accessible label: the value's label and the word for trend. */
  label: string;
  /** The pointer's horizontal position as a fraction of the element's width, or null when it leaves. */
  onPointer(fraction: number | null): void;
}

/**
 * The trend of one value over the last minute. The drawing stretches to the
 * element; the lines keep their width and the dot stays round because it is
 * placed over the drawing, not in it.
 */
export function Sparkline(props: SparklineProps) {
  const { points } = props;
  const sel = props.selected !== null && props.selected < points.length ? points[props.selected] : null;

  const move = (e: PointerEvent) => {
    const box = (e.currentTarget as HTMLElement).getBoundingClientRect();
    if (box.width > 0) props.onPointer((e.clientX - box.left) / box.width);
  };

  return (
    <div class="sparkline" role="img" aria-label={props.label} onPointerMove={move} onPointerLeave={() => props.onPointer(null)}>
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
