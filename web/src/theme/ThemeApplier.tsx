import { useContext, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";

import { useBackend, useBackendEvent } from "../boot/BackendProvider";
import { SettingsViewContext } from "../settings/settings_context";
import { applyTheme, darkFor, themeInEffect, themeSetting, type ThemeInEffect, type ThemeRecord } from "./theme_record";

const kDarkQuery = "(prefers-color-scheme: dark)";

function subscribeSystemDark(changed: () => void) {
  const query = matchMedia(kDarkQuery);
  query.addEventListener("change", changed);
  return () => query.removeEventListener("change", changed);
}

const systemDark = () => matchMedia(kDarkQuery).matches;

/** Puts the program's theme on the page: the theme record from `theme:changed` (or, when no
 * event came first, the answer of `theme_current`), with light or dark following the setting and
 * the system preference at once, before the program's next record. */
export function useThemeApplier(): ThemeInEffect {
  const bridge = useBackend();
  const settings = useContext(SettingsViewContext);
  const setting = themeSetting(settings?.view?.settings.theme);
  const system = useSyncExternalStore(subscribeSystemDark, systemDark);
  const [held, setHeld] = useState<ThemeRecord | null>(null);
  const eventArrived = useRef(false);

  useBackendEvent<ThemeRecord>("theme:changed", (record) => {
    eventArrived.current = true;
    setHeld(record);
  });

  useEffect(() => {
    let live = true;
    bridge.invoke<ThemeRecord>("theme_current").then(
      (record) => live && !eventArrived.current && record && setHeld(record),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);

  const seen = useRef({ setting, system });
  useEffect(() => {
    if (seen.current.setting === setting && seen.current.system === system) return;
    seen.current = { setting, system };
    setHeld((record) => (record ? { ...record, dark: darkFor(setting, system) } : record));
  }, [setting, system]);

  const theme = themeInEffect(held, setting, system);
  const { dark, accent, backdrop, windowsBorder } = theme;
  useLayoutEffect(() => {
    applyTheme(document.documentElement, { dark, accent, backdrop, windowsBorder });
  }, [dark, accent, backdrop, windowsBorder]);
  return theme;
}

export function ThemeApplier({ children }: { children: ReactNode }) {
  useThemeApplier();
  return children;
}
