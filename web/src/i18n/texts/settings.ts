import type { TextPairs } from "./text_pairs";

// The `settings` texts: [English, German].
export const settings = {
  search: {
    button: ["Search settings (Ctrl+F)", "Einstellungen durchsuchen (Strg+F)"],
    label: ["Search settings", "Einstellungen durchsuchen"],
    noMatch: ["No matches", "Keine Treffer"],
    recent: ["Recent", "Zuletzt"],
    common: ["Common", "Häufig"],
    navigate: ["to navigate", "zum Navigieren"],
    select: ["to select", "zum Auswählen"],
    close: ["to close", "zum Schließen"],
  },
  help: ["Help", "Hilfe"],
  helpTitle: ["Open help", "Hilfe öffnen"],
  feedback: ["Feedback", "Feedback"],
  loadError: ["Settings could not be loaded. Try again.", "Die Einstellungen konnten nicht geladen werden. Versuche es erneut."],
  saveError: ["Your change could not be saved. The previous setting is still in use.", "Deine Änderung konnte nicht gespeichert werden. Die vorherige Einstellung gilt weiter."],
  retry: ["Reload settings", "Einstellungen neu laden"],
  tab: {
    general: ["General", "Allgemein"],
    keys: ["Shortcuts", "Tastenkürzel"],
    transforms: ["Transforms", "Umwandlungen"],
    privacy: ["Privacy", "Datenschutz"],
    browser: ["Browser", "Browser"],
    appearance: ["Appearance", "Darstellung"],
    sync: ["Sync", "Synchronisierung"],
    transfer: ["Import & export", "Import & Export"],
  },
  startupLoading: ["Loading Quillmere …", "Quillmere wird geladen …"],
  startupError: ["Quillmere could not finish loading. Try again.", "Quillmere konnte nicht fertig laden. Versuche es erneut."],
  startupRetry: ["Try again", "Erneut versuchen"],
  helpError: ["Could not open help. Try again.", "Die Hilfe konnte nicht geöffnet werden. Versuche es erneut."],
  feedbackError: ["Could not open the feedback page. Try again.", "Die Feedback-Seite konnte nicht geöffnet werden. Versuche es erneut."],
} as const satisfies TextPairs;
