import { describe, expect, it } from "vitest";

// The short date follows the page's time zone; the cases below are written for Berlin, where
// 23:30 UTC on New Year's Eve is already the next year.
process.env.TZ = "Europe/Berlin";
const { clearMomentsSummary, clearMomentsText, deleteAfterText, formatDate, relativeTime } = await import("./format");
const { makeTranslator } = await import("./translate");

const de = makeTranslator("de");
const en = makeTranslator("en");
const now = Date.parse("2026-01-01T00:00:20+01:00");

describe("relativeTime", () => {
  it.each([
    ["seconds before midnight, across the year", "2025-12-31T23:59:30+01:00", "just now", "gerade eben"],
    ["59999 ms", new Date(now - 59_999), "just now", "gerade eben"],
    ["one minute", new Date(now - 60_000), "1 min ago", "vor 1 Min."],
    ["20 minutes, across midnight and the year", "2025-12-31T23:40:20+01:00", "20 min ago", "vor 20 Min."],
    ["59 minutes 59 s", new Date(now - 3_599_999), "59 min ago", "vor 59 Min."],
    ["12 hours", new Date(now - 12 * 3_600_000), "12 h ago", "vor 12 Std."],
    ["23 h 59 min", new Date(now - 86_399_999), "23 h ago", "vor 23 Std."],
    ["one day", "2025-12-31T00:00:20+01:00", "1 day ago", "vor 1 Tag"],
    ["36 hours round up to 2 days", new Date(now - 36 * 3_600_000), "2 days ago", "vor 2 Tagen"],
    ["a year", "2025-01-01T00:00:20+01:00", "365 days ago", "vor 365 Tagen"],
    ["a time in the future counts as now", "2026-01-01T00:05:00+01:00", "just now", "gerade eben"],
    ["a text that is no time", "yesterday", "", ""],
  ])("%s", (_, time, english, german) => {
    expect(relativeTime(time, now, en)).toBe(english);
    expect(relativeTime(time, new Date(now), de)).toBe(german);
  });
});

describe("formatDate", () => {
  it.each([
    ["a plain day", "2026-03-05T12:00:00Z", "05.03.2026", "3/5/2026"],
    ["late on New Year's Eve in UTC is the new year here", "2025-12-31T23:30:00Z", "01.01.2026", "1/1/2026"],
    ["the last minute of the year", "2025-12-31T23:59:00+01:00", "31.12.2025", "12/31/2025"],
    ["midnight starts the day", "2026-02-10T00:00:00+01:00", "10.02.2026", "2/10/2026"],
    ["a date value", new Date(2026, 10, 9, 8, 0), "09.11.2026", "11/9/2026"],
    ["milliseconds since 1970", Date.parse("2026-07-04T10:00:00Z"), "04.07.2026", "7/4/2026"],
  ])("%s", (_, value, german, english) => {
    expect(formatDate(value, "de")).toBe(german);
    expect(formatDate(value, "en")).toBe(english);
    expect(formatDate(value, "fr")).toBe(english);
  });

  it("gives back a value that is no date unchanged", () => {
    expect(formatDate("not a date", "de")).toBe("not a date");
  });
});

describe("deleteAfterText", () => {
  it.each([
    [0, "Unlimited", "Unbegrenzt"],
    [-5, "Unlimited", "Unbegrenzt"],
    [60, "1 hour", "1 Stunde"],
    [89, "1 hour", "1 Stunde"],
    [90, "2 hours", "2 Stunden"],
    [1439, "24 hours", "24 Stunden"],
    [1440, "1 day", "1 Tag"],
    [2160, "2 days", "2 Tage"],
    [10080, "7 days", "7 Tage"],
    [129600, "90 days", "90 Tage"],
  ])("%i minutes", (minutes, english, german) => {
    expect(deleteAfterText(minutes, en)).toBe(english);
    expect(deleteAfterText(minutes, de)).toBe(german);
  });
});

describe("clearMomentsText", () => {
  it.each([
    [{ shutdown: true, restart: true, lockOrSignOut: false, sleep: false, quit: true }, "shutdown, restart, quit", "Herunterfahren, Neustarten, Beenden"],
    [{ quit: true, lockOrSignOut: true }, "lock, quit", "Sperren, Beenden"],
    [{ sleep: true, shutdown: "yes" }, "sleep", "Energiesparen"],
  ])("%j", (clearMoments, english, german) => {
    expect(clearMomentsText({ clearMoments }, en)).toBe(english);
    expect(clearMomentsText({ clearMoments }, de)).toBe(german);
  });

  it("is nothing without a moment, and the summary then says off", () => {
    expect(clearMomentsText({ clearMoments: { shutdown: false } }, en)).toBeUndefined();
    expect(clearMomentsText({}, en)).toBeUndefined();
    expect(clearMomentsSummary({}, de)).toBe("Aus");
    expect(clearMomentsSummary({ clearMoments: { restart: true } }, en)).toBe("restart");
  });
});
