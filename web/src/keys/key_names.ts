import { pageTranslator, type TextKey, type Translator } from "../i18n/translate";

// The popup's key map, shared by the popup and the shortcuts page: the commands with their default
// chords and groups, which commands and chords are fixed, the test a new chord must pass, how
// stored overrides become the bindings in effect, and how chords and key names are shown.
//
// A chord is the modifiers ("Ctrl", "Alt", "Meta", "Shift") and then the key, joined by "+":
// "Ctrl+KeyC", "Shift+Enter". "Digit#" stands for each of "Digit1" to "Digit9" (only `pasteAt`).

export const defaultKeyBindings = {
  moveDown: "ArrowDown",
  moveUp: "ArrowUp",
  moveTop: "Home",
  moveBottom: "End",
  movePageUp: "PageUp",
  movePageDown: "PageDown",
  pasteSelected: "Enter",
  dismiss: "Escape",
  focusSearch: "Ctrl+KeyF",
  openRowMenu: "Shift+F10",
  undoDelete: "Ctrl+KeyZ",
  pasteAt: "Alt+Digit#",
  pastePlain: "Ctrl+Shift+Enter",
  pasteQueueNext: "Shift+Enter",
  copySelected: "Ctrl+KeyC",
  editSelected: "F2",
  openTransform: "Tab",
  togglePreview: "Ctrl+Space",
  togglePin: "Ctrl+KeyP",
  deleteInList: "Delete",
  deleteAnywhere: "Ctrl+Delete",
  queueAdd: "Ctrl+Enter",
  queueRemove: "Ctrl+Backspace",
  queueMoveUp: "Alt+ArrowUp",
  queueMoveDown: "Alt+ArrowDown",
  queueToggle: "Ctrl+KeyQ",
  queuePin: "Ctrl+Shift+KeyQ",
  toggleSticky: "Ctrl+KeyS",
  openSettings: "Ctrl+Comma",
  filterNext: "Ctrl+Tab",
  filterPrev: "Ctrl+Shift+Tab",
} as const;

export type KeyCommand = keyof typeof defaultKeyBindings;
export type KeyBindings = Record<KeyCommand, string>;

export interface KeyGroup {
  title: TextKey;
  commands: readonly KeyCommand[];
}

/** The groups in the order the shortcuts page shows them. */
export const keyGroups: readonly KeyGroup[] = [
  { title: "keys.groupPaste", commands: ["pasteAt", "pastePlain", "pasteQueueNext"] },
  {
    title: "keys.groupClip",
    commands: ["copySelected", "editSelected", "openTransform", "togglePreview", "openRowMenu", "togglePin", "deleteInList", "deleteAnywhere", "undoDelete"],
  },
  { title: "keys.groupQueue", commands: ["queueAdd", "queueRemove", "queueMoveUp", "queueMoveDown", "queueToggle", "queuePin"] },
  { title: "keys.groupFilter", commands: ["filterNext", "filterPrev"] },
  { title: "keys.groupWindow", commands: ["toggleSticky", "openSettings"] },
  {
    title: "keys.groupNavigation",
    commands: ["moveDown", "moveUp", "moveTop", "moveBottom", "movePageUp", "movePageDown", "pasteSelected", "dismiss", "focusSearch"],
  },
];

export const fixedCommands: readonly KeyCommand[] = [
  "moveDown",
  "moveUp",
  "moveTop",
  "moveBottom",
  "movePageUp",
  "movePageDown",
  "pasteSelected",
  "dismiss",
  "focusSearch",
  "openRowMenu",
  "undoDelete",
];

const kFixed = new Set<KeyCommand>(fixedCommands);

/** The commands a user may move, in group order. */
export const changeableCommands: readonly KeyCommand[] = keyGroups.flatMap((group) => group.commands.filter((command) => !kFixed.has(command)));

const kCommands = new Set<string>(Object.keys(defaultKeyBindings));

