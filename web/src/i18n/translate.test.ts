import { describe, expect, it } from "vitest";

import {
  fillPlaceholders,
  isTextKey,
  lookupText,
  makeTranslator,
  onLanguageChange,
  pageTranslator,
  platformLanguage,
  setLanguage,
  translate,
} from "./translate";

describe("lookup and fallback", () => {
  it.each([
    ["en", "common.close", "Close"],
    ["de", "common.close", "Schließen"],
    ["fr", "common.close", "Schließen"],
    ["en", "toast.fieldPick.hint", "Click an input field"],
    ["en", "no.such.key", "no.such.key"],
    ["en", "common", "common"],
    ["en", "common.close.more", "common.close.more"],
    ["en", "", ""],
    ["en", "common.constructor", "common.constructor"],
  ])("translate(%s, %j) is %j", (lang, key, text) => {
    expect(translate(lang, key)).toBe(text);
  });

  it("finds no text for a group or a path that runs past a text", () => {
    expect(lookupText("en", "popup.announce")).toBeUndefined();
    expect(lookupText("en", "time.justNow.x")).toBeUndefined();
    expect(lookupText("xx", "time.justNow")).toBeUndefined();
  });
});

describe("keys", () => {
  it.each([
    ["common.close", true],
    ["toast.fieldPick.hint", true],
    ["common", false],
    ["common.close.more", false],
    ["common.constructor", false],
    ["no.such.key", false],
    ["", false],
  ])("a key %j that arrives at run time names a text: %s", (key, known) => {
    expect(isTextKey(key)).toBe(known);
  });

  it("a translator takes only keys of the table", () => {
    const t = makeTranslator("en");
    // @ts-expect-error a key the table does not have
    expect(t("common.closed")).toBe("common.closed");
    const fromProgram: string = "toast.clipDeleted";
    expect(isTextKey(fromProgram) ? t(fromProgram) : fromProgram).toBe("Clip deleted");
  });
});

describe("placeholders", () => {
  it.each([
    ["{count} clips", { count: 5 }, "5 clips"],
    ["{count} clips", {}, "{count} clips"],
    ["{count} clips", undefined, "{count} clips"],
    ["{a} and {b} and {a}", { a: "x", b: 1.5 }, "x and 1.5 and x"],
    ["{n} of {total}", { n: 0 }, "0 of {total}"],
    ["{ count } stays", { count: 1 }, "{ count } stays"],
    ["{toString}", {}, "{toString}"],
  ])("%j with %j", (text, args, want) => {
    expect(fillPlaceholders(text, args)).toBe(want);
  });

  it("are filled after the lookup", () => {
    expect(translate("de", "popup.clipsCount", { count: 3 })).toBe("3 Clips");
    expect(translate("en", "toast.hotkeyConflict", { hotkey: "Ctrl+Space" })).toBe("Hotkey Ctrl+Space is already taken – using Win + V");
  });
});

describe("language", () => {
  it.each([
    ["de-DE", "de"],
    ["DE-at", "de"],
    ["de", "de"],
    ["en-US", "en"],
    ["fr-FR", "en"],
    ["", "en"],
  ])("the browser language %j gives %j", (browser, lang) => {
    expect(platformLanguage(browser)).toBe(lang);
  });

  it("calls the listeners once per change and not for the same language", () => {
    const heard: string[] = [];
    const stop = onLanguageChange((lang) => heard.push(lang));
    setLanguage("en");
    setLanguage("en");
    setLanguage("de");
    stop();
    setLanguage("en");
    expect(heard).toEqual(["en", "de"]);
  });

  it("the page-wide translator speaks the language current at call time", () => {
    setLanguage("de");
    expect(pageTranslator("common.close")).toBe("Schließen");
    expect(pageTranslator.lang).toBe("de");
    setLanguage("en");
    expect(pageTranslator("common.close")).toBe("Close");
    expect(pageTranslator.lang).toBe("en");
    const german = makeTranslator("de");
    expect([german("common.close"), german.lang]).toEqual(["Schließen", "de"]);
  });
});
