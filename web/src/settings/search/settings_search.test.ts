import { describe, expect, it } from "vitest";

import { translate } from "../../i18n/translate";
import { excludedAppNames, generatedEntries, kCommonEntries, kFixedEntries, normalisedAppName, searchableEntries, type SearchEntry } from "./search_index";
import { kMaxResults, prepareEntries, scoreEntry, searchPrepared, startGroups } from "./search_rank";
import { allowedEdits, normaliseQuery, normaliseText, withinEdits } from "./search_text";
import { kRecentKey, readRecentPicks, rememberPick } from "./recent_picks";

const everything = (sources = {}) => searchableEntries(sources, { available: () => true, systemBackdrop: true, windowsFeatures: true });

function results(query: string, lang = "en", entries: SearchEntry[] = everything()) {
  return searchPrepared(prepareEntries(entries, lang), query).flatMap((group) => group.items);
}

function scoreOf(id: string, query: string, lang = "en", entries: SearchEntry[] = everything()) {
  const prepared = prepareEntries(entries, lang).find((p) => p.entry.id === id);
  if (!prepared) throw new Error(`no entry ${id}`);
  return scoreEntry(prepared, normaliseQuery(query))?.score ?? null;
}

describe("normalising", () => {
  it.each([
    ["Höchstalter", "hochstalter"],
    ["Größe", "große"],
    ["Win+V", "win v"],
    ["Ärger  über", "arger  uber"],
    ["İstanbul", "istanbul"],
    ["a😀b", "a  b"],
    ["Ｆ", "ｆ"],
  ])("%s reads %s, at the same places", (text, expected) => {
    expect(normaliseText(text)).toBe(expected);
    expect(normaliseText(text)).toHaveLength(text.length);
  });

  it("a query loses its extra blanks", () => {
    expect(normaliseQuery("  Clear   the  history ")).toBe("clear the history");
  });
});

describe("edit distance", () => {
  it.each([
    ["hotky", "hotkey", 1, true],
    ["hotkye", "hotkey", 1, true],
    ["hotkey", "hotkey", 0, true],
    ["hoteky", "hotkey", 1, true],
    ["hkoety", "hotkey", 1, false],
    ["verlauff", "verlauf", 1, true],
    ["verluaf", "verlauf", 1, true],
    ["vrelauff", "verlauf", 1, false],
    ["vrelauff", "verlauf", 2, true],
    ["abcdefgh", "zzzzzzzz", 2, false],
    ["abc", "", 2, false],
  ])("%s and %s are within %i edits: %s", (a, b, limit, expected) => {
    expect(withinEdits(a, b, limit)).toBe(expected);
  });

  it.each([
    ["abc", 0],
    ["abcd", 1],
    ["abcdefg", 1],
    ["abcdefgh", 2],
  ])("a query word of %s may be %i edits away", (word, edits) => {
    expect(allowedEdits(word)).toBe(edits);
  });
});