export function isKeyCommand(name: string): name is KeyCommand {
  return kCommands.has(name);
}

/** The six move commands also work with any modifiers in front of their key. */
export const moveCommands: readonly KeyCommand[] = ["moveDown", "moveUp", "moveTop", "moveBottom", "movePageUp", "movePageDown"];

const kModifiers = new Set(["Ctrl", "Alt", "Meta", "Shift"]);
const kEdgeKeys = new Set(["ArrowLeft", "ArrowRight", "Home", "End"]);
const kReserved = new Set<string>([
  ...fixedCommands.map((command) => defaultKeyBindings[command]),
  "ContextMenu",
  "Shift+ContextMenu",
  "Shift+Tab",
  "Ctrl+KeyA",
  "Ctrl+KeyV",
  "Ctrl+KeyX",
  "Ctrl+KeyZ",
  "Ctrl+KeyY",
  "Backspace",
]);

const kDigitPlaceholder = "Digit#";
const kOneDigit = /Digit[1-9]$/;

/** The part after the last "+". */
function chordKey(chord: string): string {
  return chord.slice(chord.lastIndexOf("+") + 1);
}

/** A `pasteAt` chord with a digit 1–9 stands for all nine ("Alt+Digit3" → "Alt+Digit#"); any other
 * `pasteAt` chord is unusable (null). Other commands keep their chord as it is. */
export function digitForm(command: KeyCommand, chord: string): string | null {
  if (command !== "pasteAt" || chord.endsWith(kDigitPlaceholder)) return chord;
  if (kOneDigit.test(chord)) return `${chord.slice(0, -1)}#`;
  return null;
}

/** The chords a binding answers to: nine for `pasteAt`, else the chord itself. */
export function expandChord(command: KeyCommand, chord: string): string[] {
  if (command !== "pasteAt" || !chord.endsWith(kDigitPlaceholder)) return [chord];
  const stem = chord.slice(0, -1);
  return ["1", "2", "3", "4", "5", "6", "7", "8", "9"].map((digit) => stem + digit);
}

function isReservedChord(chord: string): boolean {
  return kReserved.has(chord) || kEdgeKeys.has(chordKey(chord));
}

/** "typing" for a single character (it would type into the search), "reserved" for a chord the
 * popup keeps for itself, else null. */
export function chordClass(command: KeyCommand, chord: string): "typing" | "reserved" | null {
  if ([...chord].length === 1) return "typing";
  return expandChord(command, chord).some(isReservedChord) ? "reserved" : null;
}

export type ChordProblem = "needsDigit" | "typing" | "reserved" | "duplicate";

function sharesChord(a: readonly string[], b: readonly string[]): boolean {
  return a.some((chord) => b.includes(chord));
}

/** Why a chord cannot be given to a command, or null when it can. */
export function chordProblem(command: KeyCommand, chord: string, bindings: KeyBindings): ChordProblem | null {
  const form = digitForm(command, chord);
  if (form === null) return "needsDigit";
  const kind = chordClass(command, form);
  if (kind) return kind;
  const mine = expandChord(command, form);
  for (const other of changeableCommands) {
    if (other !== command && sharesChord(mine, expandChord(other, bindings[other]))) return "duplicate";
  }
  return null;
}

/** The bindings in effect: the defaults with the usable stored overrides. Of user chords that clash
 * with another binding, the first (in group order) goes back to its default, round by round. */
export function resolveKeyBindings(stored?: Readonly<Record<string, unknown>> | null): KeyBindings {
  const bindings: KeyBindings = { ...defaultKeyBindings };
  if (!stored) return bindings;
  const userSet: KeyCommand[] = [];
  for (const command of changeableCommands) {
    const value = stored[command];
    if (typeof value !== "string" || value === "") continue;
    const form = digitForm(command, value);
    if (form === null || chordClass(command, form) !== null) continue;
    bindings[command] = form;
    userSet.push(command);
  }
  const all = Object.keys(bindings) as KeyCommand[];
  for (;;) {
    const clashing = userSet.findIndex((command) => {
      const mine = expandChord(command, bindings[command]);
      return all.some((other) => other !== command && sharesChord(mine, expandChord(other, bindings[other])));
    });
    if (clashing < 0) return bindings;
    const [command] = userSet.splice(clashing, 1);
    bindings[command] = defaultKeyBindings[command];
  }
}

