import type { BackendBridge } from "../bridge";

// The page's own errors go to the program log, so a log sent in for support also shows what went
// wrong in the front end. Repeats of one error and bursts of many are dropped, so a broken view
// cannot flood the program with reports.

export type PageErrorKind = "error" | "rejection" | "caught";

export interface PageErrorReport {
  kind: PageErrorKind;
  name: string;
  message: string;
  place: string | null;
}

interface Described {
  name: string;
  message: string;
  stackPlace: string | null;
}

const kSameErrorGapMs = 10_000;
const kWindowMs = 60_000;
const kReportsPerWindow = 20;

const kStackPlace = /([A-Za-z0-9_.-]+\.(?:tsx|ts|jsx|js|mjs)):(\d+)/;

/** The first "file.ext:line" of a stack, below its message line. */
export function stackPlace(stack: string): string | null {
  const below = stack.split("\n").slice(1).join("\n");
  const match = (below.length > 0 ? below : stack).match(kStackPlace);
  return match ? `${match[1]}:${match[2]}` : null;
}

function typeName(value: unknown): string {
  return value === null ? "null" : typeof value;
}

export function describeError(error: unknown): Described {
  if (typeof error !== "object" || error === null || !("name" in error && "message" in error))
    return { name: typeName(error), message: "", stackPlace: null };
  const { name, message, stack } = error as { name: unknown; message: unknown; stack?: unknown };
  return {
    name: typeof name === "string" ? name : "Error",
    message: typeof message === "string" ? message : "",
    stackPlace: typeof stack === "string" ? stackPlace(stack) : null,
  };
}

/** Decides which reports go out: one per error in 10 s, at most 20 in any minute. */
export class ReportThrottle {
  private readonly recent: number[] = [];
  private readonly lastSent = new Map<string, number>();

  admit(report: PageErrorReport, now: number): boolean {
    const key = [report.kind, report.name, report.message, report.place ?? ""].join("|");
    const last = this.lastSent.get(key);
    if (last !== undefined && now - last < kSameErrorGapMs) return false;
    while (this.recent.length > 0 && now - this.recent[0] > kWindowMs) this.recent.shift();
    if (this.recent.length >= kReportsPerWindow) return false;
    this.recent.push(now);
    this.lastSent.set(key, now);
    return true;
  }
}

const pageThrottle = new ReportThrottle();

export function buildReport(kind: PageErrorKind, error: unknown, place?: string): PageErrorReport {
  const described = describeError(error);
  const sentPlace = place ? (described.stackPlace ? `${place} · ${described.stackPlace}` : place) : described.stackPlace;
  return { kind, name: described.name, message: described.message, place: sentPlace };
}

/** Reports an error a view caught itself (or one the page-wide listeners saw). */
export function reportPageError(
  bridge: BackendBridge,
  kind: PageErrorKind,
  error: unknown,
  place?: string,
  throttle: ReportThrottle = pageThrottle,
  now: () => number = Date.now,
) {
  const report = buildReport(kind, error, place);
  if (!throttle.admit(report, now())) return;
  // A report that cannot be delivered is dropped; it must never cause another report.
  bridge.invoke("log_page_error", { ...report }).catch(() => undefined);
}

export function installPageErrorReporting(bridge: BackendBridge, target: Window = window): () => void {
  const onError = (e: ErrorEvent) =>
    reportPageError(bridge, "error", e.error ?? { name: "Error", message: e.message });
  const onRejection = (e: PromiseRejectionEvent) => reportPageError(bridge, "rejection", e.reason);
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
