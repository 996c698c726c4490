import { isTextKey, pageTranslator, type Translator } from "../i18n/translate";
import type { AppTarget, AssignmentTarget, ClipListItem, FieldTarget, MaskedBy, SiteTarget } from "./clip_item";

// The words every window names clips and places with: a clip's kind and type, the text of a
// masked clip, where it came from, its title and link, and the keys of assignment targets.

/** Shown in place of a masked clip's content. */
export const kMaskDots = "●●●●●●●●";
/** The source of clips taken over from the system's clipboard history. */
export const kWindowsHistorySource = "windowsHistory";
/** The library's keys for assigning clips to the place shown. */
export const kAssignHereKeys = "Ctrl+Shift+A";

type Clip = Pick<ClipListItem, "kind" | "masked" | "maskedBy" | "title" | "preview" | "text" | "resolved" | "imageLabel" | "fileCount" | "sourceApp" | "sourceSite" | "written" | "windowsHistory">;

export type KindGlyph = "mask" | "picture" | "files" | "text";

export function kindGlyph(clip: Pick<Clip, "kind" | "masked">): KindGlyph {
  if (clip.masked) return "mask";
  if (clip.kind === "image") return "picture";
  if (clip.kind === "files") return "files";
  return "text";
}

export function clipTypeLabel(clip: Pick<Clip, "kind" | "fileCount">, t: Translator = pageTranslator): string {
  if (clip.kind === "image") return t("clip.typeImage");
  if (clip.kind === "files") return clip.fileCount === 1 ? t("clip.fileOne") : t("clip.filesCount", { count: clip.fileCount });
  return t("clip.typeText");
}

/** A picture's short type is the last part of its caption ("PNG · 1200 × 800" gives "1200 × 800"). */
export function clipShortType(clip: Pick<Clip, "kind" | "fileCount" | "imageLabel">, t: Translator = pageTranslator): string {
  if (clip.kind !== "image") return clipTypeLabel(clip, t);
  const parts = (clip.imageLabel ?? "").split("·");
  const last = parts[parts.length - 1].trim();
  return parts.length >= 2 && last !== "" ? last : t("clip.typeImage");
}

export function clipText(clip: Pick<Clip, "resolved" | "text" | "preview">): string {
  return clip.resolved ?? clip.text ?? clip.preview;
}

/** "site · app" for a clip from a website, else none. */
export function clipSourceLine(clip: Pick<Clip, "sourceSite" | "sourceApp">): string | null {
  if (!clip.sourceSite) return null;
  return clip.sourceApp ? `${clip.sourceSite} · ${clip.sourceApp}` : clip.sourceSite;
}

export function clipSourceName(clip: Pick<Clip, "written" | "windowsHistory" | "sourceSite" | "sourceApp">, t: Translator = pageTranslator): string {
  if (clip.written) return t("library.source.written");
  if (clip.windowsHistory) return t("library.source.windowsHistory");
  if (clip.sourceSite) return clip.sourceSite;
  if (clip.sourceApp && clip.sourceApp.trim() !== "") return clip.sourceApp;
  return t("library.source.unknown");
}

export function maskReason(maskedBy: MaskedBy | null | undefined, t: Translator = pageTranslator): string {
  if (!maskedBy) return t("clip.masked");
  switch (maskedBy.by) {
    case "markedPrivate":
      return t("clip.maskedBy.markedPrivate");
    case "template": {
      const key = `clip.maskedBy.template.${maskedBy.id}`;
      return isTextKey(key) ? t(key) : t("clip.maskedBy.rule");
    }
    case "rule":
      return maskedBy.note?.trim() || t("clip.maskedBy.rule");
    default:
      return t("clip.maskedBy.user");
  }
}

export function maskedLabel(clip: Pick<Clip, "maskedBy">, t: Translator = pageTranslator): string {
  if (!clip.maskedBy || clip.maskedBy.by === "user") return t("clip.masked");
  return t("clip.maskedAs", { kind: maskReason(clip.maskedBy, t) });
}

export function clipTitle(clip: Pick<Clip, "title" | "masked" | "maskedBy" | "preview">, t: Translator = pageTranslator): string {
  if (clip.title) return clip.title;
  if (clip.masked) return maskedLabel(clip, t);
  return clip.preview;
}

const kWebAddress = /^https?:\/\/\S+$/i;

/** The address of an unmasked text clip that is one web address and nothing else. */
export function clipLink(clip: Pick<Clip, "kind" | "masked" | "resolved" | "text" | "preview">): string | null {
  if (clip.masked || clip.kind !== "text") return null;
  const text = clipText(clip).trim();
  if (!kWebAddress.test(text)) return null;
  try {
    return new URL(text).host !== "" ? text : null;
  } catch {
    return null;
  }
}

export type DisplayTarget = Pick<AppTarget, "kind" | "name" | "process"> | SiteTarget | FieldTarget;

export function displayTarget(target: AssignmentTarget): DisplayTarget {
  if (target.kind === "app") return { kind: "app", name: target.name, process: target.process };
  if (target.kind === "site") return { kind: "site", domain: target.domain };
  return target;
}

const norm = (text: string | null | undefined) => (text ?? "").trim().toLowerCase();

/** What identifies a target: a field's own key, "app:name" or "site:domain". */
export function targetKey(target: AssignmentTarget): string {
  if (target.kind === "field") return target.key;
  if (target.kind === "app") return `app:${norm(target.name)}`;
  return `site:${norm(target.domain)}`;
}

/** The place a target belongs to: a field's website, else its program. */
export function placeKey(target: AssignmentTarget): string {
  if (target.kind !== "field") return targetKey(target);
  return target.domain ? `site:${norm(target.domain)}` : `app:${norm(target.app)}`;
}

export function fieldTargets<C extends Pick<ClipListItem, "assignments">>(clip: C): FieldTarget[] {
  return clip.assignments.flatMap((assignment) => (assignment.target.kind === "field" ? [assignment.target] : []));
}

export interface PlaceGroups<C> {
  /** Taken from here but not assigned here. */
  fromHere: C[];
  /** Assigned to the place itself. */
  inPopup: C[];
  /** Assigned only to fields here: under the first known field each is assigned to. */
  fields: { field: FieldTarget; clips: C[] }[];
  /** The known fields with the new ones met on the clips, in order. */
  known: FieldTarget[];
}

export function groupForPlace<C extends Pick<ClipListItem, "assignments">>(clips: readonly C[], place: string, knownFields: readonly FieldTarget[]): PlaceGroups<C> {
  const known = [...knownFields];
  const keys = new Set(known.map((field) => field.key));
  const fieldsHere = clips.map((clip) => fieldTargets(clip).filter((field) => placeKey(field) === place));
  for (const field of fieldsHere.flat()) {
    if (keys.has(field.key)) continue;
    keys.add(field.key);
    known.push(field);
  }
  const byField = new Map<string, C[]>();
  const fromHere: C[] = [];
  const inPopup: C[] = [];
  clips.forEach((clip, index) => {
    if (clip.assignments.some((assignment) => targetKey(assignment.target) === place)) {
      inPopup.push(clip);
      return;
    }
    const mine = new Set(fieldsHere[index].map((field) => field.key));
    const first = known.find((field) => mine.has(field.key));
    if (!first) {
      fromHere.push(clip);
      return;
    }
    const list = byField.get(first.key) ?? [];
    list.push(clip);
    byField.set(first.key, list);
  });
  const fields = known.flatMap((field) => {
    const list = byField.get(field.key);
    return list ? [{ field, clips: list }] : [];
  });
  return { fromHere, inPopup, fields, known };
}
