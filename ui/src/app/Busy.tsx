import { useTexts, type TextKey } from "../texts";

export function Busy(props: { text: TextKey }) {
  const { t } = useTexts();
  return (
    <div class="busy" role="status" aria-live="polite">
      <span class="busy-ring" aria-hidden="true" />
      <span>{t(props.text)}</span>
    </div>
  );
}
