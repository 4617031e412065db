// Keeping the keyboard inside the modal review dialog. The page behind it is
// inert, which takes it out of the tab order and out of reach of the mouse;
// two gaps remain, closed here: Tab past the dialog's last control would
// leave the document, and a control that goes away with its phase (the
// buttons once a write starts) would drop the focus onto the page's body.

const CONTROLS = [
  "button:not([disabled])",
  "a[href]",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "summary",
  '[tabindex]:not([tabindex="-1"])',
].join(", ");

/** Tab and Shift+Tab go round the dialog's controls; without any, the focus stays on the dialog itself. */
export function keepTabInside(e: KeyboardEvent, dialog: HTMLElement): void {
  if (e.key !== "Tab") return;
  const controls = Array.from(dialog.querySelectorAll<HTMLElement>(CONTROLS));
  const active = document.activeElement;
  const inside = active instanceof HTMLElement && dialog.contains(active);
  if (controls.length === 0) {
    e.preventDefault();
    dialog.focus();
    return;
  }
  const first = controls[0];
  const last = controls[controls.length - 1];
  if (e.shiftKey && (!inside || active === first || active === dialog)) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (!inside || active === last)) {
    e.preventDefault();
    first.focus();
  }
}

/** Brings the focus back to the dialog when it is anywhere else. */
export function pullFocusInside(dialog: HTMLElement): void {
  if (!dialog.contains(document.activeElement)) dialog.focus();
}
