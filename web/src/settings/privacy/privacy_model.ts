// The privacy page without the page: application names and website addresses as the lists keep
// them, putting a removed entry back, the rules that templates add, and what the existing-clips
// banner suggests.

export const kMaxSites = 500;

/** Trimmed, without a trailing ".exe" in any case, A–Z lowered: "Notepad.EXE" is "notepad". */
export function normaliseAppName(name: string): string {
  return name
    .trim()
    .replace(/\.exe$/i, "")
    .replace(/[A-Z]/g, (c) => c.toLowerCase());
}

const kScheme = /^[a-z][a-z0-9+.-]*:\/\//;
const kLabel = /^[a-z0-9-]+$/;

/** The site an address names, or null: only the host, without scheme, user, port, path or a
 * leading "www."; a single label counts only when typed with http:// or https://. */
export function parseSiteAddress(text: string): string | null {
  let rest = text.trim().toLowerCase();
  if (rest === "" || /\s/.test(rest) || rest.endsWith(".exe")) return null;
  const web = /^https?:\/\//.test(rest);
  rest = rest.replace(kScheme, "");
  rest = rest.split(/[/?#]/, 1)[0];
  rest = rest.slice(rest.lastIndexOf("@") + 1);
  rest = rest.split(":", 1)[0];
  if (rest.endsWith(".")) rest = rest.slice(0, -1);
  while (rest.startsWith("www.")) rest = rest.slice(4);
  const labels = rest.split(".");
  if (labels.some((label) => !kLabel.test(label))) return null;
  if (labels.length < (web ? 1 : 2)) return null;
  return rest;
}

/** Puts an entry back at its old place in the list as it is now, unless an equal one is there
 * again (then the list stays as it is: null). */
export function restoreAt<T>(list: readonly T[], entry: T, index: number, same: (a: T, b: T) => boolean): T[] | null {
  if (list.some((other) => same(other, entry))) return null;
  const next = [...list];
  next.splice(Math.min(index, next.length), 0, entry);
  return next;
}

export type RuleAction = "discard" | "mask";

export interface Rule {
  pattern: string;
  note: string;
  action: RuleAction;
}

export interface RuleTemplate {
  id: string;
  pattern: string;
}

export function readRules(value: unknown): Rule[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((r): r is Record<string, unknown> => typeof r === "object" && r !== null && typeof (r as Record<string, unknown>).pattern === "string")
    .map((r) => ({ pattern: r.pattern as string, note: typeof r.note === "string" ? r.note : "", action: r.action === "mask" ? "mask" : "discard" }));
}

/** Switching a template first drops every rule with its pattern; on appends it as a masking rule. */
export function switchTemplate(rules: readonly Rule[], template: RuleTemplate, on: boolean, note: string): Rule[] {
  const rest = rules.filter((rule) => rule.pattern !== template.pattern);
  return on ? [...rest, { pattern: template.pattern, note, action: "mask" }] : rest;
}

export interface MatchCounts {
  history: number;
  saved: number;
  maskable: number;
}

export type BannerChoice = "mask" | "delete" | "deleteSaved" | "ignore";

/** The banner's suggested button: masking for a masking rule with something to mask, deleting for
 * a discarding rule with history clips, else doing nothing. */
export function suggestedChoice(action: RuleAction, counts: MatchCounts): BannerChoice {
  if (action === "mask") return counts.maskable > 0 ? "mask" : "ignore";
  return counts.history > 0 ? "delete" : "ignore";
}

export interface AppSuggestion {
  name: string;
  iconId?: string | null;
  open: boolean;
}

/** Suggestions holding the typed text and not listed yet, open ones first. */
export function shownSuggestions(all: readonly AppSuggestion[], typed: string, listed: ReadonlySet<string>): { open: AppSuggestion[]; history: AppSuggestion[] } {
  const query = typed.trim().toLowerCase();
  const fits = all.filter((s) => s.name.toLowerCase().includes(query) && !listed.has(normaliseAppName(s.name)));
  return { open: fits.filter((s) => s.open), history: fits.filter((s) => !s.open) };
}
