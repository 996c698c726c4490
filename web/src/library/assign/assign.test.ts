import { describe, expect, it } from "vitest";

import type { FieldTarget, Schedule } from "../../clips/clip_item";
import { comboboxMove } from "../../components/combobox";
import { makeTranslator } from "../../i18n/translate";
import { pickerEntries, readSuggestions, type AssignSuggestions, type PickerInputs } from "./picker_entries";
import { checkDraft, draftFromSchedule, draftSchedule, draftSteps, parseTime, remindTimeText, scheduleText, timeText } from "./schedule";
import { fieldLabel, fieldLongTitle, fieldShortTitle, targetLabel } from "./target_texts";

const en = makeTranslator("en");

describe("picker entries", () => {
  const suggestions: AssignSuggestions = {
    openSites: ["github.com"],
    apps: [
      { name: "Word", process: "winword.exe", iconId: "w", open: true },
      { name: "Excel", process: "excel.exe", iconId: "x", open: false },
    ],
    sites: ["news.example.org", "github.com"],
  };
  const inputs = (patch: Partial<PickerInputs>): PickerInputs => ({ query: "", allApps: false, suggestions, installed: [], taken: new Set(), ...patch });
  const shown = (patch: Partial<PickerInputs>) => pickerEntries(inputs(patch)).map((e) => `${e.group} ${e.key}`);

  it("groups the suggestions, lists a place once and steps into all apps after them", () => {
    expect(shown({})).toEqual(["open site:github.com", "open app:word", "history app:excel", "sites site:news.example.org", "more more"]);
  });

  it("offers no step into all apps before the suggestions arrived", () => {
    expect(shown({ suggestions: null })).toEqual([]);
  });

  it.each([
    ["Notepad.exe", ["typed app:notepad"]],
    ["NOTEPAD.EXE", ["typed app:notepad"]],
    [".exe", ["typed app:.exe"]],
    ["https://docs.example.com/some/path?q=1", ["typed site:docs.example.com"]],
    ["www.Example.com", ["typed site:example.com"]],
  ])("typing %s offers %s first", (query, first) => {
    expect(shown({ query }).slice(0, 1)).toEqual(first);
  });

  it("matches a program by its process without .exe, and leaves the typed entry out when it is listed", () => {
    expect(shown({ query: "winword.exe" })).toEqual(["typed app:winword", "open app:word", "more more"]);
    expect(shown({ query: "word" })).toEqual(["open app:word", "more more"]);
    expect(shown({ query: "github.com" })).toEqual(["open site:github.com", "more more"]);
  });

  it("never offers a taken place, typed or suggested", () => {
    expect(shown({ taken: new Set(["app:word", "site:github.com"]) })).toEqual(["history app:excel", "sites site:news.example.org", "more more"]);
    expect(shown({ query: "Github.com", taken: new Set(["site:github.com"]) })).toEqual(["more more"]);
  });

  it("lists all apps once, sorted by their letters whatever the case and accents, with the way back last", () => {
    const installed = [
      { name: "word", process: "winword.exe" },
      { name: "Éditeur" },
      { name: "access" },
      { name: "Calc" },
    ];
    expect(shown({ allApps: true, installed })).toEqual(["all app:access", "all app:calc", "all app:éditeur", "all app:excel", "all app:word", "back back"]);
    const word = pickerEntries(inputs({ allApps: true, installed })).find((e) => e.key === "app:word");
    expect(word?.target).toEqual({ kind: "app", name: "Word", process: "winword.exe", iconId: "w" });
  });

  it("reads a broken answer as no suggestions", () => {
    expect(readSuggestions(null)).toEqual({ openSites: [], apps: [], sites: [] });
    expect(readSuggestions({ apps: [{ name: "" }, { name: "A", open: 1 }, 5], sites: ["a.com", 3] })).toEqual({ openSites: [], apps: [{ name: "A", process: undefined, iconId: null, open: false }], sites: ["a.com"] });
  });
});

describe("the combobox's arrows", () => {
  it.each([
    ["ArrowDown", 0, 3, 0, 1],
    ["ArrowDown", 2, 3, 0, 2],
    ["ArrowUp", 0, 3, 0, 0],
    ["ArrowUp", 0, 3, -1, -1],
    ["ArrowDown", -1, 3, -1, 0],
    ["ArrowDown", 0, 0, 0, 0],
  ])("%s from %i of %i (floor %i) goes to %i", (key, active, count, floor, next) => {
    expect(comboboxMove(key, active, count, floor)).toBe(next);
  });
  it("leaves other keys alone", () => expect(comboboxMove("Enter", 1, 3)).toBeNull());
});

describe("times", () => {
  it.each([
    ["8:05", 485],
    ["08:05", 485],
    [" 23:59 ", 1439],
    ["24:00", null],
    ["12:60", null],
    ["123:00", null],
    ["8:5", null],
    ["8.05", null],
    ["", null],
  ])("%s reads as %s", (text, minutes) => expect(parseTime(text)).toBe(minutes));

  it("shows a field's time with two-digit hours and the reminder's without", () => {
    expect(timeText(485)).toBe("08:05");
    expect(timeText(1440)).toBe("00:00");
    expect(remindTimeText(485)).toBe("8:05");
  });
});