describe("scoring", () => {
  it.each([
    ["general.autostart", "start with", 60],
    ["general.autostart", "with", 50],
    ["general.autostart", "th", 40],
    ["general.autostart", "boot", 30],
    ["general.autostart", "general", 25],
    ["privacy.handoff", "except masked", 20],
    ["general.clearHistory", "history clear", 15],
    ["general.clearHistory", "histroy", 10],
    ["appearance.theme.dark", "dark", 59.5],
    ["appearance.theme.dark", "night", 29.5],
  ])("%s: “%s” scores %s", (id, query, score) => {
    expect(scoreOf(id, query)).toBe(score);
  });

  it("“hotky” finds every shortcut entry through the fuzzy rule, with 10", () => {
    const keys = kFixedEntries.filter((entry) => entry.section === "keys");
    const found = results("hotky");
    const keysFound = found.filter((item) => item.prepared.entry.section === "keys");
    expect(keysFound.length).toBe(Math.min(keys.length, kMaxResults));
    expect(new Set(keysFound.map((item) => item.score))).toEqual(new Set([10]));
    for (const entry of keys) expect(scoreOf(entry.id, "hotky")).toBe(10);
  });

  it("two letters match keywords and section names only at a word start, three anywhere", () => {
    expect(scoreOf("general.autostart", "ot")).toBe(null);
    expect(scoreOf("general.autostart", "bo")).toBe(30);
    expect(scoreOf("general.autostart", "oot")).toBe(30);
    expect(scoreOf("general.quit", "ne")).toBe(null);
    expect(scoreOf("general.quit", "ner")).toBe(25);
  });

  it("a German word in the English interface finds the history entries", () => {
    const ids = results("verlauf", "en").map((item) => item.prepared.entry.id);
    expect(ids).toEqual(expect.arrayContaining(["general.clearHistory", "general.clearOnExit", "general.maxClips", "transfer.history", "transfer.fromWindows"]));
  });

  it("accents are ignored on both sides, but ß matches only itself or by an edit", () => {
    expect(scoreOf("general.deleteAfter", "hochstalter", "de")).toBe(60);
    expect(scoreOf("general.deleteAfter", "höchstalter", "de")).toBe(60);
    expect(scoreOf("transforms.title", "menu", "de")).toBe(50);
    expect(scoreOf("privacy.excludedSites", "ausschliessen", "de")).toBe(10);
    expect(scoreOf("privacy.excludedSites", "ausschließen", "de")).toBe(30);
    expect(normaliseText("ß")).toBe("ß");
  });

  it("a query word that matches nothing drops the entry", () => {
    expect(scoreOf("general.clearHistory", "history zebra")).toBe(null);
  });

  it("ranks by score, then the shorter title, then the table's order, twelve at most, grouped by section", () => {
    const found = searchPrepared(prepareEntries(everything(), "en"), "clip");
    const items = found.flatMap((group) => group.items);
    expect(items.length).toBeLessThanOrEqual(kMaxResults);
    for (let i = 1; i < items.length; i++) expect(items[i - 1].score).toBeGreaterThanOrEqual(items[i].score);
    const sections = found.map((group) => group.key);
    expect(new Set(sections).size).toBe(sections.length);
  });

  it("highlights what matched, merged when ranges touch", () => {
    const prepared = prepareEntries(everything(), "en").find((p) => p.entry.id === "general.clearHistory")!;
    expect(scoreEntry(prepared, "histroy clear")?.highlights).toEqual([
      [0, 5],
      [10, 17],
    ]);
    expect(scoreEntry(prepared, "the history")?.highlights).toEqual([[6, 17]]);
  });
});

