import type { ClipKind } from "../../clips/clip_item";
import { pageTranslator, type TextKey, type Translator } from "../../i18n/translate";
import { filterTransforms, transformsWithInput, type TransformEntry } from "../../settings/transform_list";

// What the transform view lists for a clip, without the page: which transforms, their grades from
// the clip's fits, pinned ones first, the long tail behind "Show all", the error texts of previews.

export type TransformFit = "suited" | "plain" | "misfit" | "unchanged";
export type TransformFits = Readonly<Record<string, TransformFit>>;

/** The answer of `transform_preview`. */
export interface TransformPreview {
  ok: boolean;
  text?: string;
  imageDataUrl?: string;
  error?: string | null;
}

export type TransformListEntry =
  | { type: "transform"; transform: TransformEntry; fit: TransformFit | null; pinned: boolean; hidden: boolean; digit: number | null }
  | { type: "more"; count: number }
  | { type: "less" };

/** The clip the view transforms, as far as the list needs it. */
export interface TransformClip {
  kind: ClipKind;
  masked: boolean;
}

export interface TransformListInputs {
  catalogue: readonly TransformEntry[];
  clip: TransformClip | null;
  filter: string;
  fits: TransformFits;
  pinned: readonly string[];
  hidden: readonly string[];
  expanded: boolean;
}

/** At most this many visible transforms are shown before the tail folds away, unless they are all
 * that is left (ten show as ten). */
const kShownBeforeTail = 9;
const kShownWhole = 10;
const kDigits = 9;

/** 0 suits the clip, 1 is plain (or unknown), 2 cannot read it or would change nothing. */
export function transformGrade(fit: TransformFit | null | undefined): 0 | 1 | 2 {
  if (fit === "suited") return 0;
  if (fit === "misfit" || fit === "unchanged") return 2;
  return 1;
}

/** The transforms a clip can take: a masked clip (or none) only those that need no input. */
export function transformsForClip(catalogue: readonly TransformEntry[], clip: TransformClip | null): TransformEntry[] {
  if (!clip || clip.masked) return transformsWithInput(catalogue, "nothing");
  return catalogue.filter((e) => e.input === "nothing" || e.input === clip.kind);
}

/** Pinned transforms that fit come first in pinned order, then the rest by grade (stable); with no
 * fits and no pins the catalogue order stays. */
function ordered(list: readonly TransformEntry[], fits: TransformFits, pinned: readonly string[]): TransformEntry[] {
  const hasFits = Object.keys(fits).length > 0;
  if (!hasFits && pinned.length === 0) return [...list];
  const rank = (e: TransformEntry) => {
    const grade = transformGrade(fits[e.id]);
    const pin = pinned.indexOf(e.id);
    return pin >= 0 && grade !== 2 ? { top: 0, order: pin, grade } : { top: 1, order: 0, grade };
  };
  return list
    .map((e, at) => ({ e, at, r: rank(e) }))
    .sort((a, b) => a.r.top - b.r.top || a.r.order - b.r.order || a.r.grade - b.r.grade || a.at - b.at)
    .map((x) => x.e);
}

/** The entries of the list: the shown transforms, then "more" with the tail's size, or the tail
 * and "less" while expanded; with a filter every match, hidden ones last, nothing folded. */
export function transformEntries(inputs: TransformListInputs, t: Translator = pageTranslator): TransformListEntry[] {
  const { fits, pinned, hidden } = inputs;
  const hiddenSet = new Set(hidden);
  const pinnedSet = new Set(pinned);
  const candidates = ordered(filterTransforms(transformsForClip(inputs.catalogue, inputs.clip), inputs.filter, t), fits, pinned);
  let shown: TransformEntry[];
  let tail: TransformEntry[] = [];
  if (inputs.filter.trim() !== "") {
    shown = [...candidates.filter((e) => !hiddenSet.has(e.id)), ...candidates.filter((e) => hiddenSet.has(e.id))];
  } else {
    const visible = candidates.filter((e) => !hiddenSet.has(e.id) && transformGrade(fits[e.id]) < 2);
    const weak = candidates.filter((e) => !hiddenSet.has(e.id) && transformGrade(fits[e.id]) === 2);
    const hiddenOnes = candidates.filter((e) => hiddenSet.has(e.id));
    const cut = visible.length > kShownWhole ? kShownBeforeTail : visible.length;
    shown = visible.slice(0, cut);
    tail = [...visible.slice(cut), ...weak, ...hiddenOnes];
  }
  let digit = 0;
  const entry = (e: TransformEntry): TransformListEntry => {
    digit += 1;
    return { type: "transform", transform: e, fit: fits[e.id] ?? null, pinned: pinnedSet.has(e.id), hidden: hiddenSet.has(e.id), digit: digit <= kDigits ? digit : null };
  };
  const entries = shown.map(entry);
  if (tail.length === 0) return entries;
  if (!inputs.expanded) return [...entries, { type: "more", count: tail.length }];
  return [...entries, ...tail.map(entry), { type: "less" }];
}

/** The element id of an entry, for the list box's active descendant. */
export function transformEntryId(entry: TransformListEntry): string {
  return `popup-transform-${entry.type === "transform" ? entry.transform.id : entry.type}`;
}

/** The n-th transform entry (1-based), counting only transforms. */
export function nthTransform(entries: readonly TransformListEntry[], n: number): number {
  let seen = 0;
  for (let i = 0; i < entries.length; i++) {
    if (entries[i].type !== "transform") continue;
    seen += 1;
    if (seen === n) return i;
  }
  return -1;
}

const kErrorKeys: Record<string, TextKey> = {
  notText: "transform.errNotText",
  invalidBase64: "transform.errBase64",
  invalidJson: "transform.errJson",
  invalidHex: "transform.errHex",
  invalidEscape: "transform.errEscape",
  invalidJwt: "transform.errJwt",
  invalidNumber: "transform.errNumber",
  numberTooLarge: "transform.errNumberRange",
  notImage: "transform.errNotImage",
  notFiles: "transform.errNotFiles",
  noText: "transform.errNoText",
  ocrUnavailable: "transform.errOcrUnavailable",
  imageUnreadable: "transform.errImageUnreadable",
  noQrCode: "transform.errNoQrCode",
  qrTooLong: "transform.errQrTooLong",
};

/** The text key of a preview's error code; a failure without a known code reads as "not text". */
export function previewErrorKey(code: string | null | undefined): TextKey {
  return (code && kErrorKeys[code]) || "transform.errNotText";
}
