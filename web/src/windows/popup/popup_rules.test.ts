import { describe, expect, it } from "vitest";

import { makeTranslator } from "../../i18n/translate";
import { resolveKeyBindings } from "../../keys/key_names";
import { clipItem } from "../../testing/clip_fixture";
import { cutMiddle, fitNames, joinNames, shareRoom } from "./popup_labels";
import { chordText, composeAccent, deleteWord, keyAction, typeCaptured, type KeyContext, type KeyFacts } from "./popup_keys";
import { buildClipQuery, buildList, dayGroup, kDefaultFilters, offsetForRow, rowOfSelectable, selectedRowIndex, stepSource, type HereRecord } from "./popup_model";

const en = makeTranslator("en");
const id = (n: number) => n.toString(16).padStart(32, "0");
const clip = (n: number, fields = {}) => clipItem({ id: id(n), preview: `clip ${n}`, ...fields });

const key = (k: string, code: string, mods: Partial<KeyFacts> = {}): KeyFacts => ({ key: k, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods });

describe("the chord of a key press", () => {
  it.each([
    [key("a", "KeyA"), "a"],
    [key("A", "KeyA", { shiftKey: true }), "A"],
    [key("Enter", "Enter", { shiftKey: true }), "Shift+Enter"],
    [key("c", "KeyC", { ctrlKey: true }), "Ctrl+KeyC"],
    // The physical key, whatever the layout makes of it.
    [key("z", "KeyY", { ctrlKey: true }), "Ctrl+KeyY"],
    [key("#", "Digit3", { altKey: true, shiftKey: true }), "Alt+Shift+Digit3"],
    [key(" ", "Space", { ctrlKey: true }), "Ctrl+Space"],
    [key(" ", "Space"), " "],
    [key(",", "Comma", { ctrlKey: true }), "Ctrl+Comma"],
    [key("Tab", "Tab", { ctrlKey: true, shiftKey: true }), "Ctrl+Shift+Tab"],
    [key("F10", "F10", { shiftKey: true }), "Shift+F10"],
    [key("ArrowDown", "ArrowDown", { metaKey: true, ctrlKey: true }), "Ctrl+Meta+ArrowDown"],
  ])("%j is %j", (facts, chord) => expect(chordText(facts)).toBe(chord));
});

function context(fields: Partial<KeyContext> = {}): KeyContext {
  return {
    bindings: resolveKeyBindings(null),
    transformOpen: false,
    focus: "list",
    selectedRow: 2,
    rowCount: 10,
    pickCount: 10,
    transformSelected: 0,
    transformCount: 0,
    queueLength: 0,
    queueSelected: 0,
    sticky: false,
    filtersActive: false,
    filterPanelOpen: false,
    sourceChoices: 1,
    editing: false,
    menu: null,
    rowsPerPage: 5,
    undoOnScreen: false,
    searchEmpty: true,
    folderOpen: false,
    holding: false,
    lang: "en",
    ...fields,
  };
}

