// Chord texts of the shortcuts page: the system-wide hotkeys' and the input-field keys' forms
// ("Ctrl+Alt+E", "Win+V") made from key events, the status message of a commit, and the warnings
// a chord earns (a character the user can no longer type, another program's shortcut taken).

export interface ChordKeyEvent {
  key: string;
  code: string;
  keyCode?: number;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
  /** Whether AltGr is held (`getModifierState("AltGraph")`). */
  altGraph?: boolean;
}

const kLoneKeys = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph"]);
const kArrows: Record<string, string> = { ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right" };
const kNumpadOperators: Record<string, string> = {
  NumpadMultiply: "Multiply",
  NumpadAdd: "Add",
  NumpadSubtract: "Subtract",
  NumpadDivide: "Divide",
  NumpadDecimal: "Decimal",
};

/** A lone modifier press, which records nothing. */
export function isLoneModifier(key: string): boolean {
  return kLoneKeys.has(key) || key === "OS";
}

function modifiers(e: ChordKeyEvent): string[] {
  const parts: string[] = [];
  if (e.metaKey) parts.push("Win");
  if (e.altGraph) parts.push("Ctrl", "Alt");
  else {
    if (e.ctrlKey) parts.push("Ctrl");
    if (e.altKey) parts.push("Alt");
  }
  if (e.shiftKey) parts.push("Shift");
  return parts;
}

function legacyLetterOrDigit(keyCode: number | undefined): string | null {
  if (keyCode === undefined) return null;
  if ((keyCode >= 48 && keyCode <= 57) || (keyCode >= 65 && keyCode <= 90)) return String.fromCharCode(keyCode);
  return null;
}

/** The chord of a system-wide hotkey, or null for a press that makes none. */
export function hotkeyChordText(e: ChordKeyEvent): string | null {
  if (e.isComposing || kLoneKeys.has(e.key)) return null;
  let key: string;
  const digit = /^Digit([0-9])$/.exec(e.code);
  if (digit) key = digit[1];
  else if (kNumpadOperators[e.code]) key = kNumpadOperators[e.code];
  else if (kArrows[e.key]) key = kArrows[e.key];
  else if (e.code === "Space" || e.key === " ") key = "Space";
  else if ((e.altGraph || (e.ctrlKey && e.altKey)) && legacyLetterOrDigit(e.keyCode)) key = legacyLetterOrDigit(e.keyCode)!;
  else if ([...e.key].length === 1) key = e.key.toUpperCase();
  else if (e.key === "Unidentified" || e.key === "Dead" || e.key === "") return null;
  else key = e.key;
  return [...modifiers(e), key].join("+");
}

/** The chord of an input-field key, or null. */
export function fieldChordText(e: ChordKeyEvent): string | null {
  if (e.isComposing || isLoneModifier(e.key)) return null;
  let key: string;
  const letter = /^Key([A-Z])$/.exec(e.code);
  const digit = /^Digit([0-9])$/.exec(e.code);
  if (e.code === "Space") key = "Space";
  else if (letter) key = letter[1];
  else if (digit) key = digit[1];
  else if (e.code.startsWith("Numpad") && [...e.key].length === 1) key = e.code;
  else if (e.key === "Dead") key = "Dead";
  else if (kArrows[e.key]) key = kArrows[e.key];
  else if ([...e.key].length === 1) key = e.code || e.key;
  else key = e.key;
  return [...modifiers(e), key].join("+");
}

export function chordParts(chord: string): string[] {
  return chord === "" ? [] : chord.split("+");
}

const kModifierNames = new Set(["Win", "Ctrl", "Alt", "Shift"]);
const kSingleKeys = new Set([
  "Space", "Tab", "Enter", "Escape", "Backspace", "Insert", "Delete", "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left", "Right",
  "Pause", "PrintScreen", "ScrollLock", "NumLock", "CapsLock", "Multiply", "Add", "Subtract", "Divide", "Decimal",
]);

function split(chord: string): { mods: Set<string>; key: string } {
  const parts = chordParts(chord);
  return { mods: new Set(parts.filter((p) => kModifierNames.has(p))), key: parts.filter((p) => !kModifierNames.has(p)).join("+") };
}

/** Whether the chord is one key that needs a modifier to be a shortcut. */
export function isBareKey(chord: string): boolean {
  const { mods, key } = split(chord);
  return mods.size === 0 && (/^[A-Z0-9]$/.test(key) || kSingleKeys.has(key));
}

export type StatusMessage = "general.hotkeyConflict" | "general.hotkeyNeedsModifier" | "general.hotkeyInvalid";

/** What a commit's status says: nothing when registered. */
export function commitMessage(status: unknown, chord: string): StatusMessage | null {
  if (status === "registered") return null;
  if (status === "conflict") return "general.hotkeyConflict";
  return isBareKey(chord) ? "general.hotkeyNeedsModifier" : "general.hotkeyInvalid";
}

export function holdsCtrlAlt(chord: string): boolean {
  const { mods } = split(chord);
  return mods.has("Ctrl") && mods.has("Alt") && !mods.has("Win");
}

export interface AltGraphFinding {
  kind: string;
  text?: string;
}

export type Warning = { kind: "win" | "functionKey" | "lostUnknownChar" | "altGraphGlobal" | "editKey" | "altMenu" | "altGraphPopup" } | { kind: "lostChar"; char: string };

const kEditLetters = new Set(["A", "C", "X", "V", "Z", "Y", "S", "F", "P", "N", "O", "W", "T"]);
const kOperatorChars: Record<string, string> = { Multiply: "*", Add: "+", Subtract: "-", Divide: "/", Decimal: "." };

const printable = (text: string) => [...text].length === 1 && !/\p{C}/u.test(text);

/** The warnings of a system-wide chord in their order. `altGraph` is the layout probe's answer
 * (null: none); `typed` the character the key typed when recorded. */
export function hotkeyWarnings(chord: string, altGraph: readonly AltGraphFinding[] | null, typed?: string): Warning[] {
  if (chord === "") return [];
  const { mods, key } = split(chord);
  const warnings: Warning[] = [];
  if (mods.has("Win")) warnings.push({ kind: "win" });
  if (mods.size === 0 && /^F([1-9]|1[0-9]|2[0-4])$/.test(key)) warnings.push({ kind: "functionKey" });
  if (mods.size === 1 && mods.has("Shift") && ([...key].length === 1 || kOperatorChars[key])) {
    if (/^[A-Z]$/.test(key)) warnings.push({ kind: "lostChar", char: key });
    else if (kOperatorChars[key]) warnings.push({ kind: "lostChar", char: kOperatorChars[key] });
    else if (typed && printable(typed)) warnings.push({ kind: "lostChar", char: typed });
    else warnings.push({ kind: "lostUnknownChar" });
  }
  if (holdsCtrlAlt(chord)) {
    if (!altGraph || altGraph.length === 0) warnings.push({ kind: "altGraphGlobal" });
    else {
      const found = altGraph.filter((f) => f.kind !== "nothing");
      if (found.length > 0) {
        const first = found[0].text ?? "";
        if (printable(first) && found.every((f) => f.text === first)) warnings.push({ kind: "lostChar", char: first });
        else warnings.push({ kind: "lostUnknownChar" });
      }
    }
  }
  if (mods.size === 1 && mods.has("Ctrl") && kEditLetters.has(key)) warnings.push({ kind: "editKey" });
  return warnings;
}

/** The warnings of an input-field key: Alt opens menus, then the Windows key and editing keys. */
export function fieldWarnings(chord: string): Warning[] {
  const { mods, key } = split(chord);
  const warnings: Warning[] = [];
  if (mods.has("Alt")) warnings.push({ kind: "altMenu" });
  if (mods.has("Win")) warnings.push({ kind: "win" });
  if (mods.size === 1 && mods.has("Ctrl") && kEditLetters.has(key)) warnings.push({ kind: "editKey" });
  return warnings;
}

/** A popup key with Ctrl and Alt can be typed as AltGr in the popup's search. */
export function popupWarnings(chord: string): Warning[] {
  const parts = chord.split("+");
  return parts.includes("Ctrl") && parts.includes("Alt") ? [{ kind: "altGraphPopup" }] : [];
}
