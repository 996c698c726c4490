import type { AssignmentTarget, ClipListItem, ClipKind } from "../../clips/clip_item";

// What the popup page shows, without the page: the answers it keeps, the sections of its list,
// the selection kept as an offset from the first pinned or history clip, the query it sends and
// the empty message. Every function here is pure; the page's controller holds the state.

export interface SourceChip {
  kind: "app" | "site";
  app: string | null;
  site: string | null;
  iconId: string | null;
  count: number;
}

export interface QueueEntry {
  entry: number;
  position: number;
  clip: ClipListItem;
  formField?: { number: number; count: number } | null;
}

/** The answer of `popup_state`. */
export interface PopupStateAnswer {
  isIndexing: boolean;
  totalCount: number;
  hotkey: string;
  keybindings: Record<string, unknown> | null;
  hiddenTransforms: string[];
  pinnedTransforms: string[];
  quickTransforms: Partial<Record<ClipKind, string>>;
  chips: SourceChip[];
  windowsHistory: number;
  clipsWithoutOwnRules: number;
  clipboardClip: string | null;
  queue: QueueEntry[];
}

export interface HereClip {
  clip: ClipListItem;
  due: boolean;
  reminded: boolean;
  names: string[];
  quickTransform?: string | null;
}

export interface HereFolder {
  id: string;
  name: string;
  count: number;
  only?: ClipListItem | null;
  everywhere: boolean;
}

export interface HereForm {
  id: string;
  name: string;
  fields: number;
  missing: number | null;
}

/** The answer of `popup_assigned`: what is offered for the program or site in front. */
export interface HereRecord {
  clips: HereClip[];
  names: string[];
  folders: HereFolder[];
  forms: HereForm[];
  place: AssignmentTarget | null;
  opening: unknown;
}

export type Period = "any" | "today" | "week" | "month";
export type KindFilter = "any" | ClipKind;

export interface Filters {
  source: string;
  period: Period;
  kind: KindFilter;
}

export const kDefaultFilters: Filters = { source: "all", period: "any", kind: "any" };

export interface HereEntry {
  kind: "here";
  key: "here";
  names: string[];
  count: number;
  target: AssignmentTarget | null;
}

export interface FolderEntry {
  kind: "folder";
  key: string;
  id: string;
  name: string;
  count: number;
  everywhere: boolean;
}

export type Entry = HereEntry | FolderEntry;

/** The folder the list shows instead of the history. */
export type OpenFolder = HereEntry | FolderEntry | null;

export interface ClipMarks {
  due: boolean;
  reminded: boolean;
  names: string[];
}

export type Row =
  | { type: "clip"; key: string; clip: ClipListItem; index: number; marks: ClipMarks | null; section: "here" | "pinned" | "history" }
  | { type: "form"; key: string; form: HereForm }
  | { type: "entry"; key: string; entry: Entry };

/** What the list is built from. */
export interface ListInputs {
  here: HereRecord | null;
  results: readonly ClipListItem[];
  /** The query key the results answer. */
  resultsKey: string | null;
  /** The key of the current inputs. */
  currentKey: string;
  folder: OpenFolder;
  plain: boolean;
  holding: boolean;
}

export interface PopupList {
  /** Here clips marked reminded (first rows). */
  reminded: HereClip[];
  forms: HereForm[];
  entries: Entry[];
  /** The other here-section clips. */
  hereRest: HereClip[];
  pinned: ClipListItem[];
  history: ClipListItem[];
  /** Marks of listed clips while the here entry is open. */
  marks: Map<string, ClipMarks>;
  /** The rows in order. */
  rows: Row[];
  /** Here-section clips, then pinned, then history. */
  selectable: ClipListItem[];
  /** Rows before offset 0: here-section clips, forms and entries. */
  lead: number;
}

export function isPlain(search: string, filters: Filters, review: boolean): boolean {
  return search.trim() === "" && !filtersActive(filters) && !review;
}

export function filtersActive(filters: Filters): boolean {
  return activeFilterCount(filters) > 0;
}

export function activeFilterCount(filters: Filters): number {
  return (filters.source !== "all" ? 1 : 0) + (filters.period !== "any" ? 1 : 0) + (filters.kind !== "any" ? 1 : 0);
}

/** The search text, source, period, kind and review flag joined by line feeds. */
export function queryKey(search: string, filters: Filters, review: boolean): string {
  return [search.trim(), filters.source, filters.period, filters.kind, review ? "1" : "0"].join("\n");
}

