import { describe, expect, it } from "vitest";

import { compareLines, compareRows, splitLines } from "./line_compare";

const kinds = (before: string, after: string) =>
  compareLines(splitLines(before), splitLines(after))
    .map((c) => `${c.kind === "same" ? " " : c.kind === "removed" ? "-" : "+"}${c.text}`)
    .join("|");

describe("comparing lines", () => {
  it.each([
    ["equal texts", "a\nb", "a\nb", " a| b"],
    ["Windows line ends", "a\r\nb", "a\nb", " a| b"],
    ["a line changed", "a\nb\nc", "a\nx\nc", " a|-b|+x| c"],
    ["a line added at the end", "a", "a\nb", " a|+b"],
    ["a line removed at the start", "x\na", "a", "-x| a"],
    // The tie rule: where dropping either line keeps the same common length, the old line goes first.
    ["a swap", "a\nb", "b\na", "-a| b|+a"],
    ["everything new", "a\nb", "c", "-a|-b|+c"],
  ])("%s", (_, before, after, expected) => {
    expect(kinds(before, after)).toBe(expected);
  });

  it("2,001 × 2,001 lines exceed the table: all old lines removed, all new added", () => {
    const before = Array.from({ length: 2001 }, (_, i) => `line ${i}`);
    const after = before.map((line, i) => (i === 1000 ? "changed" : line));
    const cells = compareLines(before, after);
    expect(cells.slice(0, 2001).every((c) => c.kind === "removed")).toBe(true);
    expect(cells.slice(2001).every((c) => c.kind === "added")).toBe(true);
    expect(cells.length).toBe(4002);
  });

  it("2,000 × 2,000 lines still get the table", () => {
    const before = Array.from({ length: 2000 }, (_, i) => `line ${i}`);
    const after = before.map((line, i) => (i === 1000 ? "changed" : line));
    expect(compareLines(before, after).filter((c) => c.kind !== "same").map((c) => c.text)).toEqual(["line 1000", "changed"]);
  });
});

describe("rows of the table", () => {
  it("pairs the removed and added lines between two same lines and fills up the shorter side", () => {
    const rows = compareRows(compareLines(["a", "b", "c", "d"], ["a", "x", "d", "e", "f"]));
    const side = (cell: { kind: string; text: string } | null) => (cell ? `${cell.kind}:${cell.text}` : "empty");
    expect(rows.map((r) => `${side(r.before)} / ${side(r.after)}`)).toEqual([
      "same:a / same:a",
      "removed:b / added:x",
      "removed:c / empty",
      "same:d / same:d",
      "empty / added:e",
      "empty / added:f",
    ]);
  });
});
