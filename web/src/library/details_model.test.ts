import { describe, expect, it } from "vitest";

import { makeTranslator } from "../i18n/translate";
import { committedValue, defaultQuickTransform, placeholderNote, triggerClash } from "./details_model";

const en = makeTranslator("en");

describe("the placeholder note", () => {
  it.each([
    ["no placeholders", { resolved: null, placeholders: [], unfilled: [] }, null],
    ["copied with placeholders", { resolved: null, placeholders: ["date"], unfilled: [] }, "Copied: placeholders stay as written."],
    ["all filled", { resolved: "17.12.", placeholders: ["date", "time"], unfilled: [] }, "Contains placeholders: Date, Time."],
    ["only the clipboard unfilled", { resolved: "x", placeholders: ["date", "clipboard"], unfilled: ["clipboard"] }, "Contains placeholders: Date, Clipboard."],
    ["another kind unfilled", { resolved: "x", placeholders: ["date", "weekday"], unfilled: ["weekday"] }, "Contains placeholders: Date, Weekday. Unknown ones stay as written."],
  ])("%s", (_, clip, note) => {
    expect(placeholderNote(clip, en)).toBe(note);
  });
});

describe("the trigger's clash with the field-search trigger", () => {
  const owned = (ignoreCase: boolean) => [{ text: "qqq", ignoreCase, owner: "fieldSearch" }];
  it.each([
    ["equal", "qqq", false, false, true],
    ["equal but for blanks", "  qqq ", false, false, true],
    ["other case, both match case", "QQQ", false, false, false],
    ["other case, the clip ignores case", "QQQ", true, false, true],
    ["other case, the settings ignore case", "QQQ", false, true, true],
    ["another text", "qq", true, true, false],
    ["empty", "", true, true, false],
  ])("%s", (_, shown, clipIgnores, settingIgnores, clashes) => {
    expect(triggerClash(shown, clipIgnores, owned(settingIgnores)) !== null).toBe(clashes);
  });
});

describe("committing a typed title or trigger", () => {
  it.each([
    ["unchanged but for blanks", " Home ", "Home", { drop: true }],
    ["emptied", "  ", "Home", { drop: false, value: null }],
    ["empty and none before", "", null, { drop: true }],
    ["a new text, trimmed", " Work ", "Home", { drop: false, value: "Work" }],
  ] as const)("%s", (_, pending, current, outcome) => {
    expect(committedValue(pending, current)).toEqual(outcome);
  });
});

describe("the quick transform of a kind", () => {
  it("the settings' quick transform of a kind, else the kind's default", () => {
    expect(defaultQuickTransform("text", { text: "upper" })).toBe("upper");
    expect(defaultQuickTransform("image", { text: "upper" })).toBe("ocrText");
    expect(defaultQuickTransform("files", null)).toBe("pathsFull");
  });
});
