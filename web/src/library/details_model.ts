import type { ClipAssignment, ClipKind, ClipListItem, FieldTarget, Schedule } from "../clips/clip_item";
import { isTextKey, type TextArgs, type TextKey, type Translator } from "../i18n/translate";

// What the details pane decides without drawing: the placeholder note of a text, the trigger's
// clash with a trigger the settings own, what a typed title or trigger commits, the default quick
// transform of a kind, and the texts of an assignment's schedule and input field.

export interface SettingTrigger {
  text: string;
  ignoreCase: boolean;
  owner: string;
}

/** The note under a text with placeholders; null without one. */
export function placeholderNote(clip: Pick<ClipListItem, "resolved" | "placeholders" | "unfilled">, t: Translator): string | null {
  if (clip.resolved === null) return clip.placeholders.length > 0 ? t("placeholders.copiedNote") : null;
  if (clip.placeholders.length === 0) return null;
  const kinds = clip.placeholders.map((kind) => {
    const key = `placeholders.${kind}`;
    return isTextKey(key) ? t(key) : kind;
  });
  const note = t("placeholders.note", { kinds: kinds.join(", ") });
  return clip.unfilled.some((kind) => kind !== "clipboard") ? `${note} ${t("placeholders.noteUnfilled")}` : note;
}

/** The owner of the settings' trigger that the shown text collides with, or null. Case counts
 * only while both the clip's trigger and the settings' one match case. */
export function triggerClash(shown: string, clipIgnoresCase: boolean, owned: readonly SettingTrigger[]): SettingTrigger | null {
  const text = shown.trim();
  if (text === "") return null;
  return owned.find((o) => o.text === text || ((clipIgnoresCase || o.ignoreCase) && o.text.toLocaleLowerCase() === text.toLocaleLowerCase())) ?? null;
}

/** Reads the settings view's `settingTriggers`. */
export function settingTriggers(value: unknown): SettingTrigger[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((v) => (v && typeof v.text === "string" && typeof v.owner === "string" ? [{ text: v.text, ignoreCase: v.ignoreCase === true, owner: v.owner }] : []));
}

/** What committing a pending text does: drop it (it equals the current value) or send the value
 * (null for empty). */
export function committedValue(pending: string, current: string | null): { drop: true } | { drop: false; value: string | null } {
  const trimmed = pending.trim();
  if (trimmed === (current ?? "").trim()) return { drop: true };
  return { drop: false, value: trimmed === "" ? null : trimmed };
}

const kQuickDefaults: Record<ClipKind, string> = { text: "plainText", image: "ocrText", files: "pathsFull" };

/** The quick transform the settings give a kind. */
export function defaultQuickTransform(kind: ClipKind, stored: unknown): string {
  const own = stored && typeof stored === "object" ? (stored as Record<string, unknown>)[kind] : undefined;
  return typeof own === "string" && own !== "" ? own : kQuickDefaults[kind];
}

const kWeek = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"] as const;

function clockText(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? String(h) : `${h}:${String(m).padStart(2, "0")}`;
}

/** "any time", "weekdays, 8–12, with a reminder" and the like. */
export function scheduleText(schedule: Schedule | null | undefined, t: Translator): string {
  const days = kWeek.filter((d) => schedule?.days.includes(d));
  if (!schedule || days.length === 0) return t("library.schedule.always");
  const parts: string[] = [];
  const joined = days.join(",");
  if (days.length === 7) parts.push(t("library.schedule.daily"));
  else if (joined === "Mon,Tue,Wed,Thu,Fri") parts.push(t("library.schedule.workdays"));
  else if (joined === "Sat,Sun") parts.push(t("library.schedule.weekends"));
  else if (days.length === 1) parts.push(t(`library.schedule.on.${days[0]}`));
  else parts.push(days.map((d) => t(`library.schedule.short.${d}`)).join(", "));
  if (schedule.hours) parts.push(t("library.schedule.hours", { from: clockText(schedule.hours.from), until: clockText(schedule.hours.until) }));
  if (schedule.remind && schedule.hours) parts.push(t("library.schedule.remind"));
  return parts.join(", ");
}

/** A field's place: its website, else its program. */
export const fieldPlace = (field: Pick<FieldTarget, "domain" | "app">) => field.domain || field.app || "";

/** A field's label as it is shown: white space collapsed, none when it only repeats the place,
 * long ones cut after a word. */
export function fieldLabel(field: Pick<FieldTarget, "label" | "domain" | "app">): string | null {
  const label = (field.label ?? "").replace(/\s+/g, " ").trim();
  if (label === "") return null;
  const lower = label.toLocaleLowerCase();
  if (lower === (field.app ?? "").toLocaleLowerCase() || lower === (field.domain ?? "").toLocaleLowerCase()) return null;
  if (label.length <= 40) return label;
  let cut = label.slice(0, 39);
  const blank = cut.lastIndexOf(" ");
  if (blank > 20) cut = cut.slice(0, blank);
  return `${cut.trimEnd()}…`;
}

const kControlKey: Record<string, TextKey> = { comboBox: "library.field.comboBox", document: "library.field.document" };

/** A field's name: its own, else (but for documents) its label, else the kind of control. */
export function fieldName(field: FieldTarget, t: Translator): string {
  const own = field.name?.trim();
  if (own) return own;
  const label = field.control === "document" ? null : fieldLabel(field);
  if (label) return label;
  return t(kControlKey[field.control ?? ""] ?? "library.assign.field");
}

/** A field's full description: "“Email” in mail.example.com", "Input field in Notepad". */
export function fieldDescription(field: FieldTarget, t: Translator): string {
  const place = fieldPlace(field);
  const label = field.name?.trim() || (field.control === "document" ? null : fieldLabel(field));
  const args: TextArgs = { place, label: label ?? "" };
  if (label) return t("library.field.nameIn", args);
  if (field.control === "document") return t("library.field.documentIn", args);
  if (field.control === "comboBox") return t("library.field.comboBoxIn", args);
  return t("library.field.unnamedIn", args);
}

/** An assignment as the page writes it back: the target's identity only, a field by its id. */
export function writeForm(assignment: ClipAssignment): Record<string, unknown> {
  const { target } = assignment;
  const written =
    target.kind === "app"
      ? { kind: "app", name: target.name, process: target.process ?? null }
      : target.kind === "site"
        ? { kind: "site", domain: target.domain }
        : { kind: "field", previewImmediately: target.previewImmediately === true, name: target.name ?? null };
  return { id: assignment.id, target: written, schedule: assignment.schedule, ...(assignment.quickTransform ? { quickTransform: assignment.quickTransform } : {}) };
}
