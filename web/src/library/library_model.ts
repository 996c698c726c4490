import type { AssignmentTarget, ClipListItem } from "../clips/clip_item";
import { clipTitle, placeKey, targetKey } from "../clips/clip_labels";
import type { TextArgs, TextKey, Translator } from "../i18n/translate";
import type { KindChoice, Period, SortChoice } from "./FilterPanel";

// The library's rules without the page: which view an address names, the query a view sends,
// the selection and ticks that clicks and keys make, and the texts its actions show.

export type LibraryViewKey =
  | { kind: "history" }
  | { kind: "saved" }
  | { kind: "collection"; id: string }
  | { kind: "form"; id: string }
  | { kind: "targets" }
  | { kind: "target"; key: string };

/** The view the page address's `view` parameter names; anything else is the history. */
export function parseView(param: string | null | undefined): LibraryViewKey {
  if (param === "saved") return { kind: "saved" };
  if (param === "targets") return { kind: "targets" };
  const [head, ...rest] = (param ?? "").split(":");
  const tail = rest.join(":");
  if (head === "collection" && tail !== "") return { kind: "collection", id: tail };
  if (head === "form" && tail !== "") return { kind: "form", id: tail };
  if (head === "target" && tail !== "") return { kind: "target", key: tail };
  return { kind: "history" };
}

/** One text per view, so two views compare by their keys. */
export function viewKey(view: LibraryViewKey): string {
  switch (view.kind) {
    case "collection":
      return `collection:${view.id}`;
    case "form":
      return `form:${view.id}`;
    case "target":
      return `target:${view.key}`;
    default:
      return view.kind;
  }
}

export const isClipView = (view: LibraryViewKey) => view.kind !== "form" && view.kind !== "targets";

export interface QueryInputs {
  view: LibraryViewKey;
  /** The search text after its 150 ms of quiet. */
  search: string;
  source: string;
  kind: KindChoice;
  sort: SortChoice;
  assignmentsAllowed: boolean;
}

const kOrders: Record<SortChoice, string> = { newest: "newest", oldest: "oldest", title: "title", used: "lastPasted" };

/** The clip query of a view, without `since`, `limit` and `offset`. */
export function buildClipQuery(inputs: QueryInputs): Record<string, unknown> {
  const { view } = inputs;
  const query: Record<string, unknown> = { order: kOrders[inputs.sort] };
  if (view.kind === "saved" || view.kind === "targets") query.saved = true;
  else if (view.kind === "collection") query.collection = view.id;
  else if (view.kind === "target") query[inputs.assignmentsAllowed ? "place" : "assignedTo"] = view.key;
  const search = inputs.search.trim();
  if (search !== "" && view.kind !== "targets") query.search = search;
  if (inputs.kind !== "any") query.kind = inputs.kind;
  const source = inputs.source;
  if (source === "written" || source === "windowsHistory") query.origin = source;
  else if (source.startsWith("app:")) Object.assign(query, { origin: "copied", sourceApp: source.slice(4) });
  else if (source.startsWith("site:")) Object.assign(query, { origin: "copied", sourceSite: source.slice(5) });
  return query;
}

const kDayMs = 86_400_000;

/** The earliest creation time a period lets through, as UTC ISO text; none for "any". */
export function sinceFor(period: Period, now: Date): string | undefined {
  if (period === "today") return new Date(now.getFullYear(), now.getMonth(), now.getDate()).toISOString();
  if (period === "week") return new Date(now.getTime() - 7 * kDayMs).toISOString();
  if (period === "month") return new Date(now.getTime() - 30 * kDayMs).toISOString();
  return undefined;
}

/** Empty without search and filters, else what tells two filtered results apart. */
export function filterSignature(view: LibraryViewKey, search: string, source: string, period: Period, kind: KindChoice): string {
  if (search.trim() === "" && source === "" && period === "any" && kind === "any") return "";
  const id = view.kind === "collection" || view.kind === "form" ? view.id : view.kind === "target" ? view.key : "";
  return JSON.stringify([view.kind, id, search.trim(), source, period, kind]);
}

// --- Selection and ticks -------------------------------------------------------------------

export interface Selection {
  selected: string | null;
  ticked: readonly string[];
  anchor: string | null;
}

export type ClickMode = "plain" | "toggle" | "range";

function between(rows: readonly string[], from: string, to: string): string[] {
  const a = rows.indexOf(from);
  const b = rows.indexOf(to);
  if (a < 0 || b < 0) return [to];
  return rows.slice(Math.min(a, b), Math.max(a, b) + 1);
}

