import { createContext, type ComponentChildren } from "preact";
import { useContext, useMemo } from "preact/hooks";
import { text, formatNumber, type Lang, type TextParams } from "./lookup";
import type { TextKey } from "./table";

export interface Texts {
  lang: Lang;
  t(key: TextKey, params?: TextParams): string;
  num(n: number): string;
}

const TextsContext = createContext<Texts | null>(null);

export function TextsProvider(props: { lang: Lang; children: ComponentChildren }) {
  const value = useMemo<Texts>(
    () => ({
      lang: props.lang,
      t: (key, params) => text(props.lang, key, params),
      num: (n) => formatNumber(props.lang, n),
    }),
    [props.lang],
  );
  return <TextsContext.Provider value={value}>{props.children}</TextsContext.Provider>;
}

/** The texts of the current language; every component that shows words uses this. */
export function useTexts(): Texts {
  const texts = useContext(TextsContext);
  if (!texts) throw new Error("useTexts outside TextsProvider");
  return texts;
}
