import { useCallback, useEffect, useRef, useState } from "react";

import { useBackend, useBackendEvent } from "../../boot/BackendProvider";
import type { CommandName } from "../../commands";
import { appIconCache } from "../../icons/app_icon_cache";
import { kInstallMemoryMs, kPollMs, pollingDue, readBrowsers, type BrowserRow } from "./browser_model";

export interface BrowserOverview {
  /** Null until the first answer. */
  browsers: BrowserRow[] | null;
  loadFailed: boolean;
  installFailed: boolean;
  reload(): void;
  install(key: string): void;
  switchOn(key: string): void;
}

/** The browsers with the extension's state: asked for on mount, on `browsers:changed` and every
 * 3 s while a browser is on its way to a connection (an installation started here counts for
 * five minutes even while the extension is not found yet), the latest request winning. */
export function useBrowserOverview(): BrowserOverview {
  const bridge = useBackend();
  const [browsers, setBrowsers] = useState<BrowserRow[] | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [installFailed, setInstallFailed] = useState(false);
  const [installing, setInstalling] = useState<ReadonlySet<string>>(() => new Set());
  const serial = useRef(0);
  const forget = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  const load = useCallback(() => {
    const mine = ++serial.current;
    bridge.invoke<unknown>("browser_overview").then(
      (answer) => {
        if (mine !== serial.current) return;
        const rows = readBrowsers(answer);
        if (!rows) {
          setLoadFailed(true);
          return;
        }
        setBrowsers(rows);
        setLoadFailed(false);
        void appIconCache.refresh();
      },
      () => mine === serial.current && setLoadFailed(true),
    );
  }, [bridge]);

  useEffect(() => {
    load();
    const timers = forget.current;
    return () => {
      serial.current++;
      timers.forEach((timer) => clearTimeout(timer));
      timers.clear();
    };
  }, [load]);
  useBackendEvent("browsers:changed", () => load());

  const due = browsers !== null && pollingDue(browsers, installing);
  useEffect(() => {
    if (!due) return;
    const timer = setInterval(load, kPollMs);
    return () => clearInterval(timer);
  }, [due, load]);

  const remember = (key: string) => {
    setInstalling((old) => new Set(old).add(key));
    clearTimeout(forget.current.get(key));
    const timer = setTimeout(() => {
      forget.current.delete(key);
      setInstalling((old) => {
        const next = new Set(old);
        next.delete(key);
        return next;
      });
    }, kInstallMemoryMs);
    forget.current.set(key, timer);
  };

  const run = (command: CommandName, key: string, then?: () => void) => {
    setInstallFailed(false);
    bridge.invoke(command, { browser: key }).then(
      () => then?.(),
      () => setInstallFailed(true),
    );
  };

  return {
    browsers,
    loadFailed,
    installFailed,
    reload: load,
    install: (key) => run("browser_install_extension", key, () => remember(key)),
    switchOn: (key) => run("browser_open_extensions", key),
  };
}
