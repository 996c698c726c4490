import { useEffect, useSyncExternalStore } from "react";

import type { BackendBridge } from "../bridge";
import { useBackend, useBackendEvent } from "../boot/BackendProvider";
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

export const kSettingsSections: readonly SettingsSection[] = ["general", "keys", "transforms", "privacy", "browser", "appearance", "sync", "transfer"];

export function sectionAvailable(section: SettingsSection, capabilities: Capabilities | null | undefined): boolean {
  return section !== "sync" || capabilities?.sync === true;
}

export function availableSection(section: SettingsSection, capabilities: Capabilities | null | undefined): SettingsSection {
  return sectionAvailable(section, capabilities) ? section : "general";
}
