import type { SettingsSection } from "../../help/help_marks";
import { translate, type Language } from "../../i18n/translate";
import type { SearchEntry } from "./search_index";
import { allowedEdits, normaliseCollapsed, normaliseText, occursAtWordStart, textWords, withinEdits, type TextWord } from "./search_text";

// Scoring and ranking the entries against a query. The rules come first by strength: the title
// starts with the query, holds it at a word start, holds it anywhere; a keyword, a section name
// or the explanation holds it; else every query word must match a word literally or within a
// few edits.

export const kScores = { titleStart: 60, titleWordStart: 50, titleAnywhere: 40, keyword: 30, page: 25, info: 20, literalWords: 15, fuzzyWords: 10 } as const;
export const kMinorPenalty = 0.5;
export const kMaxResults = 12;

/** A range of the shown title, [start, end). */
export type Highlight = readonly [number, number];

export interface PreparedEntry {
  entry: SearchEntry;
  /** Position in the searchable set, for ties. */
  order: number;
  title: string;
  normalisedTitle: string;
  titleWords: TextWord[];
  keywords: string[];
  pages: string[];
  info: string;
  otherWords: string[];
}

export const otherLanguage = (lang: Language): Language => (lang === "de" ? "en" : "de");

/** The entries as one language searches them. */
export function prepareEntries(entries: readonly SearchEntry[], lang: Language): PreparedEntry[] {
  const other = otherLanguage(lang);
  const pageNames = new Map<SettingsSection, string[]>();
  const pagesOf = (section: SettingsSection) => {
    let names = pageNames.get(section);
    if (!names) pageNames.set(section, (names = [translate(lang, `settings.tab.${section}`), translate(other, `settings.tab.${section}`)].map(normaliseCollapsed)));
    return names;
  };
  return entries.map((entry, order) => {
    const title = entry.title(lang);
    const normalisedTitle = normaliseText(title);
    const keywords = [entry.title(other), ...entry.keywords].map(normaliseCollapsed);
    const pages = pagesOf(entry.section);
    const words = [...new Set([...keywords, ...(entry.minor ? [] : pages)].flatMap((text) => textWords(text).map((w) => w.word)))];
    return {
      entry,
      order,
      title,
      normalisedTitle,
      titleWords: textWords(normalisedTitle),
      keywords,
      pages,
      info: entry.info ? normaliseText(translate(lang, entry.info)) : "",
      otherWords: words,
    };
  });
}

export interface Scored {
  prepared: PreparedEntry;
  score: number;
  highlights: Highlight[];
}

function keywordMatches(text: string, q: string): boolean {
  return occursAtWordStart(text, q) >= 0 || (q.length >= 3 && text.includes(q));
}

function literalIn(word: string, w: string): number {
  if (word.startsWith(w)) return 0;
  return w.length >= 3 ? word.indexOf(w) : -1;
}

function fuzzyMatches(word: string, w: string, allowed: number): boolean {
  if (allowed < 1) return false;
  if (withinEdits(w, word, allowed)) return true;
  return word.length > w.length && withinEdits(w, word, allowed, w.length);
}

function mergeRanges(ranges: [number, number][]): Highlight[] {
  const sorted = [...ranges].sort((a, b) => a[0] - b[0]);
  const merged: [number, number][] = [];
  for (const range of sorted) {
    const last = merged[merged.length - 1];
    if (last && range[0] <= last[1]) last[1] = Math.max(last[1], range[1]);
    else merged.push([...range]);
  }
  return merged;
}

/** The word-by-word rule: 15 when every query word matched literally, 10 when one needed edits,
 * null when a query word matched nothing. */