/** What a click on a row does to the selection. */
export function clickRow(rows: readonly string[], state: Selection, key: string, mode: ClickMode): Selection {
  if (mode === "plain") return { selected: key, ticked: state.ticked, anchor: null };
  if (mode === "toggle") {
    let ticked: string[];
    if (state.ticked.length === 0 && state.selected !== null && state.selected !== key && rows.includes(state.selected)) ticked = [state.selected, key];
    else ticked = state.ticked.includes(key) ? state.ticked.filter((k) => k !== key) : [...state.ticked, key];
    return { selected: key, ticked, anchor: state.anchor };
  }
  const anchor = state.anchor !== null && rows.includes(state.anchor) ? state.anchor : (state.selected ?? key);
  return { selected: key, ticked: between(rows, anchor, key), anchor };
}

/** The row `delta` places from the selection, kept inside the list; from before the first row
 * when nothing is selected. */
export function movedKey(rows: readonly string[], selected: string | null, delta: number): string | null {
  if (rows.length === 0) return null;
  const at = selected === null ? -1 : rows.indexOf(selected);
  const from = at < 0 ? (delta > 0 ? -1 : rows.length) : at;
  return rows[Math.max(0, Math.min(rows.length - 1, from + delta))];
}

/** Shift with an arrow: the range from the anchor to the row `delta` places on. */
export function extendSelection(rows: readonly string[], state: Selection, delta: number): Selection {
  const target = movedKey(rows, state.selected, delta);
  if (target === null) return state;
  const anchor = state.anchor !== null && rows.includes(state.anchor) ? state.anchor : (state.selected ?? target);
  return { selected: target, ticked: between(rows, anchor, target), anchor };
}

/** After deleting `going`: the first row after the selected one that stays, else the nearest
 * before it, else none. */
export function selectionAfterDelete(rows: readonly string[], selected: string, going: ReadonlySet<string>): string | null {
  const at = rows.indexOf(selected);
  if (at < 0) return null;
  for (let i = at + 1; i < rows.length; i++) if (!going.has(rows[i])) return rows[i];
  for (let i = at - 1; i >= 0; i--) if (!going.has(rows[i])) return rows[i];
  return null;
}

/** Rows that fit in the list, less one, at least one (ten when no row can be measured), times the
 * gallery's columns. */
export function pageSize(listHeight: number, rowHeight: number, columns: number): number {
  const rows = rowHeight > 0 ? Math.max(1, Math.floor(listHeight / rowHeight) - 1) : 10;
  return rows * Math.max(1, columns);
}

/** Columns of tiles at least `min` wide with `gap` between them in a width. */
export function galleryColumns(width: number, min = 150, gap = 8): number {
  return Math.max(1, Math.floor((width + gap) / (min + gap)));
}

/** What a drag of a row carries: the ticked rows in display order when the row is ticked, else
 * the row alone. */
export function draggedKeys(rows: readonly string[], ticked: readonly string[], key: string): string[] {
  if (!ticked.includes(key)) return [key];
  const set = new Set(ticked);
  return rows.filter((row) => set.has(row));
}

/** A dropped list of ids: text items of a JSON list; anything else is empty. */
export function parseIdList(text: string): string[] {
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
  } catch {
    return [];
  }
}

// --- Places and names ------------------------------------------------------------------------

export interface PlaceTargets {
  everywhere: boolean;
  targets: AssignmentTarget[];
}

/** Icons a place stack shows for `count` targets in `width` pixels. */
export function placeStackCount(count: number, width: number): number {
  if (count <= 4 || 28 + 24 * (count - 1) <= width) return count;
  return Math.min(count, Math.max(4, Math.floor((width - 8 - 32 - 20) / 24) + 1));
}

export const targetName = (target: AssignmentTarget) => (target.kind === "app" ? target.name : target.kind === "site" ? target.domain : (target.name ?? target.label ?? target.key));

/** Whether a name is another entry's, ignoring case and the spaces around it. */
export function nameTaken(name: string, id: string, entries: readonly { id: string; name: string }[], lang?: string): boolean {
  const wanted = name.trim().toLocaleLowerCase(lang);
  return wanted !== "" && entries.some((entry) => entry.id !== id && entry.name.trim().toLocaleLowerCase(lang) === wanted);
}

/** The `before` of a move by one place: up puts it before the previous entry, down before the one
 * two places on, or at the end (null); undefined when it cannot move that way. */
export function moveBefore(ids: readonly string[], id: string, direction: "up" | "down"): string | null | undefined {
  const at = ids.indexOf(id);
  if (at < 0) return undefined;
  if (direction === "up") return at > 0 ? ids[at - 1] : undefined;
  if (at >= ids.length - 1) return undefined;
  return at + 2 < ids.length ? ids[at + 2] : null;
}

/** Whether a clip belongs to a place: assigned to it, or to one of its input fields. */
export function assignedToPlace(clip: Pick<ClipListItem, "assignments">, place: string): boolean {
  return clip.assignments.some((a) => (a.target.kind === "field" ? placeKey(a.target) : targetKey(a.target)) === place);
}

// --- Texts of actions ------------------------------------------------------------------------

export interface KeyedText {
  key: TextKey;
  args?: TextArgs;
}

export type Loss = "title" | "collections" | "pin" | "trigger" | "quickTransform" | "assignments" | "forms";

