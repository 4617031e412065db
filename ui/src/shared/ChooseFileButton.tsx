// A button that opens the web view's file chooser for one kind of file. The
// desktop host's web view and the browsers draw their own chooser for the
// input; it opens only from the click itself, so the button clicks the input
// at once rather than after any awaited work.

import { useRef } from "preact/hooks";
import { Icon } from "./Icon";

export interface ChooseFileButtonProps {
  /** The input's `accept`: extensions and types the chooser offers (".bin,application/octet-stream"). */
  accept: string;
  label: string;
  icon: string;
  disabled?: boolean;
  /** The button's look; outline unless told. */
  variant?: "outline" | "text";
  onFile(file: File): void;
}

export function ChooseFileButton(props: ChooseFileButtonProps) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <input
        ref={input}
        type="file"
        accept={props.accept}
        hidden
        tabIndex={-1}
        aria-hidden="true"
        onChange={(e) => {
          const element = e.currentTarget as HTMLInputElement;
          const file = element.files?.[0];
          // Cleared so that choosing the same file again is noticed.
          element.value = "";
          if (file) props.onFile(file);
        }}
      />
      <button
        type="button"
        class={`button button-${props.variant ?? "outline"}`}
        disabled={props.disabled}
        onClick={() => input.current?.click()}
      >
        <Icon name={props.icon} />
        {props.label}
      </button>
    </>
  );
}
