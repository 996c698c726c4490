import { describe, expect, it } from "vitest";

import { normaliseAppName, parseSiteAddress, restoreAt, shownSuggestions, suggestedChoice, switchTemplate, type Rule } from "./privacy_model";

describe("application names", () => {
  it.each([
    ["Notepad.EXE", "notepad"],
    ["  KeePass.exe ", "keepass"],
    ["notepad", "notepad"],
    ["my.exe.tool", "my.exe.tool"],
    ["Ärger.EXE", "Ärger"],
  ])("%s is %s", (typed, normal) => {
    expect(normaliseAppName(typed)).toBe(normal);
  });
});

describe("website addresses", () => {
  it.each([
    ["an HTTPS address with www, a port and a path gives its host", "https://www.Bank.example:8443/login?x=1#top", "bank.example"],
    ["a bare host", "mail.example", "mail.example"],
    ["a user part is dropped", "http://anna:secret@shop.example/", "shop.example"],
    ["www repeated", "www.www.news.example", "news.example"],
    ["a trailing dot", "bank.example.", "bank.example"],
    ["a single label needs the scheme", "intranet", null],
    ["a single label with the scheme", "http://intranet/wiki", "intranet"],
    ["another scheme does not allow one label", "ftp://intranet", null],
    ["white space inside", "bank example.com", null],
    ["a program name", "chrome.exe", null],
    ["empty", "   ", null],
    ["a wrong character", "bank_example.com", null],
    ["an empty label", "bank..example", null],
  ])("%s", (_, typed, site) => {
    expect(parseSiteAddress(typed)).toBe(site);
  });
});

describe("undo of a removal", () => {
  const same = (a: string, b: string) => a === b;
  it("puts the entry back at its old index", () => {
    expect(restoreAt(["a", "c"], "b", 1, same)).toEqual(["a", "b", "c"]);
  });
  it("at the end when the list got shorter", () => {
    expect(restoreAt(["a"], "d", 3, same)).toEqual(["a", "d"]);
  });
  it("does nothing when the entry was added again meanwhile", () => {
    expect(restoreAt(["a", "b"], "b", 0, same)).toBeNull();
  });
});

describe("templates", () => {
  const template = { id: "email", pattern: "\\S+@\\S+" };
  it("off and on again leaves one rule with the pattern, appended at the end", () => {
    const rules: Rule[] = [
      { pattern: "\\S+@\\S+", note: "Email addresses", action: "mask" },
      { pattern: "secret", note: "", action: "discard" },
    ];
    const off = switchTemplate(rules, template, false, "Email addresses");
    expect(off).toEqual([{ pattern: "secret", note: "", action: "discard" }]);
    const on = switchTemplate(off, template, true, "Email addresses");
    expect(on).toEqual([
      { pattern: "secret", note: "", action: "discard" },
      { pattern: "\\S+@\\S+", note: "Email addresses", action: "mask" },
    ]);
    // A user's own rule with the same pattern goes too: the template's is the only one.
    expect(switchTemplate([...on, { pattern: "\\S+@\\S+", note: "", action: "discard" }], template, true, "E").filter((r) => r.pattern === template.pattern)).toHaveLength(1);
  });
});

describe("the banner's suggestion", () => {
  it.each([
    ["a masking rule with something to mask", "mask", { history: 2, saved: 0, maskable: 2 }, "mask"],
    ["a masking rule with everything masked", "mask", { history: 2, saved: 0, maskable: 0 }, "ignore"],
    ["a discarding rule with history clips", "discard", { history: 1, saved: 3, maskable: 4 }, "delete"],
    ["a discarding rule matching saved clips only", "discard", { history: 0, saved: 3, maskable: 3 }, "ignore"],
  ] as const)("%s", (_, action, counts, choice) => {
    expect(suggestedChoice(action, counts)).toBe(choice);
  });
});

describe("suggestions", () => {
  it("hold the typed text, leave out listed ones by normalised name, open ones first", () => {
    const all = [
      { name: "KeePass.exe", open: false },
      { name: "Notepad.exe", open: true },
      { name: "notepad++.exe", open: false },
      { name: "Paint.exe", open: true },
    ];
    expect(shownSuggestions(all, "pad", new Set(["notepad"]))).toEqual({ open: [], history: [{ name: "notepad++.exe", open: false }] });
    expect(shownSuggestions(all, "", new Set()).open.map((s) => s.name)).toEqual(["Notepad.exe", "Paint.exe"]);
  });
});