describe("the schedule draft", () => {
  it("switching the days off after hours and a reminder clears both", () => {
    let draft = draftSteps.days(draftFromSchedule(null), true);
    draft = draftSteps.remind(draftSteps.hours(draft, true), true);
    expect(draftSchedule(draft)).toEqual({ days: ["Mon", "Tue", "Wed", "Thu", "Fri"], hours: { from: 480, until: 720 }, remind: true });
    draft = draftSteps.days(draft, false);
    expect(draft).toEqual({ days: null, hours: null, remind: false });
    expect(draftSchedule(draftSteps.days(draft, true))).toEqual({ days: ["Mon", "Tue", "Wed", "Thu", "Fri"], hours: null });
  });

  it("switching the hours off drops the reminder", () => {
    const draft = draftSteps.hours(draftSteps.remind(draftSteps.hours(draftSteps.days(draftFromSchedule(null), true), true), true), false);
    expect(draftSchedule(draftSteps.hours(draft, true))).toEqual({ days: ["Mon", "Tue", "Wed", "Thu", "Fri"], hours: { from: 480, until: 720 } });
  });

  it.each([
    ["22:00", "00:00", false, { from: 1320, until: 1440 }],
    ["08:00", "08:00", true, { from: 480, until: 480 }],
    ["12:00", "08:00", true, { from: 720, until: 480 }],
    ["8:00", "9:30", false, { from: 480, until: 570 }],
    ["x", "12:00", true, null],
    ["00:00", "00:00", false, { from: 0, until: 1440 }],
  ])("from %s until %s: invalid %s, hours %j", (from, until, invalid, hours) => {
    const draft = { days: ["Mon" as const], hours: { from, until }, remind: false };
    expect(checkDraft(draft).hoursInvalid).toBe(invalid);
    expect(draftSchedule(draft)?.hours ?? null).toEqual(hours);
  });

  it("keeps the days in week order and an empty day list is invalid", () => {
    let draft = draftSteps.toggleDay(draftSteps.toggleDay({ days: [], hours: null, remind: false }, "Sun"), "Mon");
    expect(draft.days).toEqual(["Mon", "Sun"]);
    draft = draftSteps.toggleDay(draftSteps.toggleDay(draft, "Sun"), "Mon");
    expect(checkDraft(draft)).toEqual({ daysEmpty: true, hoursInvalid: false, invalid: true });
  });

  it("starts from the edited schedule, 1440 shown as 00:00, a reminder only with hours", () => {
    expect(draftFromSchedule({ days: ["Sun", "Mon"], hours: { from: 1320, until: 1440 }, remind: true })).toEqual({ days: ["Mon", "Sun"], hours: { from: "22:00", until: "00:00" }, remind: true });
    expect(draftFromSchedule({ days: ["Mon"], hours: null, remind: true })).toEqual({ days: ["Mon"], hours: null, remind: false });
  });
});

describe("schedule texts", () => {
  const s = (days: Schedule["days"], hours: Schedule["hours"] = null, remind = false): Schedule => ({ days, hours, remind });
  it.each([
    [null, "any time"],
    [s([]), "any time"],
    [s(["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]), "daily"],
    [s(["Fri", "Mon", "Tue", "Wed", "Thu"]), "weekdays"],
    [s(["Sun", "Sat"]), "at weekends"],
    [s(["Wed"]), "Wednesdays"],
    [s(["Sat", "Mon", "Wed"]), "Mo, We, Sa"],
    [s(["Mon"], { from: 480, until: 750 }), "Mondays, 8–12:30"],
    [s(["Mon"], { from: 1320, until: 1440 }, true), "Mondays, 22–24, with a reminder"],
  ])("%j reads %s", (schedule, text) => expect(scheduleText(schedule, en)).toBe(text));
});

describe("field texts", () => {
  const field = (patch: Partial<FieldTarget>): FieldTarget => ({ kind: "field", key: "f1", control: "edit", app: "Outlook", domain: null, ...patch });
  it.each([
    [field({ label: "  E-mail   address " }), "E-mail address"],
    [field({ label: "OUTLOOK" }), null],
    [field({ label: "mail.example.com", domain: "mail.example.com" }), null],
    [field({ label: "" }), null],
    [field({ label: "x".repeat(40) }), "x".repeat(40)],
    [field({ label: "x".repeat(60) }), `${"x".repeat(39)}…`],
    [field({ label: `${"word ".repeat(12)}` }), "word word word word word word word…"],
    [field({ label: `${"a".repeat(15)} ${"b".repeat(44)}` }), `${"a".repeat(15)} ${"b".repeat(23)}…`],
  ])("%j is labelled %s", (target, label) => expect(fieldLabel(target)).toBe(label));

  it.each([
    [field({ label: "Email" }), "Email", "“Email” in Outlook"],
    [field({ label: "Email", name: " Work mail " }), "Work mail", "“Work mail” in Outlook"],
    [field({}), "Input field", "Input field in Outlook"],
    [field({ control: "comboBox", domain: "shop.example" }), "Input field with suggestions", "Input field with suggestions in shop.example"],
    [field({ control: "document", label: "Body" }), "Document", "Document in Outlook"],
  ])("%j: %s, %s", (target, short, long) => {
    expect(fieldShortTitle(target, en)).toBe(short);
    expect(fieldLongTitle(target, en)).toBe(long);
    expect(targetLabel(target, en)).toBe(long);
  });

  it("names apps and sites plainly", () => {
    expect(targetLabel({ kind: "app", name: "Notepad" }, en)).toBe("Notepad");
    expect(targetLabel({ kind: "site", domain: "github.com" }, en)).toBe("github.com");
  });
});
