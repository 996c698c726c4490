import { describe, expect, it } from "vitest";

import { applyPickedAccent, kPickerGrid, pickerGridStep, removeSavedAccent } from "./accent";

describe("accent choices", () => {
  it.each([
    ["a preset's swatch becomes the preset", { accent: "#123456", savedAccents: ["#123456"] }, "#1F5FE0", { accent: "quillmere", savedAccents: ["#123456"] }],
    ["an own colour is saved last", { accent: "quillmere", savedAccents: ["#111111"] }, "#ABCDEF", { accent: "#abcdef", savedAccents: ["#111111", "#abcdef"] }],
    ["a fourth own colour drops the oldest", { accent: "quillmere", savedAccents: ["#111111", "#222222", "#333333"] }, "#444444", { accent: "#444444", savedAccents: ["#222222", "#333333", "#444444"] }],
    ["a saved colour again moves to the end", { accent: "quillmere", savedAccents: ["#111111", "#222222"] }, "#111111", { accent: "#111111", savedAccents: ["#222222", "#111111"] }],
  ])("%s", (_, current, colour, want) => {
    expect(applyPickedAccent(current, colour)).toEqual(want);
  });

  it.each([
    ["the current accent falls back to the product's", { accent: "#222222", savedAccents: ["#111111", "#222222"] }, "#222222", { accent: "quillmere", savedAccents: ["#111111"] }],
    ["another one leaves the accent", { accent: "windows", savedAccents: ["#111111"] }, "#111111", { accent: "windows", savedAccents: [] }],
  ])("removing a saved colour: %s", (_, current, colour, want) => {
    expect(removeSavedAccent(current, colour)).toEqual(want);
  });

  it.each([
    [3, "ArrowUp", 0],
    [47, "ArrowRight", 47],
    [0, "ArrowLeft", 0],
    [5, "ArrowDown", 13],
    [44, "ArrowDown", 47],
    [-1, "ArrowRight", 1],
    [9, "Enter", undefined],
  ])("in the grid, %i with %s goes to %s", (from, key, to) => {
    expect(pickerGridStep(from, key)).toBe(to);
  });

  it("the grid has 48 colours", () => {
    expect(new Set(kPickerGrid).size).toBe(48);
  });
});