export const kEmptyQueryKey = queryKey("", kDefaultFilters, false);

const kDayMs = 86_400_000;

function localMidnight(now: number): Date {
  const day = new Date(now);
  day.setHours(0, 0, 0, 0);
  return day;
}

function sinceFor(period: Period, now: number): string | undefined {
  if (period === "today") return localMidnight(now).toISOString();
  if (period === "week") return new Date(now - 7 * kDayMs).toISOString();
  if (period === "month") return new Date(now - 30 * kDayMs).toISOString();
  return undefined;
}

export const kQueryLimit = 200;
export const kTextLimit = 4000;

/** The `ClipQuery` of the page's inputs; the popup never pages. */
export function buildClipQuery(search: string, filters: Filters, review: boolean, folder: OpenFolder, now: number): Record<string, unknown> {
  const query: Record<string, unknown> = { limit: kQueryLimit };
  const text = search.trim();
  if (text !== "") query.search = text;
  if (review) {
    query.withoutOwnRules = true;
    return query;
  }
  if (filters.source === "windowsHistory") query.origin = "windowsHistory";
  else if (filters.source.startsWith("app:")) query.sourceApp = filters.source.slice(4);
  else if (filters.source.startsWith("site:")) query.sourceSite = filters.source.slice(5);
  const since = sinceFor(filters.period, now);
  if (since) query.since = since;
  if (filters.kind !== "any") query.kind = filters.kind;
  if (folder?.kind === "folder") query.collection = folder.id;
  return query;
}

function targetName(target: AssignmentTarget): string | null {
  if (target.kind === "app") return target.name;
  if (target.kind === "site") return target.domain;
  return null;
}

/** The first assignment target of the here clips whose name is the place's first name. */
function hereTarget(clips: readonly HereClip[], names: readonly string[]): AssignmentTarget | null {
  const first = names[0]?.trim().toLowerCase();
  if (!first) return null;
  for (const { clip } of clips)
    for (const assignment of clip.assignments) {
      const name = targetName(assignment.target);
      if (name !== null && name.trim().toLowerCase() === first) return assignment.target;
    }
  return null;
}

const marksOf = (here: HereClip): ClipMarks => ({ due: here.due, reminded: here.reminded, names: here.names });

/** Builds the sections, rows and selectable clips. */
export function buildList(inputs: ListInputs): PopupList {
  const { here, folder, plain } = inputs;
  const reminded: HereClip[] = [];
  const hereRest: HereClip[] = [];
  const entries: Entry[] = [];
  let forms: HereForm[] = [];
  const marks = new Map<string, ClipMarks>();

  if (plain && here && !folder) {
    const seen = new Set<string>();
    for (const clip of here.clips)
      if (clip.reminded) {
        reminded.push(clip);
        seen.add(clip.clip.id);
      }
    const others = here.clips.filter((clip) => !clip.reminded);
    if (others.length === 1) {
      hereRest.push(others[0]);
      seen.add(others[0].clip.id);
    } else if (others.length > 1) {
      entries.push({ kind: "here", key: "here", names: here.names, count: others.length, target: hereTarget(others, here.names) });
    }
    for (const f of here.folders) {
      if (f.count === 1 && f.only) {
        if (seen.has(f.only.id)) continue;
        seen.add(f.only.id);
        hereRest.push({ clip: f.only, due: false, reminded: false, names: [] });
      } else {
        entries.push({ kind: "folder", key: `folder:${f.id}`, id: f.id, name: f.name, count: f.count, everywhere: f.everywhere });
      }
    }
    forms = here.forms;
  }

  let clips: readonly ClipListItem[] = [];
  if (inputs.holding) clips = [];
  else if (folder?.kind === "here") {
    const open = (here?.clips ?? []).filter((clip) => !clip.reminded);
    for (const clip of open) marks.set(clip.clip.id, marksOf(clip));
    if (!plain && inputs.resultsKey === inputs.currentKey) {
      const found = new Set(inputs.results.map((clip) => clip.id));
      clips = open.filter((clip) => found.has(clip.clip.id)).map((clip) => clip.clip);
    } else clips = open.map((clip) => clip.clip);
  } else clips = inputs.results;

  const inHere = new Set([...reminded, ...hereRest].map((clip) => clip.clip.id));
  const pinned = clips.filter((clip) => clip.pinned && !inHere.has(clip.id));
  const history = clips.filter((clip) => !clip.pinned && !inHere.has(clip.id));

  const rows: Row[] = [];
  let index = 0;
  const clipRow = (clip: ClipListItem, section: "here" | "pinned" | "history", mark: ClipMarks | null): Row => ({
    type: "clip",
    key: `clip:${clip.id}`,
    clip,
    index: index++,
    marks: mark,
    section,
  });
  for (const clip of reminded) rows.push(clipRow(clip.clip, "here", marksOf(clip)));
  for (const form of forms) rows.push({ type: "form", key: `form:${form.id}`, form });
  for (const entry of entries) rows.push({ type: "entry", key: entry.key, entry });
  for (const clip of hereRest) rows.push(clipRow(clip.clip, "here", marksOf(clip)));
  for (const clip of pinned) rows.push(clipRow(clip, "pinned", marks.get(clip.id) ?? null));
  for (const clip of history) rows.push(clipRow(clip, "history", marks.get(clip.id) ?? null));

  return {
    reminded,
    forms,
    entries,
    hereRest,
    pinned,
    history,
    marks,
    rows,
    selectable: [...reminded.map((c) => c.clip), ...hereRest.map((c) => c.clip), ...pinned, ...history],
    lead: reminded.length + hereRest.length + forms.length + entries.length,
  };
}

