import { describe, expect, it } from "vitest";
import { CheckError, isInputProblem, messageKey, offersRestore, problemMessage, showsDetails, toProblem, type ProblemInfo } from "./problem";

describe("message for a problem", () => {
  it.each([
    ["noDevice on the start screen", { code: "noDevice", detail: "no device answered" }, false, "errNoDevice"],
    ["noDevice while a configuration is loaded", { code: "noDevice", detail: "no device answered" }, true, "errDeviceGone"],
    ["io", { code: "io", detail: "port not open" }, false, "errPort"],
    ["silChange", { code: "silChange", detail: "" }, true, "errSil"],
    ["changedSincePlan", { code: "changedSincePlan", detail: "" }, true, "errChanged"],
    ["writeFailed with mixed", { code: "writeFailed", detail: "timeout", state: "mixed" }, true, "stateMixed"],
    ["writeFailed with unchanged", { code: "writeFailed", detail: "x", state: "unchanged" }, true, "stateUnchanged"],
    ["writeFailed without a state", { code: "writeFailed", detail: "x" }, true, "errUnknown"],
    ["a code the table does not know", { code: "flux", detail: "capacitor" }, false, "errUnknown"],
    ["a chosen file that cannot be read", { code: "fileUnreadable", detail: "b.bin: NotReadableError" }, true, "errFileRead"],
    ["unknown", { code: "unknown", detail: "boom" }, false, "errUnknown"],
    ["an inherited object key is no code", { code: "toString", detail: "x" }, false, "errUnknown"],
  ] satisfies [string, ProblemInfo, boolean, string][])("%s", (_name, problem, loaded, key) => {
    expect(messageKey(problem, loaded)).toBe(key);
  });

  it("puts the field's label between each language's quotation marks and hides the details", () => {
    const problem = toProblem(new CheckError("valueMissing", "Messbereich: no value", { field: "Messbereich" }));
    expect(problem).toEqual({ code: "valueMissing", detail: "Messbereich: no value", params: { field: "Messbereich" } });
    expect(problemMessage("de", problem, true)).toBe("„Messbereich“: Bitte einen Wert eintragen.");
    expect(problemMessage("en", problem, true)).toBe("“Messbereich”: please enter a value.");
    expect(showsDetails(problem)).toBe(false);
  });

  it("asks for a value within the range, numbers in each language's own format, without details", () => {
    const problem: ProblemInfo = {
      code: "outOfRange",
      detail: "Resistance range high: 12000 outside 1 … 9999",
      params: { field: "Widerstand Bereichsende", min: 1, max: 9999 },
    };
    expect(problemMessage("de", problem, true)).toBe("„Widerstand Bereichsende“: Bitte einen Wert von 1 bis 9.999 eintragen.");
    expect(problemMessage("en", { ...problem, params: { field: "Resistance range high", min: 0.5, max: 20 } }, true)).toBe(
      "“Resistance range high”: please enter a value from 0.5 to 20.",
    );
    expect(showsDetails(problem)).toBe(false);
  });

  it("asks to change a value the device does not take, naming the field and keeping the engine's reason in the details", () => {
    const problem: ProblemInfo = {
      code: "valueRefused",
      detail: "tagText: needs at most 6 printable ASCII characters",
      params: { field: "Messstellenname" },
    };
    expect(problemMessage("de", problem, true)).toBe(
      "„Messstellenname“: Diesen Wert nimmt das Gerät nicht an. Bitte die Eingabe ändern; warum, steht in den Details.",
    );
    expect(problemMessage("en", { ...problem, params: { field: "Tag" } }, true)).toBe(
      "“Tag”: the device does not take this value. Please change the entry; the details say why.",
    );
    expect(isInputProblem(problem)).toBe(true);
    expect(showsDetails(problem)).toBe(true);
  });

  it("shows a mixed write failure's state text with the engine's text in the details", () => {
    const problem = toProblem({ error: "write answer missing", code: "writeFailed", state: "mixed" });
    expect(problem).toEqual({ code: "writeFailed", detail: "write answer missing", state: "mixed" });
    expect(problemMessage("en", problem, true)).toBe(
      "The device is only partly written. Please write the previous configuration back, from the backup if one was saved.",
    );
    expect(showsDetails(problem)).toBe(true);
  });

  it("shows an unknown code with errUnknown and its technical details", () => {
    const problem: ProblemInfo = { code: "flux", detail: "capacitor overloaded" };
    expect(problemMessage("de", problem, false)).toMatch(/^Etwas ist schiefgegangen\./);
    expect(showsDetails(problem)).toBe(true);
  });

  it.each([
    ["unplugged", "NetworkError: device lost", false],
    ["reducedRange", "reduced range 3 … 20 mA must lie within 4 … 20 mA", false],
    ["transfer", "no answer", true],
    ["transfer", "", false],
  ])("details for %s with %j: %s", (code, detail, shown) => {
    expect(showsDetails({ code, detail })).toBe(shown);
  });
});

describe("offering a restore", () => {
  it.each([
    ["a damaged stored configuration", { code: "corruptBlock", detail: "" }, true],
    ["a write that left the device partly written", { code: "writeFailed", detail: "", state: "mixed" }, true],
    ["a write that left it unchanged", { code: "writeFailed", detail: "", state: "unchanged" }, false],
    ["a write whose outcome is unknown", { code: "writeFailed", detail: "", state: "unknown" }, false],
    ["a backup of another device or block", { code: "backupMismatch", detail: "" }, true],
    ["a damaged backup", { code: "backupCorrupt", detail: "" }, true],
    ["a SIL lock", { code: "silActive", detail: "" }, false],
  ] satisfies [string, ProblemInfo, boolean][])("%s: %s", (_name, problem, offered) => {
    expect(offersRestore(problem)).toBe(offered);
  });
});

describe("normalising errors", () => {
  it("keeps a flow's state only when it is a device state", () => {
    expect(toProblem({ error: "e", code: "writeFailed", state: "" })).toEqual({ code: "writeFailed", detail: "e" });
    expect(toProblem({ error: "e", code: "transfer" })).toEqual({ code: "transfer", detail: "e" });
  });

  it("turns anything else into unknown with its message or text", () => {
    expect(toProblem(new TypeError("x is undefined"))).toEqual({ code: "unknown", detail: "x is undefined" });
    expect(toProblem("port busy")).toEqual({ code: "unknown", detail: "port busy" });
  });
});
