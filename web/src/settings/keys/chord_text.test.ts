import { describe, expect, it } from "vitest";

import { commitMessage, fieldChordText, fieldWarnings, hotkeyChordText, hotkeyWarnings, popupWarnings, type ChordKeyEvent } from "./chord_text";

const press = (key: string, code: string, mods: Partial<ChordKeyEvent> = {}): ChordKeyEvent => ({ key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods });

describe("hotkey chord text", () => {
  it.each([
    ["Ctrl+Shift+V", press("V", "KeyV", { ctrlKey: true, shiftKey: true }), "Ctrl+Shift+V"],
    ["the Windows key comes first", press("v", "KeyV", { metaKey: true }), "Win+V"],
    ["AltGr gives Ctrl and Alt and the legacy letter", press("€", "KeyE", { altGraph: true, keyCode: 69 }), "Ctrl+Alt+E"],
    ["Ctrl+Alt takes the legacy key code", press("€", "KeyE", { ctrlKey: true, altKey: true, keyCode: 69 }), "Ctrl+Alt+E"],
    ["a digit by its code", press("!", "Digit1", { shiftKey: true }), "Shift+1"],
    ["a numpad operator", press("*", "NumpadMultiply", { ctrlKey: true }), "Ctrl+Multiply"],
    ["an arrow", press("ArrowUp", "ArrowUp", { altKey: true }), "Alt+Up"],
    ["the space bar", press(" ", "Space", { ctrlKey: true }), "Ctrl+Space"],
    ["a named key", press("F5", "F5"), "F5"],
    ["a lone modifier", press("Control", "ControlLeft", { ctrlKey: true }), null],
    ["AltGraph alone", press("AltGraph", "AltRight", { altGraph: true }), null],
    ["composition", press("a", "KeyA", { isComposing: true }), null],
  ])("%s", (_, e, chord) => {
    expect(hotkeyChordText(e)).toBe(chord);
  });
});

describe("field key chord text", () => {
  it.each([
    ["Tab", press("Tab", "Tab"), "Tab"],
    ["Ctrl+Space", press(" ", "Space", { ctrlKey: true }), "Ctrl+Space"],
    ["a letter by its code", press("q", "KeyQ", { altKey: true }), "Alt+Q"],
    ["a numpad key that types", press("5", "Numpad5"), "Numpad5"],
    ["a dead key", press("Dead", "Equal"), "Dead"],
    ["another typing key by its code", press("ß", "Minus", { ctrlKey: true }), "Ctrl+Minus"],
    ["OS alone", press("OS", "MetaLeft"), null],
  ])("%s", (_, e, chord) => {
    expect(fieldChordText(e)).toBe(chord);
  });
});

describe("commit messages", () => {
  it.each([
    ["registered", "Ctrl+Shift+V", null],
    ["conflict", "Ctrl+Shift+V", "general.hotkeyConflict"],
    ["refused", "A", "general.hotkeyNeedsModifier"],
    ["refused", "Multiply", "general.hotkeyNeedsModifier"],
    ["refused", "Ctrl+Alt+Delete", "general.hotkeyInvalid"],
    ["refused", "F13", "general.hotkeyInvalid"],
  ])("%s of %s", (status, chord, message) => {
    expect(commitMessage(status, chord)).toBe(message);
  });
});

describe("warnings", () => {
  it.each([
    ["none for an empty chord", "", null, undefined, []],
    ["the Windows key", "Win+Shift+V", null, undefined, ["win"]],
    ["a lone function key", "F7", null, undefined, ["functionKey"]],
    ["Shift and a letter loses the capital", "Shift+Q", null, undefined, ["lostChar:Q"]],
    ["Shift and a digit with the typed character", "Shift+1", null, "!", ["lostChar:!"]],
    ["Shift and a digit, the character unknown", "Shift+1", null, undefined, ["lostUnknownChar"]],
    ["the euro sign on a German layout", "Ctrl+Alt+E", [{ kind: "nothing" }, { kind: "text", text: "€" }], undefined, ["lostChar:€"]],
    ["no probe answer", "Ctrl+Alt+E", null, undefined, ["altGraphGlobal"]],
    ["types nothing on any layout", "Ctrl+Alt+K", [{ kind: "nothing" }], undefined, []],
    ["two layouts typing different characters", "Ctrl+Alt+Q", [{ kind: "text", text: "@" }, { kind: "text", text: "ä" }], undefined, ["lostUnknownChar"]],
    ["an editing key", "Ctrl+C", null, undefined, ["editKey"]],
  ] as const)("%s", (_, chord, altGraph, typed, expected) => {
    const shown = hotkeyWarnings(chord, altGraph, typed).map((w) => ("char" in w ? `${w.kind}:${w.char}` : w.kind));
    expect(shown).toEqual(expected);
  });

  it("field keys warn about Alt, the Windows key and editing keys", () => {
    expect(fieldWarnings("Alt+Q").map((w) => w.kind)).toEqual(["altMenu"]);
    expect(fieldWarnings("Ctrl+V").map((w) => w.kind)).toEqual(["editKey"]);
    expect(fieldWarnings("Tab")).toEqual([]);
  });

  it("popup keys with Ctrl and Alt warn about AltGr", () => {
    expect(popupWarnings("Ctrl+Alt+KeyE").map((w) => w.kind)).toEqual(["altGraphPopup"]);
    expect(popupWarnings("Ctrl+KeyE")).toEqual([]);
  });
});
