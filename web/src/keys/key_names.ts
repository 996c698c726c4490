import { pageTranslator, type TextKey, type Translator } from "../i18n/translate";

// Key names as the pages show them, in the page's language: "Ctrl" reads "Strg" in German.

const kNameKeys: Record<string, TextKey> = {
  ctrl: "keys.key.ctrl",
  control: "keys.key.ctrl",
  shift: "keys.key.shift",
  alt: "keys.key.alt",
  meta: "keys.key.meta",
  win: "keys.key.meta",
  delete: "keys.key.delete",
  home: "keys.key.home",
  end: "keys.key.end",
  pageup: "keys.key.pageUp",
  pagedown: "keys.key.pageDown",
  tab: "keys.key.tab",
  space: "keys.key.space",
  enter: "keys.key.enter",
};

/** One key's shown name; names without a translation stay as they are. */
export function keyName(name: string, t: Translator = pageTranslator): string {
  const key = kNameKeys[name.trim().toLowerCase()];
  return key ? t(key) : name.trim();
}

/** The names joined by " + ": ["Ctrl", "Shift", "V"] reads "Ctrl + Shift + V". */
export function keyNameList(names: readonly string[], t: Translator = pageTranslator): string {
  return names.map((name) => keyName(name, t)).join(" + ");
}

/** A hotkey text such as "Ctrl+Shift+V", shown as its parts joined by " + ". */
export function hotkeyLabel(hotkey: string, t: Translator = pageTranslator): string {
  return keyNameList(hotkey.split("+"), t);
}
