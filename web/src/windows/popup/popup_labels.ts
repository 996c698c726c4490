import type { ClipListItem } from "../../clips/clip_item";
import { clipShortType, maskedLabel } from "../../clips/clip_labels";
import { pageTranslator, type Translator } from "../../i18n/translate";
import type { ClipMarks, HereRecord, QueueEntry } from "./popup_model";

// The popup's texts built from several parts: names joined into one, the assignment item's label
// shortened to fit the menu, a row's spoken label and a queue entry's name.

/** "a", "a and b", "a, b and c". */
export function joinNames(names: readonly string[], t: Translator = pageTranslator): string {
  if (names.length <= 1) return names[0] ?? "";
  return `${names.slice(0, -1).join(", ")} ${t("popup.and")} ${names[names.length - 1]}`;
}

const kLabelMax = 45;
const kNameFloor = 8;

const length = (text: string) => [...text].length;

/** Shares `room` among names: a name shorter than an even share keeps its length, the rest is
 * split evenly among the longer ones, until no further name fits. */
export function shareRoom(lengths: readonly number[], room: number): number[] {
  const shares = lengths.map(() => 0);
  const open = new Set(lengths.map((_, i) => i));
  let left = Math.max(0, room);
  for (;;) {
    if (open.size === 0) return shares;
    const even = Math.floor(left / open.size);
    const fitting = [...open].filter((i) => lengths[i] <= even);
    if (fitting.length === 0) {
      for (const i of open) shares[i] = even;
      return shares;
    }
    for (const i of fitting) {
      shares[i] = lengths[i];
      left -= lengths[i];
      open.delete(i);
    }
  }
}

/** A name cut in the middle to `share` characters: the first half of share − 1, "…", the rest. */
export function cutMiddle(name: string, share: number): string {
  const chars = [...name];
  if (chars.length <= share) return name;
  if (share <= 1) return "…";
  const keep = share - 1;
  const head = Math.ceil(keep / 2);
  return `${chars.slice(0, head).join("")}…${chars.slice(chars.length - (keep - head)).join("")}`;
}

/** A label of names that fits in 45 characters: as many names as each get at least 8 characters
 * (or their own length), cut in the middle, the rest counted as "{count} more". */
export function fitNames(names: readonly string[], label: (joined: string) => string, t: Translator = pageTranslator): string {
  const full = label(joinNames(names, t));
  if (length(full) <= kLabelMax || names.length === 0) return full;
  for (let a = names.length; a >= 1; a--) {
    const kept = names.slice(0, a);
    const more = a < names.length ? [t("popup.andMore", { count: names.length - a })] : [];
    const bare = label(joinNames([...kept.map(() => ""), ...more], t));
    const lengths = kept.map(length);
    const shares = shareRoom(lengths, kLabelMax - length(bare));
    const enough = shares.every((share, i) => share >= Math.min(kNameFloor, lengths[i]));
    if (!enough && a > 1) continue;
    return label(joinNames([...kept.map((name, i) => cutMiddle(name, shares[i])), ...more], t));
  }
  return full;
}

/** The source a row names: the system's clipboard history, else the site, else the program. */
export function rowSourceName(clip: Pick<ClipListItem, "windowsHistory" | "sourceSite" | "sourceApp">, t: Translator = pageTranslator): string {
  if (clip.windowsHistory) return t("library.source.windowsHistory");
  return clip.sourceSite || clip.sourceApp || "";
}

export interface RowLabelFacts {
  marks: ClipMarks | null;
  onClipboard: boolean;
  queued: number;
}

/** What a screen reader says for a clip row. */
export function clipRowLabel(clip: ClipListItem, facts: RowLabelFacts, t: Translator = pageTranslator): string {
  const source = rowSourceName(clip, t);
  const parts = clip.masked
    ? [...(clip.title ? [clip.title] : []), maskedLabel(clip, t), source]
    : [clip.preview, source, clipShortType(clip, t)];
  if (facts.marks?.reminded) parts.push(t("popup.reminded"));
  else if (facts.marks?.due) parts.push(t("popup.due"));
  if (facts.onClipboard) parts.push(t("popup.onClipboard"));
  if (facts.queued === 1) parts.push(t("popup.inQueue"));
  else if (facts.queued > 1) parts.push(t("popup.inQueueTimes", { count: facts.queued }));
  return parts.filter((part) => part !== "").join(" · ");
}

/** The assignment item of a clip's menu, or null when there is none. */
export function assignmentItem(clip: ClipListItem, here: HereRecord | null, t: Translator = pageTranslator): { id: "assignHere" | "unassignHere"; label: string; spoken: string } | null {
  if (!here) return null;
  const listed = here.clips.find((entry) => entry.clip.id === clip.id);
  if (listed && listed.names.length > 0) {
    const names = listed.names;
    const label = (joined: string) => (names.length === 1 ? t("popup.unassignHere", { name: joined }) : t("popup.unassignHereMany", { names: joined }));
    return { id: "unassignHere", label: fitNames(names, label, t), spoken: label(joinNames(names, t)) };
  }
  const place = here.place;
  if (!place || place.kind === "field") return null;
  const name = place.kind === "app" ? place.name : place.domain;
  const label = (joined: string) => (clip.saved || clip.pinned ? t("popup.assignHere", { name: joined }) : t("popup.saveAssignHere", { name: joined }));
  return { id: "assignHere", label: fitNames([name], label, t), spoken: label(name) };
}

/** "Entry {position} of {count}: {name}" for a queue entry. */
export function queueEntryText(entry: QueueEntry, count: number, t: Translator = pageTranslator): string {
  const parts = [entry.clip.masked ? maskedLabel(entry.clip, t) : entry.clip.preview];
  if (entry.formField) parts.push(t("popup.queueField", { number: entry.formField.number, count: entry.formField.count }));
  if (entry.position === 1) parts.push(t("queue.next"));
  return t("popup.announce.queueEntry", { position: entry.position, count, name: parts.join(" · ") });
}
