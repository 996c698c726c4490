import { describe, expect, it } from "vitest";

import { makeTranslator, setSuperKey } from "../i18n/translate";
import {
  changeableCommands,
  chordLabel,
  chordProblem,
  defaultKeyBindings,
  digitForm,
  expandChord,
  extraStoredEntries,
  fixedCommands,
  hotkeyLabel,
  keyCaps,
  keyGroups,
  keyNameList,
  moveCommandFor,
  pasteAtModifiers,
  resolveKeyBindings,
  storedKeyBindings,
  type KeyCommand,
} from "./key_names";

const en = makeTranslator("en");
const de = makeTranslator("de");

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

  it.each([
    ["en", "Win + V", ["Win", "Space"], "Windows may keep shortcuts with the Windows key for itself."],
    ["de", "Windows + V", ["Windows", "Leertaste"], "Windows behält Tastenkürzel mit der Windows-Taste womöglich für sich."],
  ])("%s: on a Linux desktop the Windows key is Super in every name and in its warning", (lang, hotkey, caps, warning) => {
    const t = makeTranslator(lang);
    const shown = () => [hotkeyLabel("Win+V", t), keyCaps("Meta+Space", t), t("keys.warning.win")];
    expect(shown()).toEqual([hotkey, caps, warning]);
    setSuperKey(true);
    try {
      const [label, superCaps, superWarning] = shown();
      expect([label, superCaps]).toEqual(["Super + V", ["Super", caps[1]]]);
      expect(superWarning).toMatch(/Super/);
      expect(superWarning).not.toMatch(/Windows/);
    } finally {
      setSuperKey(false);
    }
    expect(shown()).toEqual([hotkey, caps, warning]);
  });
});

describe("the commands", () => {
  it("has 31 commands in six groups, 11 of them fixed, the other 20 changeable in group order", () => {
    expect(Object.keys(defaultKeyBindings)).toHaveLength(31);
    const grouped = keyGroups.flatMap((group) => group.commands);
    expect(new Set(grouped)).toEqual(new Set(Object.keys(defaultKeyBindings)));
    expect(grouped).toHaveLength(31);
    expect(fixedCommands).toHaveLength(11);
    expect(changeableCommands).toHaveLength(20);
    expect(changeableCommands.slice(0, 5)).toEqual(["pasteAt", "pastePlain", "pasteQueueNext", "copySelected", "editSelected"]);
    expect(changeableCommands.slice(-4)).toEqual(["filterNext", "filterPrev", "toggleSticky", "openSettings"]);
  });
});

describe("chord forms", () => {
  it.each<[KeyCommand, string, string | null]>([
    ["pasteAt", "Ctrl+Shift+Digit5", "Ctrl+Shift+Digit#"],
    ["pasteAt", "Alt+Digit#", "Alt+Digit#"],
    ["pasteAt", "Alt+Digit0", null],
    ["pasteAt", "Ctrl+KeyP", null],
    ["copySelected", "Alt+Digit5", "Alt+Digit5"],
  ])("digitForm(%s, %j) is %j", (command, chord, form) => {
    expect(digitForm(command, chord)).toBe(form);
  });

  it("a pasteAt chord covers the nine digits, any other chord only itself", () => {
    expect(expandChord("pasteAt", "Ctrl+Shift+Digit#")).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => `Ctrl+Shift+Digit${n}`));
    expect(expandChord("queueAdd", "Ctrl+Enter")).toEqual(["Ctrl+Enter"]);
  });

  it.each<[string, KeyCommand, string, string | null]>([
    ["a digit key is needed", "pasteAt", "Alt+KeyX", "needsDigit"],
    ["a character alone types", "togglePin", "a", "typing"],
    ["a fixed command's chord", "queueAdd", "Escape", "reserved"],
    ["an editing chord", "togglePin", "Ctrl+KeyV", "reserved"],
    ["an edge key with any modifiers", "queueMoveUp", "Ctrl+Alt+ArrowLeft", "reserved"],
    ["the menu key", "togglePin", "Shift+ContextMenu", "reserved"],
    ["a digit another command expands to", "pasteAt", "Ctrl+Digit4", null],
    ["another changeable command's chord", "copySelected", "Ctrl+KeyP", "duplicate"],
    ["one of the nine pasteAt chords", "togglePin", "Alt+Digit7", "duplicate"],
    ["its own chord again", "togglePin", "Ctrl+KeyP", null],
    ["a free chord", "togglePin", "Ctrl+KeyB", null],
  ])("chordProblem: %s", (_what, command, chord, problem) => {
    expect(chordProblem(command, chord, resolveKeyBindings(null))).toBe(problem);
  });

  it.each([
    ["Ctrl+ArrowDown", "moveDown"],
    ["Ctrl+Alt+Shift+PageUp", "movePageUp"],
    ["Meta+Home", "moveTop"],
    ["ArrowDown", null],
    ["Ctrl+KeyC", null],
  ])("moveCommandFor(%j) is %j", (chord, command) => {
    expect(moveCommandFor(chord, resolveKeyBindings(null))).toBe(command);
  });

  it.each([
    ["Alt+Digit#", ["Alt"]],
    ["Ctrl+Shift+Digit#", ["Ctrl", "Shift"]],
    ["Alt+Digit3", []],
  ])("pasteAtModifiers(%j) is %j", (chord, modifiers) => {
    expect(pasteAtModifiers(chord)).toEqual(modifiers);
  });
});

