import { describe, expect, it } from "vitest";

import { makeTranslator } from "../i18n/translate";
import { nextEnabledItem, placeAtPoint, placeBeside, placeUnder, typeAheadItem } from "./menu_model";
import { textMenuItems, type TextFieldFacts } from "./text_menu";
import { textMenuPoint } from "./TextFieldContextMenu";

const items = (disabled: boolean[]) => disabled.map((d) => ({ disabled: d }));

describe("moving through a menu", () => {
  it.each<[string, boolean[], number, 1 | -1, number]>([
    ["down from none starts at the first", [false, false, false], -1, 1, 0],
    ["up from none starts at the last", [false, false, false], -1, -1, 2],
    ["down skips disabled items", [false, true, false], 0, 1, 2],
    ["down wraps past the end", [false, true, false], 2, 1, 0],
    ["up wraps past the start", [false, false, true], 0, -1, 1],
    ["from none down to the first enabled", [true, false], -1, 1, 1],
    ["the only enabled item stays", [true, false, true], 1, 1, 1],
    ["none when all are disabled", [true, true], -1, 1, -1],
    ["none without items", [], -1, -1, -1],
  ])("%s", (_what, disabled, start, step, next) => {
    expect(nextEnabledItem(items(disabled), start, step)).toBe(next);
  });

  it("typing c twice steps from Copy to Cut to Close, the search starting after the active item", () => {
    const labels = ["Copy", "Cut", "Close"];
    const none = [false, false, false];
    const first = typeAheadItem(labels, -1, "c", none);
    const second = typeAheadItem(labels, first!, "c", none);
    const third = typeAheadItem(labels, second!, "C", none);
    expect([first, second, third, typeAheadItem(labels, third!, "c", none)]).toEqual([0, 1, 2, 0]);
  });

  it.each<[string, string[], number, string, boolean[], number | null]>([
    ["a letter skips disabled items", ["Open", "Options", "Other"], 0, "o", [false, true, false], 2],
    ["no match keeps the active item", ["Open", "Close"], 1, "x", [false, false], 1],
    ["labels are trimmed and compared lower-cased", ["  Über", "Undo"], 1, "ü", [false, false], 0],
    ["Home gives the first enabled", ["A", "B", "C"], 2, "Home", [true, false, false], 1],
    ["End gives the last enabled", ["A", "B", "C"], 0, "End", [false, false, true], 1],
    ["End with nothing enabled keeps the active index", ["A"], -1, "End", [true], -1],
    ["a blank is not typed ahead", ["A"], 0, " ", [false], null],
    ["a named key is not typed ahead", ["Tab"], 0, "Tab", [false], null],
  ])("%s", (_what, labels, active, key, disabled, found) => {
    expect(typeAheadItem(labels, active, key, disabled, "de")).toBe(found);
  });
});

const viewport = { width: 800, height: 600 };
const menu = { width: 200, height: 150 };