const blank = (text: string | null | undefined) => (text ?? "").trim() === "";

/** What stopping to save these clips loses, in the order the question names it. */
export function unsaveLosses(clips: readonly ClipListItem[], formFields: readonly (readonly (string | null)[])[]): Loss[] {
  const inForms = new Set(formFields.flat().filter((id): id is string => id !== null));
  const has: Record<Loss, boolean> = {
    title: clips.some((c) => !blank(c.title)),
    collections: clips.some((c) => c.collections.length > 0),
    pin: clips.some((c) => c.pinned),
    trigger: clips.some((c) => !blank(c.trigger)),
    quickTransform: clips.some((c) => !blank(c.quickTransform)),
    assignments: clips.some((c) => c.assignments.length > 0),
    forms: clips.some((c) => inForms.has(c.id)),
  };
  return (Object.keys(has) as Loss[]).filter((loss) => has[loss]);
}

/** The question's body: one loss by its own sentence, several listed with "and" before the last. */
export function lossesText(losses: readonly Loss[], t: Translator): string {
  if (losses.length === 1) return t(`library.unsave.lostOne.${losses[0]}`);
  const items = losses.map((loss) => t(`library.unsave.items.${loss}`));
  const joined = items.length > 1 ? `${items.slice(0, -1).join(", ")} ${t("popup.and")} ${items[items.length - 1]}` : (items[0] ?? "");
  return t("library.unsave.lostMany", { items: joined.charAt(0).toLocaleUpperCase(t.lang) + joined.slice(1) });
}

/** The toast after adding clips to a collection; `fresh` of them were not shown in it before. */
export function collectedToast(added: number, fresh: number, name: string): KeyedText {
  const shown = Math.min(added, fresh);
  if (added > 0 && shown === 0) return { key: "library.toast.collectedAlready", args: { name } };
  const count = added > 0 ? shown : added;
  return count === 1 ? { key: "library.toast.collectedOne", args: { name } } : { key: "library.toast.collectedMany", args: { count, name } };
}

/** The toast of a trigger answer; null for none. */
export function triggerToast(answer: { status?: unknown; by?: ClipListItem | null }, trigger: string, previous: string | null, t: Translator): (KeyedText & { error?: boolean }) | null {
  const trimmed = trigger.trim();
  switch (answer.status) {
    case "set":
      return trimmed === (previous ?? "").trim() ? null : { key: "library.toast.triggerSet", args: { trigger: trimmed } };
    case "taken":
      return { key: "library.toast.triggerTaken", args: { name: answer.by ? clipTitle(answer.by, t) : "" }, error: true };
    case "removed":
      return { key: "library.toast.triggerRemoved" };
    case "tooShort":
      return { key: "library.toast.triggerTooShort", error: true };
    case "tooLong":
      return { key: "library.toast.triggerTooLong", error: true };
    case "space":
      return { key: "library.toast.triggerSpace", error: true };
    default:
      return { key: "library.toast.actionFailed", error: true };
  }
}

/** What the results announcer says of a filtered result. */
export function resultsText(count: number, hasMore: boolean): KeyedText {
  if (count === 0) return { key: "library.emptyFiltered" };
  if (count === 1 && !hasMore) return { key: "popup.announce.resultsOne" };
  if (hasMore) return { key: "popup.announce.resultsMore", args: { count } };
  return { key: "popup.announce.results", args: { count } };
}

/** The list head's count: ticks of a total (or bare) while rows are ticked, else the rows. */
export function countText(ticked: number, shown: number, total: number | null, form: boolean): KeyedText {
  if (ticked > 0) {
    if (total === null) return { key: "library.bulk.count", args: { count: ticked } };
    return { key: form ? "library.bulk.fieldsOf" : "library.bulk.countOf", args: { ticked, total } };
  }
  const count = total ?? shown;
  if (form) return count === 1 ? { key: "library.form.fieldsOne" } : { key: "library.form.fieldsMany", args: { count } };
  return count === 1 ? { key: "library.countOne" } : { key: "library.count", args: { count } };
}

/** The toast key of a deletion's answer. */
export function deleteToast(answer: { deleted: number; failed: number } | null): KeyedText {
  if (!answer || answer.deleted === 0) return { key: "toast.deleteFailed" };
  if (answer.failed > 0) return { key: "toast.deletePartial", args: { deleted: answer.deleted, failed: answer.failed } };
  return answer.deleted === 1 ? { key: "toast.clipDeleted" } : { key: "toast.clipsDeleted", args: { count: answer.deleted } };
}

/** A text clip that is not masked can be edited. */
export const editable = (clip: Pick<ClipListItem, "kind" | "masked">) => clip.kind === "text" && !clip.masked;

/** The time a page of results stays current: the next full minute plus 250 ms. */
export function msToNextMinute(now: Date): number {
  return 60_000 - (now.getSeconds() * 1000 + now.getMilliseconds()) + 250;
}
