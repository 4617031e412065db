// The page's texts in German and English: the table, the lookup with its
// number formatting, the chosen language and the context that hands the
// texts to the screens.

export { TEXTS, type TextKey } from "./table";
export { text, formatNumber, type Lang, type TextParams } from "./lookup";
export { initialLanguage, storeLanguage, pageStorage, LANG_STORAGE_KEY, type KeyValueStore } from "./language";
export { TextsProvider, useTexts, type Texts } from "./context";