describe("from chord to action", () => {
  it.each<[string, string, Partial<KeyContext>, unknown]>([
    ["ArrowDown moves", "ArrowDown", {}, { do: "select", row: 3, focusList: false }],
    ["ArrowDown from the search box also moves the focus to the list", "ArrowDown", { focus: "search" }, { do: "select", row: 3, focusList: true }],
    ["ArrowUp on the first row goes to the search box", "ArrowUp", { selectedRow: 0 }, { do: "focusSearch" }],
    ["Home in the search box is the text field's", "Home", { focus: "search" }, null],
    ["End in the list goes to the last row", "End", {}, { do: "select", row: 9, focusList: false }],
    ["PageDown pages by the rows on screen", "PageDown", {}, { do: "select", row: 7, focusList: false }],
    ["Shift+PageDown pages like PageDown", "Shift+PageDown", {}, { do: "select", row: 7, focusList: false }],
    ["Delete in the search box edits the text", "Delete", { focus: "search" }, null],
    ["Delete in the list deletes", "Delete", {}, { do: "row", action: "delete" }],
    ["Ctrl+Backspace while typing is the text's", "Ctrl+Backspace", { focus: "search", queueLength: 2 }, null],
    ["Ctrl+Backspace in the list removes the first queue entry", "Ctrl+Backspace", { queueLength: 2 }, { do: "queueRemoveFirst" }],
    ["row keys do nothing while the list is held back", "Enter", { holding: true }, null],
    ["digits do nothing while the list is held back", "Alt+Digit1", { holding: true }, null],
    ["Ctrl+Z runs the undo on screen", "Ctrl+KeyZ", { undoOnScreen: true }, { do: "undo" }],
    ["Ctrl+Z with search text is the text's", "Ctrl+KeyZ", { undoOnScreen: true, searchEmpty: false }, null],
    ["Ctrl+Tab steps the source filter", "Ctrl+Tab", { sourceChoices: 3 }, { do: "filterStep", step: 1 }],
    ["Ctrl+Tab with one source does nothing", "Ctrl+Tab", {}, null],
    ["the context key opens the row menu", "ContextMenu", {}, { do: "row", action: "menu" }],
    ["queue focus: ArrowDown selects the next entry", "ArrowDown", { focus: "queue", queueLength: 3, queueSelected: 2 }, { do: "queueSelect", index: 2 }],
    ["queue focus: Ctrl+Enter falls through to the list", "Ctrl+Enter", { focus: "queue", queueLength: 3 }, { do: "row", action: "queueAdd" }],
    ["queue focus: Alt+ArrowUp on the first entry moves nothing, it only moves up", "Alt+ArrowUp", { focus: "queue", queueLength: 3, queueSelected: 0 }, { do: "queueSelect", index: 0 }],
    ["queue focus: Escape goes back to the list", "Escape", { focus: "queue", queueLength: 3 }, { do: "queueBack" }],
    ["the filter panel keeps every other key", "Enter", { filterPanelOpen: true }, null],
    ["the filter panel closes on Escape", "Escape", { filterPanelOpen: true }, { do: "closeFilterPanel" }],
    ["nothing while editing", "Escape", { editing: true }, null],
  ])("%s", (_, chord, fields, action) => expect(keyAction(chord, context(fields))).toEqual(action));

  it.each<[Partial<KeyContext>, string]>([
    [{ focus: "search" }, "toList"],
    [{ filtersActive: true, folderOpen: true, sticky: true }, "resetFilters"],
    [{ folderOpen: true, sticky: true }, "closeFolder"],
    [{ sticky: true }, "unstick"],
    [{}, "close"],
  ])("Escape in %j: %s", (fields, what) => expect(keyAction("Escape", context(fields))).toEqual({ do: "dismiss", what }));

  it("pasteAt rebound to Ctrl+Shift acts on all nine digits, and Alt no longer does", () => {
    const bindings = resolveKeyBindings({ pasteAt: "Ctrl+Shift+Digit5" });
    for (let n = 1; n <= 9; n++) expect(keyAction(`Ctrl+Shift+Digit${n}`, context({ bindings }))).toEqual({ do: "pasteAt", n });
    expect(keyAction("Alt+Digit1", context({ bindings }))).toBeNull();
  });

  it("a digit beyond the clips after the here section does nothing", () => {
    expect(keyAction("Alt+Digit4", context({ pickCount: 3 }))).toBeNull();
    expect(keyAction("Alt+Digit3", context({ pickCount: 3 }))).toEqual({ do: "pasteAt", n: 3 });
  });

  describe("with a menu open", () => {
    const menu = { active: 0, labels: ["Paste", "Copy", "Delete", "Dismiss"], disabled: [false, false, false, true] };
    it("a letter makes the next enabled item with that letter active", () => {
      expect(keyAction("d", context({ menu }))).toEqual({ do: "menuActive", index: 2 });
      expect(keyAction("d", context({ menu: { ...menu, active: 2 } }))).toEqual({ do: "menuActive", index: 2 });
      expect(keyAction("x", context({ menu }))).toEqual({ do: "menuActive", index: 0 });
    });
    it("Enter on a disabled item does nothing; on an enabled one runs it", () => {
      expect(keyAction("Enter", context({ menu: { ...menu, active: 3 } }))).toBeNull();
      expect(keyAction("Enter", context({ menu }))).toEqual({ do: "menuRun" });
    });
    it("the arrows skip disabled items and wrap", () => {
      expect(keyAction("ArrowUp", context({ menu }))).toEqual({ do: "menuActive", index: 2 });
      expect(keyAction("End", context({ menu }))).toEqual({ do: "menuActive", index: 2 });
    });
    it("another command closes the menu, then runs", () => {
      expect(keyAction("Ctrl+KeyF", context({ menu }))).toEqual({ do: "menuClose", then: { do: "focusSearch" } });
    });
  });
});

