import { describe, expect, it } from "vitest";

import { makeTranslator } from "../i18n/translate";
import { clipItem } from "../testing/clip_fixture";
import { clipMenu, tickedMenu, type MenuContext } from "./library_menus";
import {
  buildClipQuery,
  clickRow,
  collectedToast,
  countText,
  deleteToast,
  draggedKeys,
  extendSelection,
  filterSignature,
  galleryColumns,
  lossesText,
  moveBefore,
  movedKey,
  msToNextMinute,
  nameTaken,
  pageSize,
  parseIdList,
  parseView,
  placeStackCount,
  resultsText,
  selectionAfterDelete,
  sinceFor,
  triggerToast,
  unsaveLosses,
  type QueryInputs,
} from "./library_model";

const en = makeTranslator("en");
const rows = ["a", "b", "c", "d", "e"];

describe("views and queries", () => {
  it.each([
    [null, { kind: "history" }],
    ["saved", { kind: "saved" }],
    ["targets", { kind: "targets" }],
    ["collection:c1", { kind: "collection", id: "c1" }],
    ["form:f1", { kind: "form", id: "f1" }],
    ["target:site:mail.example.com", { kind: "target", key: "site:mail.example.com" }],
    ["collection:", { kind: "history" }],
    ["nonsense", { kind: "history" }],
  ])("the address %s opens %j", (param, view) => {
    expect(parseView(param)).toEqual(view);
  });

  const base: QueryInputs = { view: { kind: "history" }, search: "", source: "", kind: "any", sort: "newest", assignmentsAllowed: true };
  it.each<[string, Partial<QueryInputs>, Record<string, unknown>]>([
    ["the history", {}, { order: "newest" }],
    ["saved clips by last use", { view: { kind: "saved" }, sort: "used" }, { order: "lastPasted", saved: true }],
    ["a collection", { view: { kind: "collection", id: "c1" } }, { order: "newest", collection: "c1" }],
    ["a place", { view: { kind: "target", key: "app:notepad" } }, { order: "newest", place: "app:notepad" }],
    ["a place while assignments are off", { view: { kind: "target", key: "app:notepad" }, assignmentsAllowed: false }, { order: "newest", assignedTo: "app:notepad" }],
    ["a trimmed search and a kind", { search: "  mail ", kind: "image" }, { order: "newest", search: "mail", kind: "image" }],
    ["no search in the places view", { view: { kind: "targets" }, search: "mail" }, { order: "newest", saved: true }],
    ["written clips", { source: "written" }, { order: "newest", origin: "written" }],
    ["an app", { source: "app:Notepad" }, { order: "newest", origin: "copied", sourceApp: "Notepad" }],
    ["a site", { source: "site:example.com" }, { order: "newest", origin: "copied", sourceSite: "example.com" }],
  ])("%s", (_, change, query) => {
    expect(buildClipQuery({ ...base, ...change })).toEqual(query);
  });

  it("periods reach back to the local day's start, 7 and 30 days", () => {
    const now = new Date(2026, 2, 10, 15, 30);
    expect(sinceFor("any", now)).toBeUndefined();
    expect(sinceFor("today", now)).toBe(new Date(2026, 2, 10).toISOString());
    expect(sinceFor("week", now)).toBe(new Date(now.getTime() - 7 * 86_400_000).toISOString());
    expect(sinceFor("month", now)).toBe(new Date(now.getTime() - 30 * 86_400_000).toISOString());
  });

  it("the filter signature is empty without filters and tells filtered results apart", () => {
    expect(filterSignature({ kind: "history" }, "  ", "", "any", "any")).toBe("");
    expect(filterSignature({ kind: "collection", id: "c1" }, "x", "", "any", "any")).toBe('["collection","c1","x","","any","any"]');
    expect(filterSignature({ kind: "saved" }, "", "", "week", "any")).not.toBe(filterSignature({ kind: "history" }, "", "", "week", "any"));
  });

  it("the next full minute is waited for plus 250 ms", () => {
    expect(msToNextMinute(new Date(2026, 0, 1, 10, 0, 59, 500))).toBe(750);
    expect(msToNextMinute(new Date(2026, 0, 1, 10, 0, 0, 0))).toBe(60_250);
  });
});

