import type { Lang } from "./lookup";

export const LANG_STORAGE_KEY = "qelva.lang";

/** The part of the web view's local storage the page uses; any method may throw. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function isLang(value: unknown): value is Lang {
  return value === "de" || value === "en";
}

/**
 * The language at start: a stored "de" or "en" wins; anything else stored
 * (or unreadable storage) falls back to the web view's language, German when
 * it starts with "de", English otherwise.
 */
export function initialLanguage(store: KeyValueStore | null, browserLanguage: string | undefined): Lang {
  let stored: string | null = null;
  try {
    stored = store?.getItem(LANG_STORAGE_KEY) ?? null;
  } catch {
    stored = null;
  }
  if (isLang(stored)) return stored;
  return (browserLanguage ?? "").toLowerCase().startsWith("de") ? "de" : "en";
}

/** Remembers the choice; a storage that refuses (private mode, quota) is ignored. */
export function storeLanguage(store: KeyValueStore | null, lang: Lang): void {
  try {
    store?.setItem(LANG_STORAGE_KEY, lang);
  } catch {
    // The choice still applies for this session.
  }
}

/** The page's local storage, or null where merely touching it throws. */
export function pageStorage(): KeyValueStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}
