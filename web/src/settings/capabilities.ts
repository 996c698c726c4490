import { useEffect, useSyncExternalStore } from "react";

import type { BackendBridge } from "../bridge";
import { useBackend, useBackendEvent } from "../boot/BackendProvider";
import { setSuperKey } from "../i18n/translate";
import type { SettingsSection } from "../help/help_marks";

// What this build of the program offers, asked once a view needs it and again whenever the
// update state changes; the last answer is kept for the page's life and shown at once.

export interface Capabilities {
  channel?: string;
  sync?: boolean;
  [field: string]: unknown;
}

interface Held {
  value: Capabilities | null;
  listeners: Set<() => void>;
}

const kHeld = new WeakMap<object, Held>();

function held(bridge: object): Held {
  let entry = kHeld.get(bridge);
  if (!entry) kHeld.set(bridge, (entry = { value: null, listeners: new Set() }));
  return entry;
}

/** Asks `app_capabilities` and keeps the answer; a failure keeps what was kept. */
export function refreshCapabilities(bridge: Pick<BackendBridge, "invoke">): Promise<void> {
  return bridge.invoke<Capabilities>("app_capabilities").then(
    (answer) => {
      if (typeof answer !== "object" || answer === null) return;
      const entry = held(bridge);
      entry.value = answer;
      for (const listener of [...entry.listeners]) listener();
    },
    () => undefined,
  );
}

export function keptCapabilities(bridge: object): Capabilities | null {
  return held(bridge).value;
}

export function useCapabilities(): Capabilities | null {
  const bridge = useBackend();
  const value = useSyncExternalStore(
    (changed) => {
      const entry = held(bridge);
      entry.listeners.add(changed);
      return () => void entry.listeners.delete(changed);
    },
    () => held(bridge).value,
  );
  useEffect(() => void refreshCapabilities(bridge), [bridge]);
  useBackendEvent("update:changed", () => void refreshCapabilities(bridge));
  return value;
}

/** Whether Windows' own features are there to set: the Mica backdrop, Windows' clipboard history
 * and its cloud, pasting pictures as files into Explorer. Not on a Linux X11 desktop; while the
 * capabilities are unknown the settings stay as they are. */
export function windowsFeatures(capabilities: Capabilities | null | undefined): boolean {
  return capabilities?.desktop !== "x11";
}

/** Names the Windows key Super in every text while the program runs on a Linux X11 desktop. */
export function useDesktopKeyNames() {
  const x11 = useCapabilities()?.desktop === "x11";
  useEffect(() => setSuperKey(x11), [x11]);
}

export const kSettingsSections: readonly SettingsSection[] = ["general", "keys", "transforms", "privacy", "browser", "appearance", "sync", "transfer"];

export function sectionAvailable(section: SettingsSection, capabilities: Capabilities | null | undefined): boolean {
  return section !== "sync" || capabilities?.sync === true;
}

export function availableSection(section: SettingsSection, capabilities: Capabilities | null | undefined): SettingsSection {
  return sectionAvailable(section, capabilities) ? section : "general";
}