function scoreWords(p: PreparedEntry, q: string): { score: number; highlights: Highlight[] } | null {
  const ranges: [number, number][] = [];
  let allLiteral = true;
  for (const w of q.split(" ")) {
    const allowed = allowedEdits(w);
    let kind: "literal" | "fuzzy" | null = null;
    for (const { word, start } of p.titleWords) {
      const at = literalIn(word, w);
      if (at >= 0) {
        ranges.push([start + at, start + at + w.length]);
        kind = "literal";
        break;
      }
      if (fuzzyMatches(word, w, allowed)) {
        ranges.push([start, start + word.length]);
        kind ??= "fuzzy";
      }
    }
    if (kind !== "literal")
      for (const word of p.otherWords) {
        if (literalIn(word, w) >= 0) {
          kind = "literal";
          break;
        }
        if (kind === null && fuzzyMatches(word, w, allowed)) kind = "fuzzy";
      }
    if (kind === null) return null;
    if (kind === "fuzzy") allLiteral = false;
  }
  return { score: allLiteral ? kScores.literalWords : kScores.fuzzyWords, highlights: mergeRanges(ranges) };
}

/** An entry's score for a normalised query, with the title ranges to show in bold; null when the
 * entry does not match. */
export function scoreEntry(p: PreparedEntry, q: string): Scored | null {
  const found = (score: number, highlights: Highlight[] = []): Scored => ({
    prepared: p,
    score: p.entry.minor ? score - kMinorPenalty : score,
    highlights,
  });
  const title = p.normalisedTitle;
  if (title.startsWith(q)) return found(kScores.titleStart, [[0, q.length]]);
  const atWord = occursAtWordStart(title, q);
  if (atWord >= 0) return found(kScores.titleWordStart, [[atWord, atWord + q.length]]);
  const anywhere = q.length >= 2 ? title.indexOf(q) : -1;
  if (anywhere >= 0) return found(kScores.titleAnywhere, [[anywhere, anywhere + q.length]]);
  if (p.keywords.some((keyword) => keywordMatches(keyword, q))) return found(kScores.keyword);
  if (!p.entry.minor && p.pages.some((page) => keywordMatches(page, q))) return found(kScores.page);
  if (q.length >= 3 && p.info.includes(q)) return found(kScores.info);
  const words = scoreWords(p, q);
  return words && found(words.score, words.highlights);
}

export interface ResultGroup {
  /** The section the group holds, or the start list's name. */
  key: SettingsSection | "recent" | "common";
  items: Scored[];
}

/** The best matches, at most twelve, grouped by section in the order the sections first occur. */
export function searchPrepared(prepared: readonly PreparedEntry[], query: string): ResultGroup[] {
  const q = normaliseCollapsed(query);
  if (q === "") return [];
  const scored: Scored[] = [];
  for (const p of prepared) {
    const result = scoreEntry(p, q);
    if (result) scored.push(result);
  }
  scored.sort((a, b) => b.score - a.score || a.prepared.title.length - b.prepared.title.length || a.prepared.order - b.prepared.order);
  const groups: ResultGroup[] = [];
  for (const item of scored.slice(0, kMaxResults)) {
    const section = item.prepared.entry.section;
    let group = groups.find((g) => g.key === section);
    if (!group) groups.push((group = { key: section, items: [] }));
    group.items.push(item);
  }
  return groups;
}

/** What the empty query shows: the recent picks still in the set, then the common entries not
 * already among them; empty groups are left out. */
export function startGroups(prepared: readonly PreparedEntry[], recent: readonly string[], common: readonly string[]): ResultGroup[] {
  const byId = new Map(prepared.map((p) => [p.entry.id, p]));
  const item = (p: PreparedEntry): Scored => ({ prepared: p, score: 0, highlights: [] });
  const recentItems = recent.flatMap((id) => (byId.has(id) ? [item(byId.get(id)!)] : [])).slice(0, 5);
  const taken = new Set(recentItems.map((r) => r.prepared.entry.id));
  const commonItems = common.flatMap((id) => (byId.has(id) && !taken.has(id) ? [item(byId.get(id)!)] : []));
  return [
    { key: "recent" as const, items: recentItems },
    { key: "common" as const, items: commonItems },
  ].filter((group) => group.items.length > 0);
}
