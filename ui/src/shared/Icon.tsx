/** A Material Icons glyph, chosen by its ligature name; decorative, so hidden from screen readers. */
export function Icon(props: { name: string; class?: string }) {
  return (
    <span class={props.class ? `icon ${props.class}` : "icon"} aria-hidden="true">
      {props.name}
    </span>
  );
}
