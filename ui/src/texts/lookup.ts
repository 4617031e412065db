import { TEXTS, type TextKey } from "./table";

export type Lang = "de" | "en";
export type TextParams = Readonly<Record<string, string | number>>;

const numberFormats: Record<Lang, Intl.NumberFormat> = {
  de: new Intl.NumberFormat("de", { maximumFractionDigits: 6 }),
  en: new Intl.NumberFormat("en", { maximumFractionDigits: 6 }),
};

/** A number in the chosen language's notation: 4.5 reads "4,5" in German. */
export function formatNumber(lang: Lang, n: number): string {
  return numberFormats[lang].format(n);
}

/**
 * The text for `key` in `lang`, with every `{name}` placeholder that has a
 * parameter replaced; numbers are written in the language's number format.
 * A placeholder without a parameter stays visible rather than vanishing, so a
 * missing value is noticed instead of producing a sentence with a hole.
 */
export function text(lang: Lang, key: TextKey, params?: TextParams): string {
  const template: string = TEXTS[key][lang];
  if (!params) return template;
  return template.replace(/\{(\w+)\}/g, (whole, name: string) => {
    if (!Object.hasOwn(params, name)) return whole;
    const value = params[name];
    return typeof value === "number" ? formatNumber(lang, value) : value;
  });
}
