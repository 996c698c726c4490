import type { TextArgs, TextKey, Translator } from "../../i18n/translate";

// The import and export page without the page: the export's choice and password rule, the
// collections chips, and what each answer tells the user.

export interface ExportChoice {
  saved: boolean;
  /** None selected: all saved clips. */
  collections: string[];
  history: boolean;
  rules: boolean;
  settings: boolean;
  masked: boolean;
}

export const kDefaultExport: ExportChoice = { saved: true, collections: [], history: false, rules: true, settings: true, masked: false };

export const kMinPassword = 8;

export type PasswordProblem = "short" | "mismatch" | null;

/** Characters are code points: an emoji counts once. */
export const passwordLength = (text: string) => [...text].length;

export function passwordProblem(password: string, repeat: string): PasswordProblem {
  const length = passwordLength(password);
  if (length > 0 && length < kMinPassword) return "short";
  if (repeat !== "" && repeat !== password) return "mismatch";
  return null;
}

export function canExport(choice: ExportChoice, password: string, repeat: string): boolean {
  const chosen = choice.saved || choice.history || choice.rules || choice.settings;
  return chosen && passwordLength(password) >= kMinPassword && password === repeat;
}

/** A collection chip clicked: with none selected (all), every other collection is selected;
 * otherwise the chip toggles, and an empty selection means all again. */
export function clickCollection(selected: readonly string[], all: readonly string[], id: string): string[] {
  if (selected.length === 0) return all.filter((other) => other !== id);
  const next = selected.includes(id) ? selected.filter((other) => other !== id) : [...selected, id];
  return next.length === all.length ? [] : next;
}

export interface CollectionEntry {
  id: string;
  name: string;
  count: number;
}

export function exportSummary(choice: ExportChoice, collections: readonly CollectionEntry[], t: Translator): string {
  const parts: string[] = [];
  if (choice.saved) {
    const names = collections.filter((c) => choice.collections.includes(c.id)).map((c) => c.name);
    parts.push(choice.collections.length === 0 || names.length === 0 ? t("transfer.saved") : names.join(", "));
  }
  if (choice.history) parts.push(t("transfer.history"));
  if (choice.rules) parts.push(t("transfer.rules"));
  if (choice.settings) parts.push(t("transfer.settings"));
  return parts.length === 0 ? t("transfer.nothing") : parts.join(" · ");
}

export interface ToastText {
  key: TextKey;
  args?: TextArgs;
  error?: boolean;
}

type Answer = Record<string, unknown> | null | undefined;
const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The toast of `transfer_export`'s answer (null: the command failed); none when the user
 * cancelled the file dialog. */
export function exportToast(answer: Answer): ToastText | null {
  if (!answer) return { key: "transfer.toast.exportFailed", error: true };
  switch (answer.status) {
    case "exported": {
      const clips = num(answer.clips);
      if (clips === 0) return { key: "transfer.toast.exportedRest" };
      return clips === 1 ? { key: "transfer.toast.exportedOne" } : { key: "transfer.toast.exported", args: { count: clips } };
    }
    case "unavailable":
      return { key: "transfer.toast.unavailable", error: true };
    case "declined":
    case "nothing":
    case "disabled":
      return { key: `transfer.toast.${answer.status}` };
    default:
      return null;
  }
}

export function logToast(answer: Answer): ToastText | null {
  if (!answer) return { key: "transfer.toast.logFailed", error: true };
  if (answer.status === "nothing") return { key: "transfer.toast.logNothing" };
  if (answer.status !== "exported") return null;
  const files = num(answer.files);
  return files === 1 ? { key: "transfer.toast.logExportedOne" } : { key: "transfer.toast.logExported", args: { count: files } };
}

export interface FileSummary {
  exportedAt: string;
  device: string;
  masked: number;
  saved: number;
  collections: string[];
  history: number;
  /** Null: the file holds no rules. */
  rules: number | null;
  settings: boolean;
}

export interface Take {
  saved: boolean;
  history: boolean;
  rules: boolean;
  settings: boolean;
}

export function readSummary(value: unknown): FileSummary {
  const v = typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  return {
    exportedAt: typeof v.exportedAt === "string" ? v.exportedAt : "",
    device: typeof v.device === "string" ? v.device : "",
    masked: num(v.masked),
    saved: num(v.saved),
    collections: Array.isArray(v.collections) ? v.collections.filter((c): c is string => typeof c === "string") : [],
    history: num(v.history),
    rules: typeof v.rules === "number" ? v.rules : null,
    settings: v.settings === true,
  };
}

/** What an opened file preselects: each part it holds, but never the settings. */
export function initialTake(summary: FileSummary): Take {
  return { saved: summary.saved > 0, history: summary.history > 0, rules: (summary.rules ?? 0) > 0, settings: false };
}

export function importToast(answer: Answer): ToastText {
  const imported = num(answer?.imported);
  const skipped = num(answer?.skipped);
  const rules = answer?.rules === true || num(answer?.rules) > 0;
  const settings = answer?.settings === true;
  if (imported > 0 && skipped > 0) return { key: "transfer.toast.importedSkipped", args: { count: imported, skipped } };
  if (imported === 1) return { key: "transfer.toast.importedOne" };
  if (imported > 1) return { key: "transfer.toast.imported", args: { count: imported } };
  if (skipped > 0) return { key: "transfer.toast.importedNone", args: { skipped } };
  if (rules && settings) return { key: "transfer.toast.importedRest" };
  if (rules) return { key: "transfer.toast.importedRules" };
  if (settings) return { key: "transfer.toast.importedSettings" };
  return { key: "transfer.toast.importedNothing" };
}

export function windowsImportToast(answer: Answer): ToastText {
  switch (answer?.status) {
    case "denied":
      return { key: "transfer.toast.windowsDenied", error: true };
    case "disabled":
      return { key: "transfer.toast.windowsOff" };
    case undefined:
    case "failed":
      return { key: "transfer.toast.windowsFailed", error: true };
  }
  const count = num(answer?.imported);
  const saved = num(answer?.saved);
  if (count === 0) return { key: "transfer.toast.windowsNothing" };
  if (count === 1) return { key: "transfer.toast.windowsImportedOne" };
  return saved > 0 ? { key: "transfer.toast.windowsImportedSaved", args: { count, saved } } : { key: "transfer.toast.windowsImported", args: { count } };
}