/** What the setting keeps: only the changeable commands whose chord is not the default. */
export function storedKeyBindings(bindings: Readonly<KeyBindings>): Record<string, string> {
  const stored: Record<string, string> = {};
  for (const command of changeableCommands) {
    if (bindings[command] !== defaultKeyBindings[command]) stored[command] = bindings[command];
  }
  return stored;
}

/** Stored entries under names this version does not know; a save keeps them as they are. */
export function extraStoredEntries(stored?: Readonly<Record<string, unknown>> | null): Record<string, unknown> {
  const extra: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(stored ?? {})) if (!isKeyCommand(name)) extra[name] = value;
  return extra;
}

function splitModifiers(chord: string): { modifiers: string[]; key: string } {
  const parts = chord.split("+");
  let count = 0;
  while (count < parts.length - 1 && kModifiers.has(parts[count])) count++;
  return { modifiers: parts.slice(0, count), key: parts.slice(count).join("+") };
}

/** The move command a chord with modifiers stands for ("Ctrl+ArrowDown" moves down), or null. */
export function moveCommandFor(chord: string, bindings: Readonly<KeyBindings>): KeyCommand | null {
  const { modifiers, key } = splitModifiers(chord);
  if (modifiers.length === 0) return null;
  return moveCommands.find((command) => bindings[command] === key) ?? null;
}

/** The modifiers in front of a digit placeholder: ["Alt"] for "Alt+Digit#". */
export function pasteAtModifiers(chord: string): string[] {
  if (!chord.endsWith(kDigitPlaceholder)) return [];
  return chord.split("+").slice(0, -1);
}

const kShownParts: Record<string, string> = {
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
  Enter: "↵",
  Escape: "Esc",
  Backspace: "⌫",
  Comma: ",",
  Period: ".",
  Minus: "-",
  Equal: "=",
  Slash: "/",
  Backquote: "`",
  "Digit#": "1…9",
};

const kNamedParts: Record<string, TextKey> = {
  Ctrl: "keys.key.ctrl",
  Shift: "keys.key.shift",
  Alt: "keys.key.alt",
  Meta: "keys.key.meta",
  Delete: "keys.key.delete",
  Home: "keys.key.home",
  End: "keys.key.end",
  PageUp: "keys.key.pageUp",
  PageDown: "keys.key.pageDown",
  Tab: "keys.key.tab",
  Space: "keys.key.space",
};

const kLetterOrDigit = /^(?:Key([A-Z])|Digit([0-9]))$/;

function keyCap(part: string, t: Translator): string {
  const shown = kShownParts[part];
  if (shown !== undefined) return shown;
  const named = kNamedParts[part];
  if (named) return t(named);
  const code = kLetterOrDigit.exec(part);
  return code ? (code[1] ?? code[2]) : part;
}

/** How a chord is shown, one cap per part: "Ctrl+Shift+KeyQ" → ["Ctrl", "Shift", "Q"]. */
export function keyCaps(chord: string, t: Translator = pageTranslator): string[] {
  return chord.split("+").map((part) => keyCap(part, t));
}

/** A chord as one text for running text and tooltips: "Ctrl+Shift+Enter". */
export function chordLabel(chord: string, t: Translator = pageTranslator): string {
  return keyCaps(chord, t)
    .map((cap) => (cap === "↵" ? t("keys.key.enter") : cap))
    .join("+");
}

// Key names as the pages show them in texts, in the page's language: "Ctrl" reads "Strg" in German.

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
