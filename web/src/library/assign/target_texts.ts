import type { AssignmentTarget, FieldTarget } from "../../clips/clip_item";
import { pageTranslator, type Translator } from "../../i18n/translate";

// The words for an assignment's target: an input field by its name or label and where it lies,
// a program by its name, a website by its domain.

const kLabelMax = 40;

/** Where a field lies: its website, else its program. */
export function fieldPlace(field: Pick<FieldTarget, "domain" | "app">): string {
  return field.domain || field.app || "";
}

/** A field's label as shown: white space collapsed; none when it only repeats the place; cut
 * with "…" (at a blank when one comes late enough) when longer than 40 characters. */
export function fieldLabel(field: Pick<FieldTarget, "label" | "domain" | "app">): string | null {
  const label = (field.label ?? "").replace(/\s+/g, " ").trim();
  if (label === "") return null;
  const same = (other: string | null | undefined) => other != null && label.toLowerCase() === other.trim().toLowerCase();
  if (same(field.app) || same(field.domain)) return null;
  const chars = [...label];
  if (chars.length <= kLabelMax) return label;
  let cut = chars.slice(0, kLabelMax - 1).join("");
  const blank = cut.lastIndexOf(" ");
  if (blank > 20) cut = cut.slice(0, blank);
  return `${cut.trimEnd()}…`;
}

/** A field's name: the one the user gave it, else (but for documents) its label. */
export function fieldName(field: FieldTarget): string | null {
  const stored = (field.name ?? "").trim();
  if (stored !== "") return stored;
  return field.control === "document" ? null : fieldLabel(field);
}

export function fieldShortTitle(field: FieldTarget, t: Translator = pageTranslator): string {
  const name = fieldName(field);
  if (name) return name;
  if (field.control === "comboBox") return t("library.field.comboBox");
  if (field.control === "document") return t("library.field.document");
  return t("library.assign.field");
}

export function fieldLongTitle(field: FieldTarget, t: Translator = pageTranslator): string {
  const place = fieldPlace(field);
  const name = fieldName(field);
  if (name) return t("library.field.nameIn", { label: name, place });
  if (field.control === "comboBox") return t("library.field.comboBoxIn", { place });
  if (field.control === "document") return t("library.field.documentIn", { place });
  return t("library.field.unnamedIn", { place });
}

export function targetLabel(target: AssignmentTarget, t: Translator = pageTranslator): string {
  if (target.kind === "field") return fieldLongTitle(target, t);
  return target.kind === "app" ? target.name : target.domain;
}
