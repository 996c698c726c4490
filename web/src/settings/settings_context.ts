import { createContext } from "react";

// The window's copy of the settings view, as the settings provider holds it. Views that only
// follow a setting read it from here and take the default while no provider or no view exists.

export interface SettingsRecord {
  theme?: string;
  language?: string;
  [key: string]: unknown;
}

export interface SettingsPayload {
  settings: SettingsRecord;
  applied?: boolean;
  managed?: string[];
  [key: string]: unknown;
}

export const SettingsViewContext = createContext<{ view: SettingsPayload | null } | null>(null);
