import { describe, expect, it } from "vitest";

import { contrastText, hexToHsv, hsvToHex, normalizeHex } from "./colour";
import { buttonClass } from "./controls";
import { defaultStrokeWidth } from "./Icon";
import { choiceGridTarget } from "./radio_keys";

describe("icons", () => {
  it.each([
    ["0 0 24 24", 12, 2.5],
    ["0 0 24 24", 32, 0.938],
    ["0 0 24 24", 16, 1.875],
    ["0 0 10 10", 10, 1.25],
    ["bad", 24, 1.25],
  ])("view box %s at %i px strokes %f", (box, size, width) => {
    expect(defaultStrokeWidth(box, size)).toBe(width);
  });
});

describe("buttons", () => {
  it.each([
    ["secondary", undefined, false, "btn btn--secondary"],
    ["primary", 30, false, "btn btn--primary btn--h30"],
    ["subtle", 26, true, "btn btn--subtle btn--h26 btn--accent"],
    ["subtle", 32, false, "btn btn--subtle"],
    ["icon", 26, true, "btn btn--icon btn--accent"],
  ] as const)("%s at %s, accent %s", (variant, size, accent, classes) => {
    expect(buttonClass(variant, size, accent)).toBe(classes);
  });
});

describe("colours", () => {
  it.each([
    [" #A1b2C3 ", "#a1b2c3"],
    ["a1b2c3", "#a1b2c3"],
    ["#abc", undefined],
    ["#a1b2c3d", undefined],
    ["##a1b2c3", undefined],
    ["", undefined],
  ])("normalizeHex(%j) is %j", (text, hex) => {
    expect(normalizeHex(text)).toBe(hex);
  });

  it.each([
    ["#1f5fe0", "#ffffff"],
    ["#dfd27a", "#000000"],
    ["#ffffff", "#000000"],
    ["#000000", "#ffffff"],
  ])("contrastText(%s) is %s", (hex, text) => {
    expect(contrastText(hex)).toBe(text);
  });

  it.each(["#1f5fe0", "#7b281d", "#52464e", "#ffffff", "#000000", "#38d070"])("%s goes to hue, saturation, value and back", (hex) => {
    expect(hsvToHex(hexToHsv(hex))).toBe(hex);
  });

  it("pure red is hue 0, full saturation and value", () => {
    expect(hexToHsv("#ff0000")).toEqual({ h: 0, s: 1, v: 1 });
    expect(hsvToHex({ h: 120, s: 1, v: 0.5 })).toBe("#008000");
  });
});

describe("choice grids", () => {
  const rows = [
    ["a", "b", "c"],
    ["d", "e", "f"],
  ];
  it.each([
    ["b", "ArrowRight", "c"],
    ["c", "ArrowRight", "a"],
    ["a", "ArrowLeft", "c"],
    ["b", "ArrowDown", "e"],
    ["e", "ArrowDown", "b"],
    ["d", "ArrowUp", "a"],
    ["a", "Enter", undefined],
    ["z", "ArrowUp", undefined],
  ])("from %s, %s goes to %s", (from, key, to) => {
    expect(choiceGridTarget(rows, from, key)).toBe(to);
  });

  it("a row of one value stays put", () => {
    expect(choiceGridTarget([["x"], ["y"]], "x", "ArrowRight")).toBeUndefined();
  });
});