/** The selected row's index for an offset (0 = the first pinned or history clip). */
export function selectedRowIndex(list: Pick<PopupList, "rows" | "lead">, offset: number): number {
  if (list.rows.length === 0) return 0;
  return Math.max(0, Math.min(list.rows.length - 1, offset + list.lead));
}

export function offsetForRow(list: Pick<PopupList, "lead">, row: number): number {
  return row - list.lead;
}

/** The row of the n-th selectable clip. */
export function rowOfSelectable(list: Pick<PopupList, "reminded" | "forms" | "entries">, index: number): number {
  return index < list.reminded.length ? index : index + list.forms.length + list.entries.length;
}

/** Clips after the here section: the ones digits and direct paste reach. */
export function pickCount(list: Pick<PopupList, "pinned" | "history">): number {
  return list.pinned.length + list.history.length;
}

/** The selectable index of the n-th clip after the here section (n from 1). */
export function pickIndex(list: Pick<PopupList, "reminded" | "hereRest">, n: number): number {
  return list.reminded.length + list.hereRest.length + n - 1;
}

export type EmptyMessage = null | { kind: "folderEmpty" | "reviewEmpty" | "noResults" } | { kind: "emptyHistory" };

export function emptyMessage(opts: { stateKnown: boolean; holding: boolean; rows: number; folderOpen: boolean; plain: boolean; review: boolean; search: string; totalCount: number }): EmptyMessage {
  if (!opts.stateKnown || opts.holding || opts.rows > 0) return null;
  if (opts.folderOpen && opts.plain) return { kind: "folderEmpty" };
  if (opts.review && opts.search.trim() === "") return { kind: "reviewEmpty" };
  if (opts.totalCount === 0) return { kind: "emptyHistory" };
  return { kind: "noResults" };
}

export type DayGroup = "today" | "yesterday" | "older";

/** Today, yesterday or older, against local midnight; an unreadable time is older. */
export function dayGroup(createdAt: string, now: number): DayGroup {
  const at = Date.parse(createdAt);
  if (!Number.isFinite(at)) return "older";
  const today = localMidnight(now).getTime();
  const yesterday = new Date(today);
  yesterday.setDate(yesterday.getDate() - 1);
  if (at >= today) return "today";
  if (at >= yesterday.getTime()) return "yesterday";
  return "older";
}

/** The source values `filterNext` and `filterPrev` step through. */
export function sourceChoices(state: Pick<PopupStateAnswer, "windowsHistory" | "chips"> | null): string[] {
  const choices = ["all"];
  if (!state) return choices;
  if (state.windowsHistory > 0) choices.push("windowsHistory");
  for (const chip of state.chips) if (chip.kind === "app" && chip.app) choices.push(`app:${chip.app}`);
  for (const chip of state.chips) if (chip.kind === "site" && chip.site) choices.push(`site:${chip.site}`);
  return choices;
}

/** The next or previous source, cyclically; from a value not listed next is "all", previous the last. */
export function stepSource(choices: readonly string[], current: string, step: 1 | -1): string {
  const at = choices.indexOf(current);
  if (at < 0) return step > 0 ? "all" : choices[choices.length - 1];
  return choices[(at + step + choices.length) % choices.length];
}