describe("typing captured keys", () => {
  const typed = (keys: Parameters<typeof typeCaptured>[1][], text = "") => {
    let state = { text, accent: null as string | null, selected: false };
    for (const k of keys) state = typeCaptured(state, k) ?? state;
    return state.text;
  };
  const dead = (accent: string) => ({ ...key("Dead", "Equal"), dead: accent });
  it.each([
    ["´ then e gives é", [dead("´"), key("e", "KeyE")], "é"],
    ["´ then space gives ´", [dead("´"), key(" ", "Space")], "´"],
    ["´ then q gives both", [dead("´"), key("q", "KeyQ")], "´q"],
    ["^ then A gives Â", [dead("^"), key("A", "KeyA", { shiftKey: true })], "Â"],
    ["two accents give both", [dead("`"), dead("`")], "``"],
    ["Backspace with an accent pending only drops the accent", [dead("´"), key("Backspace", "Backspace"), key("e", "KeyE")], "e"],
  ])("%s", (_, keys, text) => expect(typed(keys)).toBe(text));

  it("Ctrl+Backspace on 'foo bar  ' leaves 'foo '", () => {
    expect(typed([key("Backspace", "Backspace", { ctrlKey: true })], "foo bar  ")).toBe("foo ");
  });
  it("typing over the selected text replaces it", () => {
    expect(typeCaptured({ text: "old", accent: null, selected: true }, key("n", "KeyN"))).toEqual({ text: "n", accent: null, selected: false });
  });
  it.each([
    ["foo.bar", "foo."],
    ["a+++", "a"],
    ["naïve", ""],
    ["x 😀😀", "x "],
  ])("a word back from %j leaves %j", (text, left) => expect(deleteWord(text)).toBe(left));
  it("an accent before a character it does not combine with stays apart", () => expect(composeAccent("¸", "x")).toBe("¸x"));
});

describe("the assignment item's label", () => {
  const unassign = (joined: string) => en("popup.unassignHereMany", { names: joined });
  it("keeps a short label whole", () => expect(fitNames(["Notepad", "Word"], unassign, en)).toBe("Remove the assignments to Notepad and Word"));
  it("keeps as many names as get 8 characters each, cut in the middle, and counts the rest", () => {
    const names = ["a".repeat(9) + "A" + "a".repeat(10), "b".repeat(20), "c".repeat(20), "d".repeat(20), "e".repeat(20)];
    expect(fitNames(names, (joined) => `To ${joined}`, en)).toBe("To aaaa…aaaa, bbbb…bbbb, cccc…cccc and 2 more");
  });
  it("with a long label only the first name stays", () => {
    const label = fitNames(["Microsoft Visual Studio Code", "Adobe Photoshop Elements", "LibreOffice Writer"], unassign, en);
    expect(label).toBe("Remove the assignments to Micr…ode and 2 more");
    expect([...label].length).toBe(45);
  });
  it("cuts a single long name in the middle", () => {
    const label = fitNames(["an-extraordinarily-long-application-name.example"], (n) => en("popup.assignHere", { name: n }), en);
    expect([...label].length).toBe(45);
    expect(label).toMatch(/^Assign to an-extraord.*….*\.example$/);
  });
  it.each([
    [[3, 20, 20], 30, [3, 13, 13]],
    [[5, 5], 30, [5, 5]],
    [[40, 40], 9, [4, 4]],
  ])("shares room %j in %i as %j", (lengths, room, shares) => expect(shareRoom(lengths, room)).toEqual(shares));
  it("cuts to the share: half of share − 1, the ellipsis, the rest from the end", () => expect(cutMiddle("abcdefghij", 6)).toBe("abc…ij"));
  it("joins names with commas and the word for and", () => expect(joinNames(["a", "b", "c"], en)).toBe("a, b and c"));
});

