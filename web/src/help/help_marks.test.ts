import { readFileSync } from "node:fs";

import { describe, expect, it } from "vitest";

import { parseExternalLinks, type ExternalLinks } from "./external_links_source";
import {
  changelogAddress,
  eventToastHelpMarks,
  helpMarkAddress,
  helpMarkFor,
  helpPageAddress,
  isHelpMark,
  kHelpMarkPages,
  searchIdHelpMarks,
  toastHelpMarks,
} from "./help_marks";

const links: ExternalLinks = {
  helpBase: { de: "https://help.example/de", en: "https://help.example/en" },
  changelogBase: { de: "https://notes.example/de", en: "https://notes.example/en" },
  manualDownload: { stable: "https://dl.example/stable/", beta: "https://dl.example/beta/" },
};

describe("help addresses", () => {
  it.each([
    ["a mark on its page", () => helpMarkAddress("en", "pin-clip", links), "https://help.example/en/clips#help-pin-clip"],
    ["German for any language but English", () => helpMarkAddress("fr", "quit", links), "https://help.example/de/getting-started#help-quit"],
    ["the start page", () => helpPageAddress("de", "index", links), "https://help.example/de"],
    ["a page", () => helpPageAddress("en", "feedback", links), "https://help.example/en/feedback"],
    ["the release notes", () => changelogAddress("en", undefined, links), "https://notes.example/en"],
    ["the release notes at an anchor", () => changelogAddress("de", "v0-2-3", links), "https://notes.example/de#v0-2-3"],
  ])("%s", (_, address, want) => {
    expect(address()).toBe(want);
  });

  it("knows the 78 marks and nothing else", () => {
    expect(kHelpMarkPages.size).toBe(78);
    expect(isHelpMark("pin-clip")).toBe(true);
    expect(isHelpMark("pin")).toBe(false);
    expect(isHelpMark("toString")).toBe(false);
  });

  it("every mark the tables name is a known mark", () => {
    const named = [...Object.values(toastHelpMarks), ...Object.values(eventToastHelpMarks), ...Object.values(searchIdHelpMarks)];
    expect(named.filter((mark) => !isHelpMark(mark))).toEqual([]);
    expect(Object.keys(searchIdHelpMarks)).toHaveLength(78);
  });

  it.each([
    ["general.maxClips", "auto-delete"],
    ["keys.hotkey.clipboardQuick", "clipboard-quick-transform"],
    ["appearance.accent", "accent-colour"],
    ["general.language", undefined],
    ["constructor", undefined],
  ])("the search id %s has the mark %s", (id, mark) => {
    expect(helpMarkFor(id)).toBe(mark);
  });

  it("the build takes the configuration's links, and fails on a missing one", () => {
    const source = readFileSync(new URL("../../../app/configuration/external_links.cpp", import.meta.url), "utf8");
    const read = parseExternalLinks(source);
    expect(Object.values(read).flatMap((entry) => Object.values(entry)).every((a) => String(a).startsWith("https://"))).toBe(true);
    expect(() => parseExternalLinks(source.replace(/\.changelog_base/, ".release_notes"))).toThrow(/changelog_base/);
  });
});
