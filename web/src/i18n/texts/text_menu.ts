import type { TextPairs } from "./text_pairs";

// The `textMenu` texts: [English, German].
export const textMenu = {
  label: ["Edit", "Bearbeiten"],
  undo: ["Undo", "Rückgängig"],
  cut: ["Cut", "Ausschneiden"],
  copy: ["Copy", "Kopieren"],
  paste: ["Paste", "Einfügen"],
  delete: ["Delete", "Löschen"],
  selectAll: ["Select all", "Alles auswählen"],
  hidden: ["Not for passwords", "Nicht bei Passwörtern"],
} as const satisfies TextPairs;