describe("the list's sections and the selection offset", () => {
  const here = (fields: Partial<HereRecord>): HereRecord => ({ clips: [], names: ["Notepad"], folders: [], forms: [], place: { kind: "app", name: "Notepad" }, opening: 1, ...fields });
  const results = [clip(1, { pinned: true }), clip(2), clip(3), clip(4)];
  const list = (h: HereRecord | null, fields = {}) =>
    buildList({ here: h, results, resultsKey: "", currentKey: "", folder: null, plain: true, holding: false, ...fields });

  it("two here clips that are not reminded make one entry, one makes a clip row", () => {
    const two = list(here({ clips: [{ clip: clip(7), due: false, reminded: false, names: ["Notepad"] }, { clip: clip(8), due: false, reminded: false, names: ["Notepad"] }] }));
    expect(two.rows.map((r) => r.key).slice(0, 2)).toEqual(["here", `clip:${id(1)}`]);
    expect(two.entries[0]).toMatchObject({ kind: "here", count: 2, names: ["Notepad"] });
    const one = list(here({ clips: [{ clip: clip(7), due: false, reminded: false, names: ["Notepad"] }] }));
    expect(one.rows[0].key).toBe(`clip:${id(7)}`);
  });

  it("a collection with one clip shows that clip; others show an entry; reminded clips come first", () => {
    const l = list(
      here({
        clips: [{ clip: clip(9), due: true, reminded: true, names: ["Notepad"] }],
        folders: [
          { id: "f1", name: "One", count: 1, only: clip(2), everywhere: false },
          { id: "f2", name: "Many", count: 4, only: null, everywhere: true },
        ],
        forms: [{ id: "form1", name: "Login", fields: 2, missing: null }],
      }),
    );
    expect(l.rows.map((r) => r.key)).toEqual([`clip:${id(9)}`, "form:form1", "folder:f2", `clip:${id(2)}`, `clip:${id(1)}`, `clip:${id(3)}`, `clip:${id(4)}`]);
    expect(l.lead).toBe(4);
    expect(l.selectable.map((c) => c.id)).toEqual([id(9), id(2), id(1), id(3), id(4)]);
    // Offset 0 is the first pinned or history clip, wherever the lead rows push it.
    expect(selectedRowIndex(l, 0)).toBe(4);
    expect(offsetForRow(l, 1)).toBe(-3);
    expect(rowOfSelectable(l, 1)).toBe(3);
  });

  it("shows nothing while held back, and no here section when not plain", () => {
    expect(list(here({ clips: [{ clip: clip(7), due: false, reminded: false, names: [] }] }), { holding: true }).rows.map((r) => r.key)).toEqual([`clip:${id(7)}`]);
    expect(list(here({ clips: [{ clip: clip(7), due: false, reminded: false, names: [] }] }), { plain: false }).lead).toBe(0);
  });

  it("the open here entry lists its clips, only those found while searching", () => {
    const h = here({ clips: [{ clip: clip(7), due: false, reminded: false, names: [] }, { clip: clip(8), due: true, reminded: false, names: [] }] });
    const folder = { kind: "here" as const, key: "here" as const, names: ["Notepad"], count: 2, target: null };
    expect(list(h, { folder }).rows.map((r) => r.key)).toEqual([`clip:${id(7)}`, `clip:${id(8)}`]);
    const searched = buildList({ here: h, results: [clip(8)], resultsKey: "k", currentKey: "k", folder, plain: false, holding: false });
    expect(searched.rows.map((r) => r.key)).toEqual([`clip:${id(8)}`]);
    expect(searched.marks.get(id(8))?.due).toBe(true);
  });
});

describe("the query", () => {
  const now = new Date(2024, 4, 10, 15, 30).getTime();
  it.each<[string, Parameters<typeof buildClipQuery>, Record<string, unknown>]>([
    ["plain", ["  ", kDefaultFilters, false, null, now], { limit: 200 }],
    ["search and a program", [" foo ", { source: "app:Notepad", period: "any", kind: "text" }, false, null, now], { limit: 200, search: "foo", sourceApp: "Notepad", kind: "text" }],
    ["a site and a collection", ["", { source: "site:example.org", period: "any", kind: "any" }, false, { kind: "folder", key: "folder:c", id: "c", name: "C", count: 2, everywhere: false }, now], { limit: 200, sourceSite: "example.org", collection: "c" }],
    ["review keeps only the search", ["x", { source: "windowsHistory", period: "week", kind: "image" }, true, null, now], { limit: 200, search: "x", withoutOwnRules: true }],
    ["the last week", ["", { source: "windowsHistory", period: "week", kind: "any" }, false, null, now], { limit: 200, origin: "windowsHistory", since: new Date(now - 7 * 86_400_000).toISOString() }],
  ])("%s", (_, args, query) => expect(buildClipQuery(...args)).toEqual(query));

  it("today starts at local midnight", () => {
    expect(buildClipQuery("", { ...kDefaultFilters, period: "today" }, false, null, now).since).toBe(new Date(2024, 4, 10).toISOString());
  });

  it.each([
    [new Date(2024, 4, 10, 0, 0).toISOString(), "today"],
    [new Date(2024, 4, 9, 23, 59).toISOString(), "yesterday"],
    [new Date(2024, 4, 8, 23, 59).toISOString(), "older"],
    ["not a time", "older"],
  ])("%s is %s", (at, group) => expect(dayGroup(at, now)).toBe(group));

  it.each([
    ["all", 1, "windowsHistory"],
    ["site:b", 1, "all"],
    ["app:gone", 1, "all"],
    ["app:gone", -1, "site:b"],
    ["all", -1, "site:b"],
  ] as const)("from %s step %i gives %s", (from, step, to) => expect(stepSource(["all", "windowsHistory", "app:a", "site:b"], from, step)).toBe(to));
});
