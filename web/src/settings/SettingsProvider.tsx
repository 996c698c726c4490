import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";

import { useBackend, useBackendEvent } from "../boot/BackendProvider";
import { currentLanguage, setLanguage } from "../i18n/translate";
import { SettingsViewContext, type SettingsPayload, type SettingsRecord } from "./settings_context";
import { SettingsStore, type SettingsError } from "./settings_store";

export interface SettingsView {
  view: SettingsPayload | null;
  error: SettingsError;
  saving: boolean;
  save(settings: SettingsRecord): Promise<SettingsPayload | null>;
  update(partial: SettingsRecord): Promise<SettingsPayload | null>;
  reload(): Promise<void>;
  isManaged(policy: string): boolean;
}

const SettingsStoreContext = createContext<SettingsStore | null>(null);

/** The window's one copy of the settings view, loaded at once and kept current by
 * `settings:changed`; the page speaks the view's language. */
export function SettingsProvider({ children }: { children: ReactNode }) {
  const bridge = useBackend();
  const [store] = useState(() => new SettingsStore(bridge));
  useBackendEvent<SettingsPayload>("settings:changed", (view) => store.receive(view));
  useEffect(() => {
    const follow = () => {
      const lang = store.state().view?.settings.language;
      if (typeof lang === "string" && lang !== currentLanguage()) setLanguage(lang);
    };
    const stop = store.subscribe(follow);
    void store.load();
    return () => {
      stop();
      store.close();
    };
  }, [store]);
  const snapshot = useSyncExternalStore(
    (changed) => store.subscribe(changed),
    () => store.state(),
  );
  const legacy = useMemo(() => ({ view: snapshot.view }), [snapshot.view]);
  return (
    <SettingsStoreContext.Provider value={store}>
      <SettingsViewContext.Provider value={legacy}>{children}</SettingsViewContext.Provider>
    </SettingsStoreContext.Provider>
  );
}

export function useSettingsView(): SettingsView {
  const store = useContext(SettingsStoreContext);
  if (!store) throw new Error("useSettingsView() must be used inside <SettingsProvider>");
  const snapshot = useSyncExternalStore(
    (changed) => store.subscribe(changed),
    () => store.state(),
  );
  return useMemo(
    () => ({
      ...snapshot,
      save: (settings: SettingsRecord) => store.save(settings),
      update: (partial: SettingsRecord) => store.update(partial),
      reload: () => store.load(),
      isManaged: (policy: string) => snapshot.view?.managed?.includes(policy) === true,
    }),
    [snapshot, store],
  );
}
