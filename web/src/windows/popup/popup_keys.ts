import { typeAheadItem } from "../../menu/menu_model";
import { moveCommandFor, pasteAtModifiers, type KeyBindings, type KeyCommand } from "../../keys/key_names";

// The popup's keyboard without the page: the chord of a key press, the tables that turn a chord
// into an action for the page's state, and the typing rules for keys the program captures while
// another window keeps the focus (accents of dead keys, deleting a word).

export interface KeyFacts {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const kCodeKeys = /^(?:Key[A-Z]|Digit[0-9]|Comma|Period|Minus|Equal|Slash|Backquote)$/;

/** "Ctrl", "Alt", "Meta", then "Shift" when the key text is longer than one character, then the
 * key: its physical code for letters, digits and some signs while Ctrl, Alt or Meta is held. */
export function chordText(e: KeyFacts): string {
  const command = e.ctrlKey || e.altKey || e.metaKey;
  let key = e.key;
  if (command && kCodeKeys.test(e.code)) key = e.code;
  else if (command && (e.code === "Space" || e.key === " ")) key = "Space";
  const parts: string[] = [];
  if (e.ctrlKey) parts.push("Ctrl");
  if (e.altKey) parts.push("Alt");
  if (e.metaKey) parts.push("Meta");
  if (e.shiftKey && [...key].length > 1) parts.push("Shift");
  parts.push(key);
  return parts.join("+");
}

/** The modifiers held, in chord order. */
export function modifierText(m: Pick<KeyFacts, "ctrlKey" | "altKey" | "shiftKey" | "metaKey">): string {
  return [m.ctrlKey && "Ctrl", m.altKey && "Alt", m.metaKey && "Meta", m.shiftKey && "Shift"].filter(Boolean).join("+");
}

export type Focus = "list" | "search" | "queue";

export interface MenuFacts {
  active: number;
  labels: readonly string[];
  disabled: readonly boolean[];
}

/** The page's state as the key rules read it. */
export interface KeyContext {
  bindings: KeyBindings;
  transformOpen: boolean;
  focus: Focus;
  selectedRow: number;
  rowCount: number;
  pickCount: number;
  transformSelected: number;
  transformCount: number;
  queueLength: number;
  queueSelected: number;
  sticky: boolean;
  filtersActive: boolean;
  filterPanelOpen: boolean;
  sourceChoices: number;
  editing: boolean;
  menu: MenuFacts | null;
  rowsPerPage: number;
  undoOnScreen: boolean;
  searchEmpty: boolean;
  folderOpen: boolean;
  /** The list is held back after opening: row actions are ignored. */
  holding: boolean;
  lang?: string;
}

export type RowAction = "paste" | "pastePlain" | "copy" | "edit" | "pin" | "preview" | "menu" | "queueAdd" | "delete" | "transform";

export type KeyAction =
  | { do: "menuActive"; index: number }
  | { do: "menuRun" }
  | { do: "menuClose"; then?: KeyAction }
  | { do: "closeFilterPanel" }
  | { do: "focusSearch" }
  | { do: "select"; row: number; focusList: boolean }
  | { do: "focusList" }
  | { do: "row"; action: RowAction }
  | { do: "pasteAt"; n: number }
  | { do: "pasteTransformAt"; n: number }
  | { do: "pasteQueueNext" }
  | { do: "queueRemoveFirst" }
  | { do: "queueToggle" }
  | { do: "queuePin" }
  | { do: "openSettings" }
  | { do: "toggleSticky" }
  | { do: "filterStep"; step: 1 | -1 }
  | { do: "dismiss"; what: "toList" | "resetFilters" | "closeFolder" | "unstick" | "close" }
  | { do: "undo" }
  | { do: "queueSelect"; index: number }
  | { do: "queuePaste" }
  | { do: "queueRemove" }
  | { do: "queueMove"; direction: "up" | "down" }
  | { do: "queueBack" }
  | { do: "queueMenu" }
  | { do: "transformSelect"; index: number }
  | { do: "transformPaste" }
  | { do: "transformCopy" }
  | { do: "transformMenu" }
  | { do: "transformClose" };

/** A table's "nothing": the key does nothing and goes no further down the tables. */
const kNothing = { do: "nothing" } as const;
type TableResult = KeyAction | typeof kNothing | null;

const kContextKeys = new Set(["ContextMenu", "Shift+ContextMenu"]);

/** The first command bound to the chord. */
export function commandFor(chord: string, bindings: KeyBindings): KeyCommand | null {
  if (kContextKeys.has(chord)) return "openRowMenu";
  for (const [command, bound] of Object.entries(bindings) as [KeyCommand, string][]) if (bound === chord) return command;
  return null;
}

function nextEnabled(menu: MenuFacts, step: 1 | -1): number {
  const count = menu.labels.length;
  for (let tried = 1; tried <= count; tried++) {
    const start = menu.active < 0 ? (step > 0 ? -1 : count) : menu.active;
    const index = (((start + step * tried) % count) + count) % count;
    if (!menu.disabled[index]) return index;
  }
  return menu.active;
}

function edgeEnabled(menu: MenuFacts, first: boolean): number {
  const indices = menu.labels.map((_, i) => i).filter((i) => !menu.disabled[i]);
  if (indices.length === 0) return menu.active;
  return first ? indices[0] : indices[indices.length - 1];
}

const clamp = (value: number, count: number) => Math.max(0, Math.min(count - 1, value));

function menuTable(command: KeyCommand, ctx: KeyContext): TableResult {
  const menu = ctx.menu!;
  switch (command) {
    case "moveDown":
      return { do: "menuActive", index: nextEnabled(menu, 1) };
    case "moveUp":
      return { do: "menuActive", index: nextEnabled(menu, -1) };
    case "moveTop":
      return { do: "menuActive", index: edgeEnabled(menu, true) };
    case "moveBottom":
      return { do: "menuActive", index: edgeEnabled(menu, false) };
    case "pasteSelected":
      return menu.active >= 0 && !menu.disabled[menu.active] ? { do: "menuRun" } : kNothing;
    case "dismiss":
    case "openRowMenu":
      return { do: "menuClose" };
    default: {
      const then = resolve(command, { ...ctx, menu: null });
      return { do: "menuClose", then: then ?? undefined };
    }
  }
}

function transformTable(command: KeyCommand, ctx: KeyContext): TableResult {
  const count = ctx.transformCount;
  const wrap = (step: number) => (count === 0 ? 0 : (((ctx.transformSelected + step) % count) + count) % count);
  switch (command) {
    case "moveDown":
      return { do: "transformSelect", index: wrap(1) };
    case "moveUp":
      return { do: "transformSelect", index: wrap(-1) };
    case "pasteSelected":
      return { do: "transformPaste" };
    case "copySelected":
      return { do: "transformCopy" };
    case "openRowMenu":
      return count > 0 ? { do: "transformMenu" } : kNothing;
    case "dismiss":
    case "openTransform":
      return { do: "transformClose" };
    case "focusSearch":
      return { do: "focusSearch" };
    default:
      return null;
  }
}

function queueTable(command: KeyCommand, ctx: KeyContext): TableResult {
  const length = ctx.queueLength;
  const at = ctx.queueSelected;
  switch (command) {
    case "moveDown":
      return length > 0 ? { do: "queueSelect", index: clamp(at + 1, length) } : kNothing;
    case "moveUp":
      return length > 0 ? { do: "queueSelect", index: clamp(at - 1, length) } : kNothing;
    case "moveTop":
      return length > 0 ? { do: "queueSelect", index: 0 } : kNothing;
    case "moveBottom":
      return length > 0 ? { do: "queueSelect", index: length - 1 } : kNothing;
    case "pasteSelected":
      return length > 0 ? { do: "queuePaste" } : kNothing;
    case "deleteInList":
    case "deleteAnywhere":
    case "queueRemove":
      return length > 0 ? { do: "queueRemove" } : kNothing;
    case "queueMoveUp":
      return at > 0 ? { do: "queueMove", direction: "up" } : kNothing;
    case "queueMoveDown":
      return at < length - 1 ? { do: "queueMove", direction: "down" } : kNothing;
    case "queueToggle":
    case "dismiss":
    case "openTransform":
    case "editSelected":
      return { do: "queueBack" };
    case "openRowMenu":
      return length > 0 ? { do: "queueMenu" } : kNothing;
    case "pastePlain":
    case "movePageUp":
    case "movePageDown":
    case "togglePin":
    case "togglePreview":
      return kNothing;
    default:
      return null;
  }
}

const kRowCommands: Partial<Record<KeyCommand, RowAction>> = {
  pasteSelected: "paste",
  pastePlain: "pastePlain",
  copySelected: "copy",
  editSelected: "edit",
  togglePin: "pin",
  togglePreview: "preview",
  openRowMenu: "menu",
  queueAdd: "queueAdd",
};

function listTable(command: KeyCommand, ctx: KeyContext): TableResult {
  const inList = ctx.focus !== "search";
  const rows = ctx.rowCount;
  const sel = ctx.selectedRow;
  const rowAction = (result: KeyAction): TableResult => (ctx.holding ? kNothing : result);
  const rowAction2 = kRowCommands[command];
  if (rowAction2) return rows > 0 ? rowAction({ do: "row", action: rowAction2 }) : kNothing;
  switch (command) {
    case "moveDown":
      return rows > 0 ? rowAction({ do: "select", row: clamp(sel + 1, rows), focusList: !inList }) : kNothing;
    case "moveUp":
      if (inList && sel === 0) return { do: "focusSearch" };
      return rows > 0 ? rowAction({ do: "select", row: clamp(sel - 1, rows), focusList: false }) : kNothing;
    case "moveTop":
      return inList && rows > 0 ? rowAction({ do: "select", row: 0, focusList: false }) : null;
    case "moveBottom":
      return inList && rows > 0 ? rowAction({ do: "select", row: rows - 1, focusList: false }) : null;
    case "movePageDown":
      return rows > 0 ? rowAction({ do: "select", row: clamp(sel + ctx.rowsPerPage, rows), focusList: !inList }) : kNothing;
    case "movePageUp":
      return rows > 0 ? rowAction({ do: "select", row: clamp(sel - ctx.rowsPerPage, rows), focusList: !inList }) : kNothing;
    case "pasteQueueNext":
      return { do: "pasteQueueNext" };
    case "queueRemove":
      return ctx.queueLength > 0 ? { do: "queueRemoveFirst" } : kNothing;
    case "queueToggle":
      return { do: "queueToggle" };
    case "queuePin":
      return { do: "queuePin" };
    case "deleteInList":
      return inList && rows > 0 ? rowAction({ do: "row", action: "delete" }) : null;
    case "deleteAnywhere":
      return rows > 0 ? rowAction({ do: "row", action: "delete" }) : kNothing;
    case "openSettings":
      return { do: "openSettings" };
    case "toggleSticky":
      return { do: "toggleSticky" };
    case "filterNext":
    case "filterPrev":
      return ctx.sourceChoices > 1 ? { do: "filterStep", step: command === "filterNext" ? 1 : -1 } : kNothing;
    case "openTransform":
      return ctx.holding ? kNothing : { do: "row", action: "transform" };
    case "dismiss":
      if (!inList) return { do: "dismiss", what: "toList" };
      if (ctx.filtersActive) return { do: "dismiss", what: "resetFilters" };
      if (ctx.folderOpen) return { do: "dismiss", what: "closeFolder" };
      if (ctx.sticky) return { do: "dismiss", what: "unstick" };
      return { do: "dismiss", what: "close" };
    case "focusSearch":
      return { do: "focusSearch" };
    case "undoDelete":
      return ctx.undoOnScreen && ctx.searchEmpty ? { do: "undo" } : null;
    default:
      return kNothing;
  }
}

function resolve(command: KeyCommand, ctx: KeyContext): KeyAction | null {
  const done = (result: TableResult): KeyAction | null => (result === null || result.do === "nothing" ? null : result);
  if (ctx.filterPanelOpen) {
    if (command === "dismiss") return { do: "closeFilterPanel" };
    if (command === "focusSearch") return { do: "focusSearch" };
    return null;
  }
  if (ctx.menu) return done(menuTable(command, ctx));
  if (ctx.transformOpen) return done(transformTable(command, ctx));
  if (ctx.focus === "queue") {
    const queued = queueTable(command, ctx);
    if (queued !== null) return done(queued);
  }
  return done(listTable(command, ctx));
}

const kBlank = /^\s$/u;

/** What a chord does in the page's state, or null when it does nothing. */
export function keyAction(chord: string, ctx: KeyContext): KeyAction | null {
  if (ctx.editing) return null;
  const typing = ctx.transformOpen || ctx.focus === "search";
  if (typing && chord === "Ctrl+Backspace") return null;
  if (ctx.menu && !ctx.filterPanelOpen && [...chord].length === 1 && !kBlank.test(chord)) {
    const found = typeAheadItem(ctx.menu.labels, ctx.menu.active, chord, ctx.menu.disabled, ctx.lang);
    return { do: "menuActive", index: found ?? ctx.menu.active };
  }
  const command = commandFor(chord, ctx.bindings);
  if (command) {
    const action = resolve(command, ctx);
    if (action) return action;
  }
  const digit = digitOf(chord, ctx.bindings.pasteAt);
  if (digit !== null) {
    if (ctx.filterPanelOpen) return null;
    if (ctx.transformOpen) return { do: "pasteTransformAt", n: digit };
    if (ctx.holding) return null;
    return digit <= ctx.pickCount ? { do: "pasteAt", n: digit } : null;
  }
  const move = moveCommandFor(chord, ctx.bindings);
  if (move) return resolve(move, ctx);
  return null;
}

/** The digit 1–9 of a chord made of the `pasteAt` modifiers and a digit, else null. */
export function digitOf(chord: string, pasteAt: string): number | null {
  const modifiers = pasteAtModifiers(pasteAt);
  if (!pasteAt.endsWith("Digit#")) return null;
  const prefix = modifiers.length > 0 ? `${modifiers.join("+")}+Digit` : "Digit";
  if (!chord.startsWith(prefix) || chord.length !== prefix.length + 1) return null;
  const n = Number(chord.slice(prefix.length));
  return n >= 1 && n <= 9 ? n : null;
}

// Typing.

const kCombining: Record<string, string> = {
  "^": "\u0302",
  "´": "\u0301",
  "'": "\u0301",
  "`": "\u0300",
  "~": "\u0303",
  "˜": "\u0303",
  "¨": "\u0308",
  '"': "\u0308",
  "°": "\u030A",
  "˚": "\u030A",
  "¸": "\u0327",
  ˇ: "\u030C",
  "˘": "\u0306",
  "˝": "\u030B",
  "˛": "\u0328",
  "˙": "\u0307",
};

/** A character typed after an accent: one composed character when they make one, the accent
 * itself after a space, else both. */
export function composeAccent(accent: string, char: string): string {
  if (char === " ") return accent;
  const mark = kCombining[accent];
  if (mark) {
    const composed = (char + mark).normalize("NFC");
    if ([...composed].length === 1) return composed;
  }
  return accent + char;
}

const kWordChar = /[\p{L}\p{N}\p{M}_]/u;
const kSpace = /\s/u;

/** Removes the last word: trailing white space, then characters of the last one's class. */
export function deleteWord(text: string): string {
  const chars = [...text];
  let end = chars.length;
  while (end > 0 && kSpace.test(chars[end - 1])) end--;
  if (end === 0) return "";
  const word = kWordChar.test(chars[end - 1]);
  while (end > 0 && !kSpace.test(chars[end - 1]) && kWordChar.test(chars[end - 1]) === word) end--;
  return chars.slice(0, end).join("");
}

export function deleteLastChar(text: string): string {
  return [...text].slice(0, -1).join("");
}

/** One character without Ctrl, Alt or Meta. */
export function isPrintable(e: Pick<KeyFacts, "key" | "ctrlKey" | "altKey" | "metaKey">): boolean {
  return [...e.key].length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey;
}

export interface CapturedKey extends KeyFacts {
  repeat?: boolean;
  dead?: string | null;
}

export interface TypingState {
  text: string;
  accent: string | null;
  selected: boolean;
}

/** The search text after a captured key that gave no action; null when the key does not type. */
export function typeCaptured(state: TypingState, e: CapturedKey): TypingState | null {
  const base = state.selected ? "" : state.text;
  if (e.dead) {
    if (state.accent === null) return { ...state, accent: e.dead };
    return { text: base + state.accent + e.dead, accent: null, selected: false };
  }
  if (e.key === "Backspace" && !e.altKey && !e.metaKey) {
    if (state.accent !== null) return { ...state, accent: null };
    if (state.selected) return { text: "", accent: null, selected: false };
    return { text: e.ctrlKey ? deleteWord(state.text) : deleteLastChar(state.text), accent: null, selected: false };
  }
  if (isPrintable(e)) {
    const typed = state.accent !== null ? composeAccent(state.accent, e.key) : e.key;
    return { text: base + typed, accent: null, selected: false };
  }
  return state.accent !== null ? { ...state, accent: null } : null;
}
