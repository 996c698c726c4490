import type { TextPairs } from "./text_pairs";

// The `notice` texts: [English, German].
export const notice = {
  preview: {
    announce: ["Quillmere preview: {name}. {keys} inserts, Esc hides.", "Quillmere-Vorschau: {name}. {keys} fügt ein, Esc blendet aus."],
    announceOf: ["Quillmere preview {index} of {count}: {name}. {keys} inserts, {next} shows the next, Esc hides.", "Quillmere-Vorschau {index} von {count}: {name}. {keys} fügt ein, {next} zeigt den nächsten, Esc blendet aus."],
    available: ["Quillmere: clip {name} for this field. {keys} shows it.", "Quillmere: Clip {name} für dieses Feld. {keys} zeigt ihn."],
    availableOf: ["Quillmere: {count} clips for this field, first {name}. {keys} shows them.", "Quillmere: {count} Clips für dieses Feld, zuerst {name}. {keys} zeigt sie."],
    inserted: ["Inserted", "Eingefügt"],
    hidden: ["Preview hidden", "Vorschau ausgeblendet"],
  },
  search: {
    noHits: ["No clip fits", "Kein Clip passt"],
    announce: ["QuillmereSearch: {name}. Tab inserts, Esc takes it back.", "QuillmereSearch: {name}. Tab fügt ein, Esc nimmt es zurück."],
    announceNone: ["QuillmereSearch: no clip fits.", "QuillmereSearch: kein Clip passt."],
  },
} as const satisfies TextPairs;