describe("selection and ticks", () => {
  const none = { selected: "b", ticked: [] as string[], anchor: null };
  it("Ctrl+click on a second row while nothing is ticked ticks both", () => {
    expect(clickRow(rows, none, "d", "toggle")).toEqual({ selected: "d", ticked: ["b", "d"], anchor: null });
  });
  it("Ctrl+click toggles once something is ticked, and on the selected row itself", () => {
    expect(clickRow(rows, { selected: "b", ticked: ["b", "d"], anchor: null }, "d", "toggle").ticked).toEqual(["b"]);
    expect(clickRow(rows, none, "b", "toggle").ticked).toEqual(["b"]);
  });
  it("Shift+click ticks the range from the anchor, which stays", () => {
    const first = clickRow(rows, none, "d", "range");
    expect(first).toEqual({ selected: "d", ticked: ["b", "c", "d"], anchor: "b" });
    expect(clickRow(rows, first, "a", "range")).toEqual({ selected: "a", ticked: ["a", "b"], anchor: "b" });
  });
  it("a plain click clears the anchor and keeps the ticks", () => {
    expect(clickRow(rows, { selected: "a", ticked: ["a"], anchor: "a" }, "c", "plain")).toEqual({ selected: "c", ticked: ["a"], anchor: null });
  });
  it("moves stay inside the list and start before the first row without a selection", () => {
    expect(movedKey(rows, null, 1)).toBe("a");
    expect(movedKey(rows, null, -1)).toBe("e");
    expect(movedKey(rows, "d", 10)).toBe("e");
    expect(movedKey(rows, "b", -10)).toBe("a");
    expect(movedKey([], null, 1)).toBeNull();
  });
  it("Home then Shift+End ticks every row", () => {
    const home = { selected: "a", ticked: [] as string[], anchor: null };
    expect(extendSelection(rows, home, rows.length)).toEqual({ selected: "e", ticked: rows, anchor: "a" });
  });
  it.each([
    ["the next row that stays", "b", ["b", "c"], "d"],
    ["the previous one at the end", "e", ["e"], "d"],
    ["the nearest before when all after go", "c", ["c", "d", "e"], "b"],
    ["none when all go", "c", rows, null],
  ])("deleting the selected row selects %s", (_, selected, going, next) => {
    expect(selectionAfterDelete(rows, selected as string, new Set(going as string[]))).toBe(next);
  });
  it("a page is the rows that fit less one, times the columns", () => {
    expect(pageSize(480, 48, 1)).toBe(9);
    expect(pageSize(40, 48, 1)).toBe(1);
    expect(pageSize(480, 0, 1)).toBe(10);
    expect(pageSize(600, 150, 3)).toBe(9);
    expect(galleryColumns(470)).toBe(3);
    expect(galleryColumns(100)).toBe(1);
  });
  it("a ticked row drags every ticked row in display order; an unticked one only itself", () => {
    expect(draggedKeys(rows, ["d", "b"], "d")).toEqual(["b", "d"]);
    expect(draggedKeys(rows, ["d", "b"], "a")).toEqual(["a"]);
  });
  it.each([
    ['["a", 2, "b"]', ["a", "b"]],
    ['{"a": 1}', []],
    ["not json", []],
  ])("a dropped list %s gives %j", (text, ids) => {
    expect(parseIdList(text)).toEqual(ids);
  });
});

describe("collections and places", () => {
  const entries = [
    { id: "c1", name: "Work" },
    { id: "c2", name: "Addresses" },
  ];
  it("a name is taken by another entry in any case, never by itself or by spaces", () => {
    expect(nameTaken("  work ", "c2", entries)).toBe(true);
    expect(nameTaken("WORK", "c1", entries)).toBe(false);
    expect(nameTaken("   ", "\0new", entries)).toBe(false);
  });
  it("moves send the entry to stand before", () => {
    const ids = ["a", "b", "c", "d"];
    expect(moveBefore(ids, "c", "down")).toBeNull();
    expect(moveBefore(ids, "b", "down")).toBe("d");
    expect(moveBefore(ids, "b", "up")).toBe("a");
    expect(moveBefore(ids, "a", "up")).toBeUndefined();
    expect(moveBefore(ids, "d", "down")).toBeUndefined();
  });
  it.each([
    [3, 10, 3],
    [7, 1000, 7],
    [7, 100, 4],
    [7, 160, 5],
    [7, 28 + 24 * 6, 7],
  ])("%i places in %i px show %i icons", (count, width, shown) => {
    expect(placeStackCount(count, width)).toBe(shown);
  });
});