describe("resolving stored bindings", () => {
  it.each<[string, Record<string, unknown> | null, Partial<Record<KeyCommand, string>>]>([
    ["nothing stored", null, {}],
    ["a single character is ignored", { togglePin: "a" }, { togglePin: "Ctrl+KeyP" }],
    ["a reserved chord is ignored", { togglePin: "Ctrl+KeyA" }, { togglePin: "Ctrl+KeyP" }],
    ["an edge key is ignored", { togglePin: "Alt+ArrowLeft" }, { togglePin: "Ctrl+KeyP" }],
    ["an empty text or a number is ignored", { togglePin: "", queueAdd: 5 }, { togglePin: "Ctrl+KeyP", queueAdd: "Ctrl+Enter" }],
    ["a fixed command keeps its chord", { dismiss: "Ctrl+KeyW" }, { dismiss: "Escape" }],
    ["a pasteAt digit becomes the placeholder", { pasteAt: "Ctrl+Shift+Digit5" }, { pasteAt: "Ctrl+Shift+Digit#" }],
    ["a pasteAt without a digit is ignored", { pasteAt: "Ctrl+KeyP" }, { pasteAt: "Alt+Digit#" }],
    ["a chord of another command's default goes back", { copySelected: "Ctrl+KeyP" }, { copySelected: "Ctrl+KeyC", togglePin: "Ctrl+KeyP" }],
    ["of two on one chord the first goes back", { copySelected: "Ctrl+KeyB", togglePin: "Ctrl+KeyB" }, { copySelected: "Ctrl+KeyC", togglePin: "Ctrl+KeyB" }],
    ["a chord in the nine of pasteAt goes back", { togglePin: "Alt+Digit2" }, { togglePin: "Ctrl+KeyP" }],
    ["a swap is kept", { copySelected: "Ctrl+KeyP", togglePin: "Ctrl+KeyC" }, { copySelected: "Ctrl+KeyP", togglePin: "Ctrl+KeyC" }],
    [
      "a command put back can push out the next",
      { copySelected: "Ctrl+KeyB", togglePin: "Ctrl+KeyB", editSelected: "Ctrl+KeyC" },
      { copySelected: "Ctrl+KeyC", togglePin: "Ctrl+KeyB", editSelected: "F2" },
    ],
  ])("%s", (_what, stored, expected) => {
    expect(resolveKeyBindings(stored)).toEqual({ ...defaultKeyBindings, ...expected });
  });

  it("the defaults store as {}; a change stores alone; entries under unknown names survive", () => {
    expect(storedKeyBindings(resolveKeyBindings(null))).toEqual({});
    const stored = { togglePin: "Ctrl+KeyB", laterCommand: "Ctrl+KeyJ", dismiss: "Ctrl+KeyW" };
    const bindings = resolveKeyBindings(stored);
    expect(storedKeyBindings(bindings)).toEqual({ togglePin: "Ctrl+KeyB" });
    expect(extraStoredEntries(stored)).toEqual({ laterCommand: "Ctrl+KeyJ" });
    expect({ ...extraStoredEntries(stored), ...storedKeyBindings({ ...bindings, togglePin: "Ctrl+KeyP" }) }).toEqual({ laterCommand: "Ctrl+KeyJ" });
  });
});

describe("key caps", () => {
  it.each([
    [de, "Ctrl+Shift+KeyQ", ["Strg", "Umschalt", "Q"]],
    [en, "Ctrl+Shift+KeyQ", ["Ctrl", "Shift", "Q"]],
    [en, "Alt+Digit#", ["Alt", "1…9"]],
    [en, "Ctrl+Shift+Enter", ["Ctrl", "Shift", "↵"]],
    [en, "Alt+ArrowUp", ["Alt", "↑"]],
    [en, "Ctrl+Backspace", ["Ctrl", "⌫"]],
    [en, "Escape", ["Esc"]],
    [en, "Ctrl+Comma", ["Ctrl", ","]],
    [en, "Ctrl+Backquote", ["Ctrl", "`"]],
    [en, "Ctrl+Digit0", ["Ctrl", "0"]],
    [de, "Meta+PageDown", ["Windows", "Bild↓"]],
    [de, "Ctrl+Delete", ["Strg", "Entf"]],
    [en, "Shift+F10", ["Shift", "F10"]],
    [de, "Ctrl+Space", ["Strg", "Leertaste"]],
  ])("%#: %j shows %j", (t, chord, caps) => {
    expect(keyCaps(chord, t)).toEqual(caps);
  });

  it.each([
    [en, "Ctrl+Shift+Enter", "Ctrl+Shift+Enter"],
    [de, "Ctrl+Shift+Enter", "Strg+Umschalt+Enter"],
    [de, "Alt+ArrowDown", "Alt+↓"],
  ])("%#: the label of %j is %j", (t, chord, label) => {
    expect(chordLabel(chord, t)).toBe(label);
  });
});
