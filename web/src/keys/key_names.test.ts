import { describe, expect, it } from "vitest";

import { makeTranslator } from "../i18n/translate";
import { hotkeyLabel, keyNameList } from "./key_names";

describe("key names", () => {
  it.each([
    ["en", ["Ctrl", "Shift", "V"], "Ctrl + Shift + V"],
    ["de", ["Ctrl", "Shift", "V"], "Strg + Umschalt + V"],
    ["de", ["Win", "PageDown"], "Windows + Bild↓"],
    ["en", ["Meta", "Space"], "Win + Space"],
    ["en", ["F7"], "F7"],
    ["en", [], ""],
  ])("%s: %j reads %j", (lang, names, shown) => {
    expect(keyNameList(names, makeTranslator(lang))).toBe(shown);
  });

  it.each([
    ["en", "Ctrl+Shift+V", "Ctrl + Shift + V"],
    ["de", "Alt+Shift+Delete", "Alt + Umschalt + Entf"],
    ["en", "Win+V", "Win + V"],
  ])("%s: the hotkey %j reads %j", (lang, hotkey, shown) => {
    expect(hotkeyLabel(hotkey, makeTranslator(lang))).toBe(shown);
  });
});
