import type { TextPairs } from "./text_pairs";

// The `edit` texts: [English, German].
export const edit = {
  title: ["Edit clip", "Clip bearbeiten"],
  field: ["Text of the clip", "Text des Clips"],
  paste: ["Paste", "Einfügen"],
  save: ["Save", "Speichern"],
  revert: ["Restore original", "Original wiederherstellen"],
  transform: ["Transform", "Umwandeln"],
  transformMenu: ["Transform the text", "Text umwandeln"],
  transformed: ["{name} applied", "{name} angewendet"],
  ruleMatch: ["Not saved – a privacy rule matches", "Nicht gespeichert – eine Datenschutzregel trifft zu"],
  tooLarge: ["Not saved – the text is larger than 1 MB", "Nicht gespeichert – der Text ist größer als 1 MB"],
  empty: ["Empty text", "Leerer Text"],
} as const satisfies TextPairs;