describe("the searchable set", () => {
  it("every fixed entry has a title in both languages and a unique id", () => {
    const entries = everything({ transforms: [{ id: "upper", category: "casing", i18nKey: "transform.uppercase", input: "text", editsText: true }], templates: ["iban"], apps: ["KeePass.exe"], sites: ["bank.example"] });
    const ids = entries.map((entry) => entry.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const entry of kFixedEntries) for (const lang of ["de", "en"]) expect(entry.title(lang)).not.toMatch(/^[a-z]+\.[a-zA-Z.]+$/);
  });

  it("leaves out a section that is not offered and the backdrop without system support", () => {
    const entries = searchableEntries({}, { available: (section) => section !== "sync", systemBackdrop: false, windowsFeatures: true });
    expect(entries.some((entry) => entry.section === "sync")).toBe(false);
    expect(entries.some((entry) => entry.id === "appearance.backdrop")).toBe(false);
  });

  it("leaves out the settings of Windows' own features where the desktop has none", () => {
    const windowsOnly = ["general.picturePaste", "privacy.windowsHistory", "privacy.handoff", "appearance.backdrop", "transfer.fromWindows"];
    const ids = (windowsFeatures: boolean) => searchableEntries({}, { available: () => true, systemBackdrop: true, windowsFeatures }).map((entry) => entry.id);
    expect(windowsOnly.filter((id) => ids(true).includes(id))).toEqual(windowsOnly);
    expect(windowsOnly.filter((id) => ids(false).includes(id))).toEqual([]);
    expect(ids(true).length - ids(false).length).toBe(windowsOnly.length);
  });

  it("an excluded app named <b>x</b> is found by its name as it is listed", () => {
    const entries = everything({ apps: excludedAppNames([{ name: "<b>x</b>" }, "  ", { name: 3 }]) });
    const found = results("<b>x", "en", entries);
    expect(found[0].prepared.entry.id).toBe("privacy.app.<b>x</b>");
    expect(found[0].prepared.title).toBe("<b>x</b>");
  });

  it.each([
    ["  KeePass.EXE ", "keepass"],
    ["Äpp.exe", "Äpp"],
    ["notes.exe.exe", "notes.exe"],
  ])("the app %j is keyed %j", (name, key) => {
    expect(normalisedAppName(name)).toBe(key);
  });

  it("names the maximum-age choices by their period and the languages in their own tongue", () => {
    const generated = generatedEntries({});
    const title = (id: string, lang: string) => generated.find((entry) => entry.id === id)!.title(lang);
    expect(title("general.deleteAfter.1440", "en")).toBe("Maximum age: 1 day");
    expect(title("general.deleteAfter.0", "de")).toBe(`${translate("de", "general.deleteAfter")}: Unbegrenzt`);
    expect(title("appearance.language.de", "en")).toBe("Deutsch");
    expect(title("appearance.language.en", "de")).toBe("English");
  });

  it("a transform takes its kind's and category's words, and the text categories for text input", () => {
    const [entry] = generatedEntries({ transforms: [{ id: "sha256", category: "generators", i18nKey: "transform.hashSha256", input: "text", editsText: false }] }).filter((e) => e.id === "transform.sha256");
    expect(entry.keywords).toEqual(expect.arrayContaining(["hashes", "text", "sha256", "prüfsumme"]));
    expect(entry.within).toBe("transforms.kind.text");
  });
});

describe("the start lists", () => {
  const prepared = prepareEntries(everything({ apps: ["KeePass"] }), "en");

  it("without picks only Common shows", () => {
    expect(startGroups(prepared, [], kCommonEntries).map((g) => g.key)).toEqual(["common"]);
  });

  it("a vanished recent pick is skipped and a recent one leaves Common", () => {
    const groups = startGroups(prepared, ["privacy.app.gone", "general.autostart", "privacy.app.keepass"], kCommonEntries);
    expect(groups[0].items.map((i) => i.prepared.entry.id)).toEqual(["general.autostart", "privacy.app.keepass"]);
    expect(groups[1].items.map((i) => i.prepared.entry.id)).not.toContain("general.autostart");
  });
});

describe("recent picks", () => {
  class Memory {
    data = new Map<string, string>();
    refuse = false;
    getItem(key: string) {
      return this.data.get(key) ?? null;
    }
    setItem(key: string, value: string) {
      if (this.refuse) throw new Error("full");
      this.data.set(key, value);
    }
  }

  it("keeps five, newest first, without copies", () => {
    const storage = new Memory();
    for (const id of ["a", "b", "c", "d", "e", "f", "c"]) rememberPick(id, storage);
    expect(readRecentPicks(storage)).toEqual(["c", "f", "e", "d", "b"]);
  });

  it.each(["{}", "[1,2]", "not json", '"a"'])("reads %s as none", (stored) => {
    const storage = new Memory();
    storage.data.set(kRecentKey, stored);
    expect(readRecentPicks(storage)).toEqual([]);
  });

  it("a storage that refuses keeps what it had", () => {
    const storage = new Memory();
    rememberPick("a", storage);
    storage.refuse = true;
    expect(rememberPick("b", storage)).toEqual(["b", "a"]);
    expect(readRecentPicks(storage)).toEqual(["a"]);
  });
});
