import type { TextKey, Translator } from "../../i18n/translate";
import { transformName, type TransformEntry } from "../transform_list";

// The transforms page without the page: kinds and their sections under a filter, what showing,
// hiding and pinning do to the two stored lists, moving a pinned transform, and the quick
// transform of each kind.

export const kKinds = ["text", "image", "files", "nothing"] as const;
export type Kind = (typeof kKinds)[number];

export const kCategories = ["casing", "lines", "paths", "structured", "encoding", "numbers", "image", "files", "generators"] as const;

export const kDefaultQuick: Record<Exclude<Kind, "nothing">, string> = { text: "plainText", image: "ocrText", files: "pathsFull" };

export interface Section {
  category: string;
  caption: TextKey;
  transforms: TransformEntry[];
}

export interface KindGroup {
  kind: Kind;
  captioned: boolean;
  sections: Section[];
}

/** The caption of a section: text transforms name two categories their own way. */
export function sectionCaption(kind: Kind, category: string): TextKey {
  if (kind === "text" && (category === "image" || category === "generators")) return `transforms.textCategory.${category}` as TextKey;
  return `transforms.category.${category}` as TextKey;
}

/** Kinds in order with their non-empty sections; with a query, a kind whose title holds it keeps
 * everything, a captioned section whose caption holds it stays whole, else only the transforms
 * whose name or id holds it. */
export function groupTransforms(list: readonly TransformEntry[], filter: string, t: Translator): KindGroup[] {
  const query = filter.trim().toLowerCase();
  const groups: KindGroup[] = [];
  for (const kind of kKinds) {
    const sections: Section[] = kCategories
      .map((category) => ({ category, caption: sectionCaption(kind, category), transforms: list.filter((e) => e.input === kind && e.category === category) }))
      .filter((section) => section.transforms.length > 0);
    const captioned = sections.length > 1;
    let kept = sections;
    if (query !== "" && !t(`transforms.kind.${kind}` as TextKey).toLowerCase().includes(query)) {
      kept = sections
        .map((section) => {
          if (captioned && t(section.caption).toLowerCase().includes(query)) return section;
          return { ...section, transforms: section.transforms.filter((e) => e.id.toLowerCase().includes(query) || transformName(e, t).toLowerCase().includes(query)) };
        })
        .filter((section) => section.transforms.length > 0);
    }
    if (kept.length > 0) groups.push({ kind, captioned, sections: kept });
  }
  return groups;
}

export interface Lists {
  hidden: string[];
  pinned: string[];
}

/** Shows or hides a transform; hiding a pinned one also unpins it. */
export function setShown(lists: Lists, id: string, shown: boolean): Lists {
  if (shown) return { hidden: lists.hidden.filter((x) => x !== id), pinned: lists.pinned };
  return { hidden: lists.hidden.includes(id) ? lists.hidden : [...lists.hidden, id], pinned: lists.pinned.filter((x) => x !== id) };
}

/** Unpins a pinned transform; pins another at the end, which also shows it. */
export function togglePinned(lists: Lists, id: string): Lists {
  if (lists.pinned.includes(id)) return { hidden: lists.hidden, pinned: lists.pinned.filter((x) => x !== id) };
  return { hidden: lists.hidden.filter((x) => x !== id), pinned: [...lists.pinned, id] };
}

/** Moves a pinned id one place among the visible rows: past the visible neighbour only, so a
 * filtered-out one in between keeps its place. */
export function movePinned(pinned: readonly string[], visible: readonly string[], id: string, step: -1 | 1): string[] {
  const at = visible.indexOf(id);
  const neighbour = visible[at + step];
  if (at < 0 || neighbour === undefined) return [...pinned];
  const rest = pinned.filter((x) => x !== id);
  const place = rest.indexOf(neighbour);
  rest.splice(step < 0 ? place : place + 1, 0, id);
  return rest;
}

/** Each kind's quick transform: the stored map over the defaults. */
export function quickTransforms(stored: unknown): Record<string, string> {
  const quick: Record<string, string> = { ...kDefaultQuick };
  if (stored && typeof stored === "object")
    for (const [kind, id] of Object.entries(stored as Record<string, unknown>)) if (typeof id === "string") quick[kind] = id;
  return quick;
}

export function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((x): x is string => typeof x === "string") : [];
}
