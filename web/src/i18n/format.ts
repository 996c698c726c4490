import { currentLanguage, pageTranslator, type Language, type Translator } from "./translate";

// Times, dates and durations as the pages show them, built on the translation table.

const kMinute = 60_000;
const kHour = 3_600_000;
const kDay = 86_400_000;

function timeValue(value: string | Date | number): number {
  if (value instanceof Date) return value.getTime();
  if (typeof value === "number") return value;
  return Date.parse(value);
}

/** "just now", "5 min ago", "3 h ago", "1 day ago", "4 days ago". */
export function relativeTime(time: string | Date, now: number | Date, t: Translator = pageTranslator): string {
  const at = timeValue(time);
  if (!Number.isFinite(at)) return "";
  const age = Math.max(0, timeValue(now) - at);
  if (age < kMinute) return t("time.justNow");
  if (age < kHour) return t("time.minutesAgo", { n: Math.floor(age / kMinute) });
  if (age < kDay) return t("time.hoursAgo", { n: Math.floor(age / kHour) });
  const days = Math.max(1, Math.round(age / kDay));
  return days === 1 ? t("time.dayAgo") : t("time.daysAgo", { n: days });
}

const kGermanDate = new Intl.DateTimeFormat("de-DE", { day: "2-digit", month: "2-digit", year: "numeric" });
const kEnglishDate = new Intl.DateTimeFormat("en-US", { day: "numeric", month: "numeric", year: "numeric" });

/** 05.03.2026 in German, 3/5/2026 in any other language; a value that is no date comes back as it is. */
export function formatDate<T>(value: T, lang: Language = currentLanguage()): string | T {
  const date = value instanceof Date ? value : new Date(value as unknown as string | number);
  if (Number.isNaN(date.getTime())) return value;
  return (lang === "de" ? kGermanDate : kEnglishDate).format(date);
}

/** The maximum age of clips: "Unlimited", "1 hour", "5 hours", "1 day", "30 days". */
export function deleteAfterText(minutes: number, t: Translator): string {
  if (!(minutes > 0)) return t("general.deleteAfterNever");
  if (minutes < 1440) {
    const hours = Math.round(minutes / 60);
    return hours === 1 ? t("general.deleteAfterOneHour") : t("general.deleteAfterHours", { n: hours });
  }
  const days = Math.round(minutes / 1440);
  return days === 1 ? t("general.deleteAfterOneDay") : t("general.deleteAfterDays", { n: days });
}

/** The choices offered for the maximum age, in minutes: unlimited, one hour, one day, 7, 30, 90 days. */
export const kDeleteAfterChoices = [0, 60, 1440, 10080, 43200, 129600] as const;

const kClearMoments = ["shutdown", "restart", "lockOrSignOut", "sleep", "quit"] as const;

/** The moments at which history is cleared, as a short list ("shutdown, restart"), or nothing. */
export function clearMomentsText(settings: { clearMoments?: unknown }, t: Translator): string | undefined {
  const flags = settings.clearMoments;
  if (typeof flags !== "object" || flags === null) return undefined;
  const on = kClearMoments.filter((moment) => (flags as Record<string, unknown>)[moment] === true);
  return on.length > 0 ? on.map((moment) => t(`general.clearMomentShort.${moment}`)).join(", ") : undefined;
}

export function clearMomentsSummary(settings: { clearMoments?: unknown }, t: Translator): string {
  return clearMomentsText(settings, t) ?? t("common.off");
}
