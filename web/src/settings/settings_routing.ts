import { useCallback, useEffect, useRef, useState } from "react";

import { useBackend, useBackendEvent } from "../boot/BackendProvider";
import type { SettingsSection } from "../help/help_marks";
import { kSettingsSections } from "./capabilities";

// Where the settings screen goes: the section, a one-shot intent for its page and the browser
// whose details the browser page opens, from the page address and from the program; and whether
// the first-run welcome is still due.

export const kSettingsIntents = [
  "confirmClearHistory",
  "showRecoveredHistory",
  "showFieldKeys",
  "showTriggers",
  "showMarkedPrivate",
  "showExcludedApps",
  "showExcludedSites",
  "showRules",
] as const;

export type SettingsIntent = (typeof kSettingsIntents)[number];

export function asSection(value: unknown): SettingsSection | null {
  return typeof value === "string" && (kSettingsSections as readonly string[]).includes(value) ? (value as SettingsSection) : null;
}

export function asIntent(value: unknown): SettingsIntent | null {
  return typeof value === "string" && (kSettingsIntents as readonly string[]).includes(value) ? (value as SettingsIntent) : null;
}

/** The section and intent a page address asks for; unknown values are ignored. */
export function initialRoute(search: string): { section: SettingsSection; intent: SettingsIntent | null } {
  const query = new URLSearchParams(search);
  return { section: asSection(query.get("section")) ?? "general", intent: asIntent(query.get("intent")) };
}

export interface SettingsNavigate {
  section: string;
  intent?: string | null;
  browser?: string | null;
}

export interface SettingsRouting {
  section: SettingsSection;
  setSection(section: SettingsSection): void;
  intent: SettingsIntent | null;
  clearIntent(): void;
  browser: string | null;
  clearBrowser(): void;
  navigate(section: SettingsSection, intent?: SettingsIntent | null): void;
  /** Rises on every hide of the window; the settings screen is rebuilt for each value. */
  visit: number;
  /** Null until `welcome_pending` answered. */
  welcome: boolean | null;
  startupFailed: boolean;
  retryWelcome(): void;
}

export function useSettingsRouting(onNavigated: () => void, search: string = location.search): SettingsRouting {
  const bridge = useBackend();
  const [initial] = useState(() => initialRoute(search));
  const [section, setSection] = useState<SettingsSection>(initial.section);
  const [intent, setIntent] = useState<SettingsIntent | null>(initial.intent);
  const [browser, setBrowser] = useState<string | null>(null);
  const [visit, setVisit] = useState(0);
  const [welcome, setWelcome] = useState<boolean | null>(null);
  const [startupFailed, setStartupFailed] = useState(false);
  const [retries, setRetries] = useState(0);
  const welcomeNow = useRef<boolean | null>(null);
  welcomeNow.current = welcome;

  useEffect(() => {
    let live = true;
    setStartupFailed(false);
    bridge.invoke<unknown>("welcome_pending").then(
      (pending) => live && setWelcome((known) => (known === null ? pending === true : known)),
      () => live && setStartupFailed(true),
    );
    return () => {
      live = false;
    };
  }, [bridge, retries]);

  const navigate = useCallback((to: SettingsSection, toIntent: SettingsIntent | null = null) => {
    setWelcome(false);
    setSection(to);
    setIntent(toIntent);
  }, []);

  useBackendEvent<boolean>("main:visible", (shown) => {
    if (shown === false) {
      setSection("general");
      setIntent(null);
      setBrowser(null);
      setVisit((n) => n + 1);
      return;
    }
    // A welcome finished while the page stayed loaded must not come back: ask again.
    if (shown === true && welcomeNow.current === true)
      bridge.invoke<unknown>("welcome_pending").then(
        (pending) => setWelcome((known) => (known === true ? pending === true : known)),
        () => undefined,
      );
  });

  useBackendEvent<SettingsNavigate>("settings:navigate", (route) => {
    navigate(asSection(route?.section) ?? "general", asIntent(route?.intent));
    setBrowser(typeof route?.browser === "string" ? route.browser : null);
    onNavigated();
  });

  return {
    section,
    setSection,
    intent,
    clearIntent: useCallback(() => setIntent(null), []),
    browser,
    clearBrowser: useCallback(() => setBrowser(null), []),
    navigate,
    visit,
    welcome,
    startupFailed,
    retryWelcome: useCallback(() => setRetries((n) => n + 1), []),
  };
}
