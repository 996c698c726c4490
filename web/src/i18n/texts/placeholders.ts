import type { TextPairs } from "./text_pairs";

// The `placeholders` texts: [English, German].
export const placeholders = {
  menu: ["Placeholder", "Platzhalter"],
  insert: ["Insert placeholder", "Platzhalter einfügen"],
  date: ["Date", "Datum"],
  dateFormat: ["Date, custom format", "Datum, eigenes Format"],
  time: ["Time", "Uhrzeit"],
  week: ["Week number", "Kalenderwoche"],
  weekday: ["Weekday", "Wochentag"],
  clipboard: ["Clipboard", "Zwischenablage"],
  help: ["About placeholders", "Über Platzhalter"],
  added: ["{name} added", "{name} eingefügt"],
  note: ["Contains placeholders: {kinds}.", "Enthält Platzhalter: {kinds}."],
  noteUnfilled: ["Unknown ones stay as written.", "Unbekannte bleiben, wie sie sind."],
  copiedNote: ["Copied: placeholders stay as written.", "Kopiert: Platzhalter bleiben, wie sie sind."],
  editHintCopied: ["Once saved, placeholders get filled in.", "Nach dem Speichern werden Platzhalter ausgefüllt."],
} as const satisfies TextPairs;
