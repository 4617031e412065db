export { TEXTS, type TextKey } from "./table";
export { text, formatNumber, type Lang, type TextParams } from "./lookup";
export { initialLanguage, storeLanguage, pageStorage, LANG_STORAGE_KEY, type KeyValueStore } from "./language";
export { TextsProvider, useTexts, type Texts } from "./context";
