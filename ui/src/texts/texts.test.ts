import { describe, expect, it } from "vitest";
import { TEXTS, text, initialLanguage, storeLanguage, type KeyValueStore } from ".";

function store(initial: Record<string, string> = {}): KeyValueStore & { data: Record<string, string> } {
  const data = { ...initial };
  return { data, getItem: (k) => data[k] ?? null, setItem: (k, v) => void (data[k] = v) };
}

const broken: KeyValueStore = {
  getItem: () => {
    throw new Error("SecurityError");
  },
  setItem: () => {
    throw new Error("QuotaExceededError");
  },
};

describe("text table", () => {
  it("holds 209 keys, each with a German and an English text", () => {
    const entries = Object.entries(TEXTS);
    expect(entries).toHaveLength(209);
    for (const [key, { de, en }] of entries) {
      expect(de, key).not.toBe("");
      expect(en, key).not.toBe("");
    }
  });

  it("fills placeholders, numbers in the language's own format", () => {
    const params = { a: 4.5, b: 20, lo: 4, hi: 20000, unit: "mA" };
    expect(text("de", "errReducedRange", params)).toBe(
      "Der eingeschränkte Bereich 4,5 … 20 mA muss innerhalb von 4 … 20.000 mA liegen, und der Anfang muss kleiner sein als das Ende.",
    );
    expect(text("en", "errReducedRange", params)).toBe(
      "The reduced range 4.5 … 20 mA must lie within 4 … 20,000 mA, and its start must be below its end.",
    );
    expect(text("en", "secondsAgo", { n: 3 })).toBe("3 s ago");
  });

  it("leaves a placeholder without a parameter visible", () => {
    expect(text("de", "secondsAgo")).toBe("vor {n} s");
    expect(text("de", "secondsAgo", {})).toBe("vor {n} s");
  });
});

describe("language at start", () => {
  it.each([
    ["nothing stored, web view de-AT", {}, "de-AT", "de"],
    ["nothing stored, web view fr", {}, "fr", "en"],
    ["nothing stored, no web view language", {}, undefined, "en"],
    ["stored fr is ignored (German web view)", { "qelva.lang": "fr" }, "de-AT", "de"],
    ["stored fr is ignored (French web view)", { "qelva.lang": "fr" }, "fr-FR", "en"],
    ["stored en wins over a German web view", { "qelva.lang": "en" }, "de-DE", "en"],
    ["stored de wins over an English web view", { "qelva.lang": "de" }, "en-US", "de"],
  ] as const)("%s", (_name, stored, browser, expected) => {
    expect(initialLanguage(store(stored), browser)).toBe(expected);
  });

  it("treats unreadable or missing storage as nothing stored", () => {
    expect(initialLanguage(broken, "de-CH")).toBe("de");
    expect(initialLanguage(null, "en-GB")).toBe("en");
  });

  it("stores the choice and ignores a storage that refuses", () => {
    const s = store();
    storeLanguage(s, "en");
    expect(s.data["qelva.lang"]).toBe("en");
    expect(initialLanguage(s, "de-AT")).toBe("en");
    expect(() => storeLanguage(broken, "de")).not.toThrow();
  });
});