describe("placing a menu", () => {
  it.each<[string, number, number, { left: number; top: number }]>([
    ["right of and below the point", 100, 100, { left: 100, top: 100 }],
    ["left of a point 50 px from the right edge", 750, 100, { left: 550, top: 100 }],
    ["above a point 20 px from the bottom", 100, 580, { left: 100, top: 430 }],
    ["both near the bottom right corner", 790, 590, { left: 590, top: 440 }],
    ["just fitting with the margin", 592, 442, { left: 592, top: 442 }],
    ["never nearer than 8 px to the left or top", 150, 140, { left: 150, top: 140 }],
  ])("at a point: %s", (_what, x, y, at) => {
    expect(placeAtPoint(x, y, menu, viewport)).toEqual({ ...at, maxHeight: 584 });
  });

  it("at a point in a small window keeps 8 px from the left and top edges", () => {
    expect(placeAtPoint(150, 100, { width: 200, height: 150 }, { width: 300, height: 200 })).toEqual({ left: 8, top: 8, maxHeight: 184 });
  });

  it.each<[string, { left: number; top: number; width: number; height: number }, { left: number; top: number; maxHeight: number }]>([
    ["below on the left edge", { left: 100, top: 100, width: 80, height: 30 }, { left: 100, top: 132, maxHeight: 460 }],
    ["above when the room below is short", { left: 100, top: 500, width: 80, height: 30 }, { left: 100, top: 348, maxHeight: 490 }],
    ["on the right edge near the window's right", { left: 700, top: 100, width: 80, height: 30 }, { left: 580, top: 132, maxHeight: 460 }],
  ])("under an element: %s", (_what, element, placed) => {
    expect(placeUnder(element, menu, viewport)).toEqual(placed);
  });

  it("under an element the height is limited to the larger room, and the menu fits it", () => {
    const tall = { width: 200, height: 900 };
    expect(placeUnder({ left: 10, top: 200, width: 50, height: 20 }, tall, viewport)).toEqual({ left: 10, top: 222, maxHeight: 370 });
  });

  it.each<[string, { left: number; top: number; width: number; height: number }, { left: number; top: number }]>([
    ["right of its item, lifted 5 px", { left: 100, top: 200, width: 180, height: 30 }, { left: 280, top: 195 }],
    ["left of an item near the right edge", { left: 500, top: 200, width: 180, height: 30 }, { left: 300, top: 195 }],
    ["kept inside the bottom", { left: 100, top: 560, width: 180, height: 30 }, { left: 280, top: 442 }],
    ["not above 8 px", { left: 100, top: 4, width: 180, height: 30 }, { left: 280, top: 8 }],
  ])("a submenu: %s", (_what, item, at) => {
    expect(placeBeside(item, menu, viewport)).toEqual({ ...at, maxHeight: 584 });
  });
});

describe("the Edit menu of a text field", () => {
  const en = makeTranslator("en");
  const state = (items: ReturnType<typeof textMenuItems>) => Object.fromEntries(items.map((item) => [item.id, item.disabled ? "off" : "on"]));
  const facts = (f: Partial<TextFieldFacts>): TextFieldFacts => ({ readOnly: false, selection: false, password: false, empty: false, ...f });

  it.each<[string, Partial<TextFieldFacts>, Record<string, string>]>([
    ["a field with a selection", { selection: true }, { undo: "on", cut: "on", copy: "on", paste: "on", delete: "on", selectAll: "on" }],
    ["a field without one", {}, { undo: "on", cut: "off", copy: "off", paste: "on", delete: "off", selectAll: "on" }],
    ["a read-only field", { readOnly: true, selection: true }, { undo: "off", cut: "off", copy: "on", paste: "off", delete: "off", selectAll: "on" }],
    ["a password", { password: true, selection: true }, { undo: "on", cut: "off", copy: "off", paste: "on", delete: "on", selectAll: "on" }],
    ["an empty field", { empty: true }, { undo: "on", cut: "off", copy: "off", paste: "on", delete: "off", selectAll: "off" }],
  ])("%s", (_what, f, expected) => {
    expect(state(textMenuItems(facts(f), en))).toEqual(expected);
  });

  it("names its keys, groups cut and select all, and explains passwords", () => {
    const de = makeTranslator("de");
    const list = textMenuItems(facts({ password: true }), de);
    expect(list.map((item) => [item.label, item.keys?.join("+"), item.separatorBefore === true, item.hint ?? ""])).toEqual([
      ["Rückgängig", "Strg+Z", false, ""],
      ["Ausschneiden", "Strg+X", true, "Nicht bei Passwörtern"],
      ["Kopieren", "Strg+C", false, "Nicht bei Passwörtern"],
      ["Einfügen", "Strg+V", false, ""],
      ["Löschen", "Entf", false, ""],
      ["Alles auswählen", "Strg+A", true, ""],
    ]);
  });

  it.each([
    ["a one-line field opens at its bottom", { left: 40, top: 100, bottom: 132 }, { x: 48, y: 128 }],
    ["a tall field 28 px below its top", { left: 40, top: 100, bottom: 300 }, { x: 48, y: 128 }],
    ["a low field at its bottom", { left: 0, top: 100, bottom: 120 }, { x: 8, y: 120 }],
  ])("from the keyboard %s", (_what, rect, point) => {
    expect(textMenuPoint(rect as DOMRect)).toEqual(point);
  });
});
