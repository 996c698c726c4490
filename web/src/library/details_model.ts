import type { ClipAssignment, ClipKind, ClipListItem } from "../clips/clip_item";
import { isTextKey, type Translator } from "../i18n/translate";

// What the details pane decides without drawing: the placeholder note of a text, the trigger's
// clash with a trigger the settings own, what a typed title or trigger commits, the default quick
// transform of a kind, and an assignment as the page writes it back.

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
