import { describe, expect, it } from "vitest";

import { makeTranslator } from "../i18n/translate";
import {
  decidePlacementTile,
  findSavedMonitor,
  monitorNames,
  monitorSelectValue,
  placementFromSettings,
  placementSettings,
  placingChoose,
  type MonitorEntry,
  type Placement,
  type PlacementTileChoice,
  type TileChoice,
} from "./placement_model";

// Where the popup opens: the three tiles' decisions and their settings, the placing panel's picks,
// and the names and choice of monitors.

const en = makeTranslator("en");

describe("the placement tiles", () => {
  it.each<[string, TileChoice, PlacementTileChoice, TileChoice | null]>([
    ["the mouse to the text cursor keeps the mouse as fallback", { placement: "cursor", fallback: "own" }, "focus", { placement: "focus", fallback: "cursor" }],
    ["an own position to the text cursor falls back to it", { placement: "own", fallback: "cursor" }, "focus", { placement: "focus", fallback: "own" }],
    ["the mouse to an own position places there", { placement: "cursor", fallback: "cursor" }, "own", { placement: "own", fallback: "cursor" }],
    ["the text cursor again changes nothing", { placement: "focus", fallback: "own" }, "focus", null],
    ["the fallback tile again places there", { placement: "focus", fallback: "cursor" }, "cursor", { placement: "cursor", fallback: "cursor" }],
    ["another tile becomes the fallback", { placement: "focus", fallback: "cursor" }, "own", { placement: "focus", fallback: "own" }],
  ])("%s", (_, current, picked, decided) => {
    expect(decidePlacementTile(current, picked)).toEqual(decided);
  });

  it.each([
    ["a place of its own counts as the own tile", { popupPlacement: "topRight", popupFocusFallback: "cursor", popupOwnPosition: "topRight" }, { placement: "own", fallback: "cursor", ownPosition: "topRight" }],
    ["an own position of focus or cursor means the centre", { popupPlacement: "focus", popupFocusFallback: "center", popupOwnPosition: "cursor" }, { placement: "focus", fallback: "own", ownPosition: "center" }],
    ["unreadable settings read as an own centre", { popupPlacement: 7 }, { placement: "own", fallback: "own", ownPosition: "center" }],
  ])("reads the settings: %s", (_, settings, tiles) => {
    expect(placementFromSettings(settings)).toEqual(tiles);
  });

  it("stores the own tile and the own fallback as the own position's name", () => {
    expect(placementSettings({ placement: "own", fallback: "own" }, "bottomLeft")).toEqual({ popupPlacement: "bottomLeft", popupFocusFallback: "bottomLeft" });
    expect(placementSettings({ placement: "focus", fallback: "cursor" }, "custom")).toEqual({ popupPlacement: "focus", popupFocusFallback: "cursor" });
  });
});

describe("the placing panel's picks", () => {
  it.each<[string, Placement, Placement | null, Placement, ReturnType<typeof placingChoose>]>([
    ["a place to the text cursor keeps the place as fallback", "topLeft", null, "focus", { placement: "focus", fallback: "topLeft" }],
    ["another place places there", "center", null, "bottomRight", { placement: "bottomRight", fallback: null }],
    ["the text cursor again changes nothing", "focus", "topRight", "focus", null],
    ["the fallback again leaves the text cursor for it", "focus", "topRight", "topRight", { placement: "topRight", fallback: null }],
    ["another place becomes the fallback", "focus", "topRight", "center", { placement: "focus", fallback: "center" }],
  ])("%s", (_, current, fallback, picked, sent) => {
    expect(placingChoose(current, fallback, picked)).toEqual(sent);
  });
});

const monitor = (id: string, name: string, x: number, y = 0, internal = false): MonitorEntry => ({ id, name, internal, bounds: { x, y, width: 1920, height: 1080 } });

describe("monitor names", () => {
  it.each<[string, MonitorEntry[], string[]]>([
    ["side by side: left and right, whatever the order", [monitor("b", "Dell", 1920), monitor("a", "Dell", 0)], ["Dell · right", "Dell · left"]],
    ["one over the other: top and bottom", [monitor("a", "Dell", 0, 1080), monitor("b", "Dell", 200, 0)], ["Dell · bottom", "Dell · top"]],
    ["three: numbered by x, then y", [monitor("c", "Dell", 3840), monitor("a", "Dell", 0, 1080), monitor("b", "Dell", 0)], ["Dell · 3", "Dell · 2", "Dell · 1"]],
    ["different names stay plain, trimmed", [monitor("a", " LG ", 0), monitor("b", "Dell", 1920)], ["LG", "Dell"]],
    ["empty names: the built-in display and a display", [monitor("a", "", 0, 0, true), monitor("b", "  ", 1920)], ["Built-in display", "Display"]],
  ])("%s", (_, monitors, names) => {
    const shown = monitorNames(monitors, en);
    expect(monitors.map((m) => shown.get(m.id))).toEqual(names);
  });

  it("finds the saved monitor by id, else by a name only one monitor has", () => {
    const list = [monitor("a", "Dell", 0), monitor("b", "Dell", 1920), monitor("c", "LG", 3840)];
    expect(findSavedMonitor(list, { id: "b", name: "LG", internal: false })?.id).toBe("b");
    expect(findSavedMonitor(list, { id: "gone", name: "LG", internal: false })?.id).toBe("c");
    expect(findSavedMonitor(list, { id: "gone", name: "Dell", internal: false })).toBeNull();
    expect(findSavedMonitor(list, null)).toBeNull();
  });

  it.each([
    ["a found fixed monitor by its id", { monitor: "fixed", fixedMonitor: { id: "x", name: "LG", internal: false } }, true, "fixed:c"],
    ["a fixed monitor not connected by its saved id", { monitor: "fixed", fixedMonitor: { id: "x", name: "Acer", internal: false } }, true, "fixed:x"],
    ["fixed without a monitor as the active window", { monitor: "fixed", fixedMonitor: null }, true, "activeWindow"],
    ["free where it is not offered as the active window", { monitor: "free", fixedMonitor: null }, false, "activeWindow"],
    ["free where it is offered", { monitor: "free", fixedMonitor: null }, true, "free"],
  ] as const)("shows %s", (_, selection, offerFree, value) => {
    expect(monitorSelectValue(selection, [monitor("c", "LG", 0)], offerFree)).toBe(value);
  });
});
