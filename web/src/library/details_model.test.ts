import { describe, expect, it } from "vitest";

import { makeTranslator } from "../i18n/translate";
import { committedValue, defaultQuickTransform, fieldDescription, fieldName, placeholderNote, scheduleText, triggerClash } from "./details_model";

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

describe("texts of assignments", () => {
  it("the settings' quick transform of a kind, else the kind's default", () => {
    expect(defaultQuickTransform("text", { text: "upper" })).toBe("upper");
    expect(defaultQuickTransform("image", { text: "upper" })).toBe("ocrText");
    expect(defaultQuickTransform("files", null)).toBe("pathsFull");
  });

  it.each([
    [null, "any time"],
    [{ days: [], hours: null, remind: false }, "any time"],
    [{ days: ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"], hours: null, remind: false }, "daily"],
    [{ days: ["Mon", "Tue", "Wed", "Thu", "Fri"], hours: { from: 480, until: 720 }, remind: true }, "weekdays, 8–12, with a reminder"],
    [{ days: ["Sun", "Sat"], hours: null, remind: false }, "at weekends"],
    [{ days: ["Wed"], hours: { from: 510, until: 1440 }, remind: false }, "Wednesdays, 8:30–24"],
    [{ days: ["Fri", "Mon"], hours: null, remind: false }, "Mo, Fr"],
  ])("schedule %j reads %s", (schedule, text) => {
    expect(scheduleText(schedule, en)).toBe(text);
  });

  it.each([
    [{ kind: "field", key: "k", name: " Email ", label: "E-mail address", domain: "mail.example.com" }, "Email", "“Email” in mail.example.com"],
    [{ kind: "field", key: "k", label: "  Your   name ", app: "Notepad" }, "Your name", "“Your name” in Notepad"],
    [{ kind: "field", key: "k", label: "Notepad", app: "Notepad" }, "Input field", "Input field in Notepad"],
    [{ kind: "field", key: "k", control: "document", label: "Letter", app: "Writer" }, "Document", "Document in Writer"],
    [{ kind: "field", key: "k", control: "comboBox", app: "Shop" }, "Input field with suggestions", "Input field with suggestions in Shop"],
    [{ kind: "field", key: "k", label: "A label that goes on and on for well over forty characters", app: "X" }, "A label that goes on and on for well…", "“A label that goes on and on for well…” in X"],
  ] as const)("field %j is named %s", (field, name, description) => {
    expect(fieldName(field, en)).toBe(name);
    expect(fieldDescription(field, en)).toBe(description);
  });
});
