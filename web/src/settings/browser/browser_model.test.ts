import { describe, expect, it } from "vitest";

import { makeTranslator } from "../../i18n/translate";
import { browserSubtitle, findingText, pollingDue, readBrowsers, reportText, welcomeBrowsers, type BrowserRow } from "./browser_model";

const en = makeTranslator("en");

const row = (patch: Partial<BrowserRow>): BrowserRow => ({
  key: "edge",
  name: "Edge",
  support: "supported",
  installed: true,
  isDefault: false,
  extension: "connected",
  profiles: 0,
  extensionVersion: null,
  lastConnected: null,
  allSites: false,
  sites: [],
  incognitoAllowed: null,
  ...patch,
});

describe("polling", () => {
  it.each([
    ["connected", false, row({}), false],
    ["connecting", false, row({ extension: "connecting" }), true],
    ["inactive", false, row({ extension: "inactive" }), true],
    ["missing", false, row({ extension: "missing" }), false],
    ["missing while installing", true, row({ extension: "missing" }), true],
    ["not installed", true, row({ extension: "closed", installed: false }), false],
    ["coming later", true, row({ extension: "closed", support: "later" }), false],
  ])("%s: due %s", (_name, installing, browser, due) => {
    expect(pollingDue([browser], new Set(installing ? ["edge"] : []))).toBe(due);
  });
});

describe("the line under a browser", () => {
  it.each([
    [row({ support: "later" }), "Coming later"],
    [row({ support: "unsupported" }), "Not supported"],
    [row({ profiles: 1 }), "1 profile"],
    [row({ profiles: 3, extensionVersion: "1.4.0" }), "3 profiles · Version 1.4.0"],
    [row({ extension: "missing" }), "Extension not found"],
    [row({ extension: "closed" }), null],
    [row({ extension: "closed", lastConnected: Date.UTC(2026, 2, 5, 12) / 1000 }), "Last connected on 3/5/2026"],
  ])("%j reads %s", (browser, text) => expect(browserSubtitle(browser, en)).toBe(text));
});

describe("the connection check", () => {
  it("words the findings and builds the report, a check without findings giving the title alone", () => {
    const findings = [
      { finding: "listening", ok: true },
      { finding: "connected", ok: true, browser: "Edge", version: "1.2", profiles: 1 },
      { finding: "connected", ok: true, browser: "Chrome", version: "1.2", profiles: 2 },
      { finding: "notRegistered", ok: false, browser: "Brave" },
    ];
    expect(reportText(findings, en)).toBe(
      [
        "Quillmere – connection to the browsers",
        "✓ Quillmere is ready for the browsers.",
        "✓ Edge: connected, version 1.2.",
        "✓ Chrome: 2 profiles connected, version 1.2.",
        "✗ Brave: does not find Quillmere.",
      ].join("\n"),
    );
    expect(reportText([], en)).toBe("Quillmere – connection to the browsers");
    expect(findingText({ finding: "somethingNew", ok: false }, en)).toBe("somethingNew");
  });
});

describe("reading the overview", () => {
  it("keeps rows with a key and reads unknown states as missing", () => {
    expect(readBrowsers({})).toBeNull();
    expect(readBrowsers([{ key: "x", extension: "weird", support: "odd" }, { name: "no key" }])).toEqual([row({ key: "x", name: "x", installed: false, extension: "missing", support: "unsupported" })]);
  });
});

describe("the welcome card's browsers", () => {
  it("shows the default browsers first and the other usable ones behind More", () => {
    const list = [row({ key: "a" }), row({ key: "b", isDefault: true }), row({ key: "c", installed: false }), row({ key: "d", support: "later" })];
    expect(welcomeBrowsers(list)).toEqual({ shown: [list[1]], more: [list[0]] });
    expect(welcomeBrowsers([list[0], list[2]])).toEqual({ shown: [list[0]], more: [] });
  });
});
