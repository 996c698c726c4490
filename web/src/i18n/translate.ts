import { useMemo, useSyncExternalStore } from "react";

import { kTable, type TextTree } from "./table";
import type { TextKey } from "./texts";

// Views name a dotted key and the values for its blanks; the text comes from the table in the
// page's language, else from German, else the key itself is shown. A translator takes only keys of
// the table; a key that arrives at run time (the program names the text of a toast) is checked
// with `isTextKey` first, or looked up as it is with `translate`.

export type { TextKey };

export type Language = string;
export type TextArgs = Record<string, string | number | boolean | null | undefined>;

export interface Translator {
  (key: TextKey, args?: TextArgs): string;
  readonly lang: Language;
}

export const kFallbackLanguage = "de";

export function lookupText(lang: Language, key: string): string | undefined {
  let node: TextTree | string | undefined = kTable[lang];
  for (const part of key.split(".")) {
    if (typeof node !== "object" || node === null || !Object.hasOwn(node, part)) return undefined;
    node = node[part];
  }
  return typeof node === "string" ? node : undefined;
}

const kPlaceholder = /\{([A-Za-z0-9_]+)\}/g;

export function fillPlaceholders(text: string, args?: TextArgs): string {
  if (!args) return text;
  return text.replace(kPlaceholder, (whole, name: string) =>
    Object.hasOwn(args, name) ? String(args[name]) : whole,
  );
}

/** Whether a key that arrived at run time names a text of the table. */
export function isTextKey(key: string): key is TextKey {
  return lookupText(kFallbackLanguage, key) !== undefined;
}

// On a Linux desktop the Windows key is the Super key: its name and the texts about it read so.
const kSuperKeyTexts: Readonly<Record<string, string>> = { "keys.key.meta": "keys.key.super", "keys.warning.win": "keys.warning.super" };
let superKey = false;
const keyNameListeners = new Set<() => void>();

/** Names the Windows key Super (on a Linux desktop) or not; views using a translator draw again. */
export function setSuperKey(on: boolean) {
  if (on === superKey) return;
  superKey = on;
  for (const listener of [...keyNameListeners]) listener();
}

function onKeyNameChange(listener: () => void): () => void {
  keyNameListeners.add(listener);
  return () => void keyNameListeners.delete(listener);
}

export function translate(lang: Language, asked: string, args?: TextArgs): string {
  const key = (superKey && kSuperKeyTexts[asked]) || asked;
  const text = lookupText(lang, key) ?? lookupText(kFallbackLanguage, key);
  return text === undefined ? asked : fillPlaceholders(text, args);
}

export function makeTranslator(lang: Language): Translator {
  return Object.assign((key: TextKey, args?: TextArgs) => translate(lang, key, args), { lang });
}

let current: Language = kFallbackLanguage;
const listeners = new Set<(lang: Language) => void>();

export function currentLanguage(): Language {
  return current;
}

/** "de" when the browser speaks German, else "en". */
export function platformLanguage(browserLanguage: string = navigator.language): Language {
  return browserLanguage.toLowerCase().startsWith("de") ? "de" : "en";
}

export function setLanguage(lang: Language) {
  // The document says the language in use even when it is the one the page began with.
  if (typeof document !== "undefined") document.documentElement.lang = lang;
  if (lang === current) return;
  current = lang;
  for (const listener of [...listeners]) listener(lang);
}

export function onLanguageChange(listener: (lang: Language) => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

/** Always speaks the language current at call time; for code outside views. */
export const pageTranslator: Translator = Object.defineProperty(
  (key: TextKey, args?: TextArgs) => translate(current, key, args),
  "lang",
  { get: () => current },
) as Translator;

/** A translator in the current language; the view draws again when the language changes, or the
 * name of the Windows key. */
export function useTranslator(): Translator {
  const lang = useSyncExternalStore(onLanguageChange, currentLanguage);
  const keyNames = useSyncExternalStore(onKeyNameChange, () => superKey);
  // A new translator for new key names too, so that views kept by their translator draw again.
  return useMemo(() => makeTranslator(lang), [lang, keyNames]);
}
