import type { TextPairs } from "./text_pairs";

// The `common` texts: [English, German].
export const common = {
  removeOf: ["Remove {name}", "Entfernen: {name}"],
  unavailable: ["Unavailable", "Nicht verfügbar"],
  appName: ["Quillmere", "Quillmere"],
  add: ["Add", "Hinzufügen"],
  cancel: ["Cancel", "Abbrechen"],
  confirm: ["Confirm", "Bestätigen"],
  close: ["Close", "Schließen"],
  minimize: ["Minimize", "Minimieren"],
  maximize: ["Maximize", "Maximieren"],
  restore: ["Restore", "Wiederherstellen"],
  on: ["On", "Ein"],
  off: ["Off", "Aus"],
  remove: ["Remove", "Entfernen"],
  decrease: ["Decrease", "Verringern"],
  increase: ["Increase", "Erhöhen"],
  clear: ["Clear", "Leeren"],
  failed: ["That did not work. Try again.", "Das hat nicht geklappt. Versuche es erneut."],
} as const satisfies TextPairs;
