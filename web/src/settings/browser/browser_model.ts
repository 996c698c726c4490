import { formatDate } from "../../i18n/format";
import { isTextKey, pageTranslator, type Translator } from "../../i18n/translate";

// The browsers as the page sees them: the rows of `browser_overview`, when they are asked for
// again, the line under each, and the connection check's findings and report.

export type ExtensionState = "connected" | "connecting" | "closed" | "inactive" | "missing";
export type BrowserSupport = "supported" | "later" | "unsupported";

export interface BrowserRow {
  key: string;
  name: string;
  support: BrowserSupport;
  installed: boolean;
  isDefault: boolean;
  extension: ExtensionState;
  profiles: number;
  extensionVersion: string | null;
  /** Seconds since 1970. */
  lastConnected: number | null;
  allSites: boolean;
  sites: string[];
  incognitoAllowed: boolean | null;
}

export interface Finding {
  finding: string;
  ok: boolean;
  browser?: string;
  version?: string;
  profiles?: number;
}

/** Polling every 3 s; an installation started in a browser is watched for 5 minutes. */
export const kPollMs = 3000;
export const kInstallMemoryMs = 300_000;

const kStates: readonly ExtensionState[] = ["connected", "connecting", "closed", "inactive", "missing"];
const kSupport: readonly BrowserSupport[] = ["supported", "later", "unsupported"];

export function readBrowsers(value: unknown): BrowserRow[] | null {
  if (!Array.isArray(value)) return null;
  return value
    .filter((b): b is Record<string, unknown> => typeof b === "object" && b !== null && typeof (b as Record<string, unknown>).key === "string")
    .map((b) => ({
      key: b.key as string,
      name: typeof b.name === "string" ? b.name : (b.key as string),
      support: kSupport.includes(b.support as BrowserSupport) ? (b.support as BrowserSupport) : "unsupported",
      installed: b.installed === true,
      isDefault: b.isDefault === true,
      extension: kStates.includes(b.extension as ExtensionState) ? (b.extension as ExtensionState) : "missing",
      profiles: typeof b.profiles === "number" ? b.profiles : 0,
      extensionVersion: typeof b.extensionVersion === "string" ? b.extensionVersion : null,
      lastConnected: typeof b.lastConnected === "number" ? b.lastConnected : null,
      allSites: b.allSites === true,
      sites: Array.isArray(b.sites) ? b.sites.filter((s): s is string => typeof s === "string") : [],
      incognitoAllowed: typeof b.incognitoAllowed === "boolean" ? b.incognitoAllowed : null,
    }));
}

/** Whether the list is to be asked for again in 3 s: a supported, installed browser whose
 * extension is not connected yet and is found, or was being installed (within `installing`). */
export function pollingDue(browsers: readonly BrowserRow[], installing: ReadonlySet<string>): boolean {
  return browsers.some((b) => b.support === "supported" && b.installed && b.extension !== "connected" && (b.extension !== "missing" || installing.has(b.key)));
}

/** The line under a browser's name. */
export function browserSubtitle(browser: BrowserRow, t: Translator = pageTranslator): string | null {
  if (browser.support === "later") return t("browser.later");
  if (browser.support === "unsupported") return t("browser.unsupported");
  if (browser.profiles > 0) {
    const profiles = browser.profiles === 1 ? t("browser.profilesOne") : t("browser.profilesMany", { count: browser.profiles });
    return browser.extensionVersion ? `${profiles} · ${t("browser.version", { version: browser.extensionVersion })}` : profiles;
  }
  if (browser.lastConnected === null) return browser.extension === "missing" ? t("browser.notFound") : null;
  return t("browser.lastConnected", { date: formatDate(browser.lastConnected * 1000, t.lang) as string });
}

/** A supported browser whose extension is there has a page of its own. */
export const opensDetail = (browser: BrowserRow) => browser.support === "supported" && browser.extension !== "missing";

export function readFindings(value: unknown): Finding[] | null {
  if (!Array.isArray(value)) return null;
  return value
    .filter((f): f is Record<string, unknown> => typeof f === "object" && f !== null && typeof (f as Record<string, unknown>).finding === "string")
    .map((f) => ({
      finding: f.finding as string,
      ok: f.ok === true,
      browser: typeof f.browser === "string" ? f.browser : undefined,
      version: typeof f.version === "string" ? f.version : undefined,
      profiles: typeof f.profiles === "number" ? f.profiles : undefined,
    }));
}

export function findingText(finding: Finding, t: Translator = pageTranslator): string {
  const args = { browser: finding.browser ?? "", version: finding.version ?? "", count: finding.profiles ?? 0 };
  const code = finding.finding === "connected" ? ((finding.profiles ?? 1) > 1 ? "connectedMany" : "connectedOne") : finding.finding;
  const key = `browser.finding.${code}`;
  return isTextKey(key) ? t(key, args) : code;
}

/** The title line, then "✓ text" or "✗ text" per finding. */
export function reportText(findings: readonly Finding[], t: Translator = pageTranslator): string {
  return [t("browser.reportTitle"), ...findings.map((f) => `${f.ok ? "✓" : "✗"} ${findingText(f, t)}`)].join("\n");
}

/** The welcome card's browsers: the supported, installed ones; the default browsers first when
 * there are any, the rest behind "More browsers". */
export function welcomeBrowsers(browsers: readonly BrowserRow[]): { shown: BrowserRow[]; more: BrowserRow[] } {
  const usable = browsers.filter((b) => b.support === "supported" && b.installed);
  const defaults = usable.filter((b) => b.isDefault);
  if (defaults.length === 0) return { shown: usable, more: [] };
  return { shown: defaults, more: usable.filter((b) => !b.isDefault) };
}
