import { describe, expect, it } from "vitest";

import { makeTranslator } from "../../i18n/translate";
import { canExport, clickCollection, exportSummary, exportToast, importToast, initialTake, kDefaultExport, logToast, passwordProblem, readSummary, windowsImportToast } from "./transfer_model";

const en = makeTranslator("en");

describe("the export password", () => {
  it.each([
    ["", "", null, false],
    ["seven77", "", "short", false],
    ["seven77😀", "seven77😀", null, true],
    ["eightchr", "eightchx", "mismatch", false],
    ["eightchr", "", null, false],
    ["sieben7", "sieben7", "short", false],
  ])("%j and %j: %s, export %s", (password, repeat, problem, ready) => {
    expect(passwordProblem(password, repeat)).toBe(problem);
    expect(canExport(kDefaultExport, password, repeat)).toBe(ready);
  });

  it("needs at least one part", () => {
    expect(canExport({ ...kDefaultExport, saved: false, rules: false, settings: false, masked: true }, "password", "password")).toBe(false);
  });
});

describe("the collections chips", () => {
  const all = ["a", "b", "c"];
  it.each([
    [[], "b", ["a", "c"]],
    [["a", "c"], "a", ["c"]],
    [["c"], "c", []],
    [["a", "c"], "b", []],
    [["a"], "b", ["a", "b"]],
  ])("selected %j, clicking %s gives %j", (selected, id, next) => expect(clickCollection(selected, all, id)).toEqual(next));

  it("sums up the choice", () => {
    const collections = [
      { id: "a", name: "Work", count: 2 },
      { id: "b", name: "Home", count: 1 },
    ];
    expect(exportSummary(kDefaultExport, collections, en)).toBe("Saved clips · Filter rules and templates · Settings");
    expect(exportSummary({ ...kDefaultExport, collections: ["b", "a"], history: true, rules: false, settings: false }, collections, en)).toBe("Work, Home · History");
    expect(exportSummary({ ...kDefaultExport, saved: false, rules: false, settings: false }, collections, en)).toBe("Nothing chosen");
  });
});

describe("what the answers tell", () => {
  const text = (toast: { key: string; args?: Record<string, unknown> } | null) => (toast ? en(toast.key as never, toast.args as never) : null);
  it.each([
    [null, "The export did not work – please try again"],
    [{ status: "exported", clips: 1 }, "Export saved: 1 clip"],
    [{ status: "exported", clips: 5 }, "Export saved: 5 clips"],
    [{ status: "exported", clips: 0 }, "Export saved"],
    [{ status: "declined" }, "Not confirmed – nothing was exported"],
    [{ status: "canceled" }, null],
  ])("export %j: %s", (answer, said) => expect(text(exportToast(answer))).toBe(said));

  it.each([
    [null, "The log could not be saved – please try again"],
    [{ status: "nothing" }, "There is no log yet"],
    [{ status: "exported", files: 1 }, "Log saved: 1 file"],
    [{ status: "exported", files: 3 }, "Log saved: 3 files"],
    [{ status: "canceled" }, null],
  ])("log %j: %s", (answer, said) => expect(text(logToast(answer))).toBe(said));

  it.each([
    [{ imported: 3, skipped: 2 }, "3 clips imported, 2 skipped"],
    [{ imported: 1, skipped: 0 }, "1 clip imported"],
    [{ imported: 4 }, "4 clips imported"],
    [{ imported: 0, skipped: 2 }, "Nothing new: 2 clips skipped"],
    [{ rules: 3, settings: true }, "Rules and settings imported"],
    [{ rules: 3, settings: false }, "Rules imported"],
    [{ rules: 0, settings: true }, "Settings imported"],
    [{}, "Nothing imported"],
  ])("import %j: %s", (answer, said) => expect(text(importToast(answer))).toBe(said));

  it.each([
    [null, "Importing from Windows did not work – please try again"],
    [{ status: "failed" }, "Importing from Windows did not work – please try again"],
    [{ status: "denied" }, "Windows refused access – please try again"],
    [{ status: "disabled" }, "The Windows clipboard history is off"],
    [{ status: "done", imported: 0 }, "Nothing new in the Windows clipboard history"],
    [{ status: "done", imported: 1 }, "1 entry imported"],
    [{ status: "done", imported: 4, saved: 2 }, "4 entries imported, 2 of them saved"],
    [{ status: "done", imported: 4, saved: 0 }, "4 entries imported"],
  ])("from Windows %j: %s", (answer, said) => expect(text(windowsImportToast(answer))).toBe(said));
});

describe("an opened file", () => {
  it("preselects each part it holds, never settings, and no rules for a file with 0 rules", () => {
    expect(initialTake(readSummary({ saved: 3, history: 0, rules: 0, settings: true }))).toEqual({ saved: true, history: false, rules: false, settings: false });
    expect(initialTake(readSummary({ saved: 0, history: 2, rules: 4 }))).toEqual({ saved: false, history: true, rules: true, settings: false });
    expect(readSummary({ rules: "x" }).rules).toBeNull();
  });
});
