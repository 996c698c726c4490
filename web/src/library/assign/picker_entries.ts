import type { AppTarget, SiteTarget } from "../../clips/clip_item";
import { targetKey } from "../../clips/clip_labels";
import { parseSiteAddress } from "../../settings/privacy/privacy_model";

// The entries of the assign dialog's picker, rebuilt as the user types: what was typed, then the
// suggested places (or every app), and the step into or out of the list of all apps.

export interface SuggestedApp {
  name: string;
  process?: string;
  iconId?: string | null;
  open?: boolean;
}

export interface AssignSuggestions {
  openSites: string[];
  apps: SuggestedApp[];
  sites: string[];
}

export type EntryGroup = "typed" | "open" | "history" | "sites" | "all" | "more" | "back";

const kGroupOrder: readonly EntryGroup[] = ["typed", "open", "history", "sites", "all", "more", "back"];

export type PickTarget = AppTarget | SiteTarget;

export interface PickerEntry {
  key: string;
  group: EntryGroup;
  /** None for the steps into and out of all apps. */
  target: PickTarget | null;
}

export interface PickerInputs {
  query: string;
  allApps: boolean;
  /** Null until the suggestions have arrived. */
  suggestions: AssignSuggestions | null;
  installed: readonly SuggestedApp[];
  taken: ReadonlySet<string>;
}

const withoutExe = (text: string) => text.replace(/\.exe$/i, "");

function appMatches(app: SuggestedApp, query: string): boolean {
  if (app.name.toLowerCase().includes(query)) return true;
  const bare = withoutExe(query);
  return !!app.process && bare !== "" && app.process.toLowerCase().includes(bare);
}

const appTarget = (app: SuggestedApp): AppTarget => ({ kind: "app", name: app.name, ...(app.process ? { process: app.process } : {}), iconId: app.iconId ?? null });
const siteTarget = (domain: string): SiteTarget => ({ kind: "site", domain });

const kBaseLetters = new Intl.Collator(undefined, { sensitivity: "base" });

/** The target of the typed text: the website it names, else a program named by it. */
export function typedTarget(text: string): PickTarget | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const domain = parseSiteAddress(trimmed);
  if (domain) return siteTarget(domain);
  return { kind: "app", name: withoutExe(trimmed) || trimmed };
}

export function pickerEntries({ query: typed, allApps, suggestions, installed, taken }: PickerInputs): PickerEntry[] {
  const query = typed.trim().toLowerCase();
  const listed = new Set<string>();
  const entries: PickerEntry[] = [];
  const add = (group: EntryGroup, target: PickTarget | null, key = target ? targetKey(target) : group) => {
    if (taken.has(key) || listed.has(key)) return;
    listed.add(key);
    entries.push({ key, group, target });
  };
  const sites = (domains: readonly string[] | undefined, group: EntryGroup) => {
    for (const domain of domains ?? []) if (domain.toLowerCase().includes(query)) add(group, siteTarget(domain));
  };
  if (allApps) {
    const apps: PickTarget[] = [];
    for (const app of [...(suggestions?.apps ?? []), ...installed]) {
      const key = targetKey(appTarget(app));
      if (!appMatches(app, query) || taken.has(key) || listed.has(key)) continue;
      listed.add(key);
      apps.push(appTarget(app));
    }
    apps.sort((a, b) => kBaseLetters.compare((a as AppTarget).name, (b as AppTarget).name));
    listed.clear();
    apps.forEach((target) => add("all", target));
  } else {
    sites(suggestions?.openSites, "open");
    for (const app of suggestions?.apps ?? []) if (appMatches(app, query)) add(app.open ? "open" : "history", appTarget(app));
    sites(suggestions?.sites, "sites");
  }
  const typedOne = typedTarget(typed);
  if (typedOne) add("typed", typedOne);
  if (allApps) add("back", null, "back");
  else if (suggestions) add("more", null, "more");
  return kGroupOrder.flatMap((group) => entries.filter((entry) => entry.group === group));
}

/** Reads `assignment_suggestions`' answer; anything else counts as no suggestions. */
export function readSuggestions(value: unknown): AssignSuggestions {
  const v = typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  const domains = (list: unknown) => (Array.isArray(list) ? list.filter((d): d is string => typeof d === "string" && d.trim() !== "") : []);
  return { openSites: domains(v.openSites), apps: readApps(v.apps), sites: domains(v.sites) };
}

/** Reads a list of programs (`installed_apps`' answer and the suggested ones). */
export function readApps(value: unknown): SuggestedApp[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((a): a is Record<string, unknown> => typeof a === "object" && a !== null && typeof (a as Record<string, unknown>).name === "string" && ((a as Record<string, unknown>).name as string).trim() !== "")
    .map((a) => ({
      name: a.name as string,
      process: typeof a.process === "string" ? a.process : undefined,
      iconId: typeof a.iconId === "string" ? a.iconId : null,
      open: a.open === true,
    }));
}
