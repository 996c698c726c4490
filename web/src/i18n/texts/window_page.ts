import type { TextPairs } from "./text_pairs";

// The `windowPage` texts: a window whose own page is still to come. [English, German].
export const windowPage = {
  popup: ["Popup", "Popup"],
  settings: ["Settings", "Einstellungen"],
  notice: ["Notice", "Hinweis"],
  queue: ["Paste queue", "Einfügeliste"],
  pending: ["This window's page is still to come.", "Die Seite dieses Fensters kommt noch."],
} as const satisfies TextPairs;