describe("texts of actions", () => {
  it("stopping to save lists what goes, in order, with and before the last", () => {
    const clips = [clipItem({ id: "x", title: "T", collections: ["c"], pinned: true }), clipItem({ id: "y", trigger: " kr " })];
    expect(unsaveLosses(clips, [["y", null]])).toEqual(["title", "collections", "pin", "trigger", "forms"]);
    expect(unsaveLosses([clipItem({ title: "  " })], [])).toEqual([]);
    expect(lossesText(["collections"], en)).toBe("Collections will be lost.");
    expect(lossesText(["title", "collections", "forms"], en)).toBe("The title, collections and forms will be lost.");
  });
  it.each([
    ["both already there", 2, 0, { key: "library.toast.collectedAlready", args: { name: "W" } }],
    ["one new", 2, 1, { key: "library.toast.collectedOne", args: { name: "W" } }],
    ["three new", 3, 3, { key: "library.toast.collectedMany", args: { count: 3, name: "W" } }],
  ])("adding to a collection, %s", (_, added, fresh, text) => {
    expect(collectedToast(added, fresh, "W")).toEqual(text);
  });
  it.each([
    ["a failure", null, "toast.deleteFailed"],
    ["nothing deleted", { deleted: 0, failed: 2 }, "toast.deleteFailed"],
    ["a partial deletion", { deleted: 2, failed: 1 }, "toast.deletePartial"],
    ["one", { deleted: 1, failed: 0 }, "toast.clipDeleted"],
    ["several", { deleted: 4, failed: 0 }, "toast.clipsDeleted"],
  ])("deleting: %s", (_, answer, key) => {
    expect(deleteToast(answer).key).toBe(key);
  });
  it("2 deleted, 1 failed reads as such", () => {
    const text = deleteToast({ deleted: 2, failed: 1 });
    expect(en(text.key, text.args)).toBe("2 deleted, 1 could not be deleted");
  });
  it("the same trigger again says nothing; a taken one names the clip that has it", () => {
    expect(triggerToast({ status: "set" }, " kr  ", "kr", en)).toBeNull();
    expect(triggerToast({ status: "set" }, "kr", null, en)).toEqual({ key: "library.toast.triggerSet", args: { trigger: "kr" } });
    expect(triggerToast({ status: "taken", by: clipItem({ title: "Regards" }) }, "kr", null, en)).toEqual({ key: "library.toast.triggerTaken", args: { name: "Regards" }, error: true });
    expect(triggerToast({ status: "notFound" }, "kr", null, en)?.key).toBe("library.toast.actionFailed");
  });
  it("results and counts", () => {
    expect(resultsText(0, false).key).toBe("library.emptyFiltered");
    expect(resultsText(1, false).key).toBe("popup.announce.resultsOne");
    expect(resultsText(200, true)).toEqual({ key: "popup.announce.resultsMore", args: { count: 200 } });
    expect(countText(2, 10, 20, false)).toEqual({ key: "library.bulk.countOf", args: { ticked: 2, total: 20 } });
    expect(countText(2, 10, null, false)).toEqual({ key: "library.bulk.count", args: { count: 2 } });
    expect(countText(0, 1, null, false)).toEqual({ key: "library.countOne" });
    expect(countText(0, 3, 3, true)).toEqual({ key: "library.form.fieldsMany", args: { count: 3 } });
  });
});

describe("menus", () => {
  const context: MenuContext = { collections: [{ id: "c1", name: "Work" }], forms: [], viewedForm: null, place: null, assignmentsAllowed: true };
  const ids = (items: { id: string }[]) => items.map((i) => i.id);
  it("a text clip with a web address offers the link; a masked picture neither editing nor saving its image", () => {
    expect(ids(clipMenu(clipItem({ text: " https://example.com/a " }), context, en))).toEqual(["copy", "edit", "openLink", "save", "pin", "collect", "form", "queue", "mask", "delete"]);
    const picture = clipMenu(clipItem({ kind: "image", masked: true, saved: true }), context, en);
    expect(ids(picture)).toEqual(["copy", "edit", "transform", "unsave", "pin", "collect", "form", "queue", "unmask", "delete"]);
    expect(picture.find((i) => i.id === "edit")).toMatchObject({ disabled: true, hint: "Unmask it first" });
    expect(picture.find((i) => i.id === "form")).toMatchObject({ disabled: true, hint: "No form yet" });
  });
  it("in a place view the clip menu names the place, disabled, with why", () => {
    const here = { ...context, place: { key: "app:notepad", name: "Notepad" } };
    const assigned = clipItem({ assignments: [{ id: "1", target: { kind: "app", name: "Notepad" }, schedule: null }] });
    expect(clipMenu(assigned, here, en).find((i) => i.id === "assign")).toMatchObject({ label: "Assign to Notepad", disabled: true, hint: "Already assigned to Notepad" });
  });
  it("the menu of ticked clips leaves out empty submenus and stops saving only when all are saved", () => {
    const none = { ...context, collections: [] };
    expect(ids(tickedMenu([clipItem({ saved: true }), clipItem()], none, en))).toEqual(["save", "queue", "delete", "clear"]);
    expect(ids(tickedMenu([clipItem({ saved: true })], context, en))).toEqual(["unsave", "collect", "queue", "delete", "clear"]);
  });
});
