import type { TextPairs } from "./text_pairs";

// The `welcome` texts: [English, German].
export const welcome = {
  title: ["Welcome to Quillmere", "Willkommen bei Quillmere"],
  lead: ["Everything you copy, back with one shortcut.", "Alles, was du kopierst, mit einem Tastenkürzel zurück."],
  start: ["Let's go", "Los geht's"],
  browser: ["Browser extension", "Browser-Erweiterung"],
  importing: ["Importing …", "Wird importiert …"],
  finishError: ["Could not finish setup. Try again.", "Die Einrichtung konnte nicht abgeschlossen werden. Versuche es erneut."],
  placement: ["Popup position", "Position des Popups"],
  placementFirst: ["Choose where the popup opens first", "Wähle zuerst, wo das Popup aufgeht"],
  windowsHistory: ["Import the entries from the Windows clipboard history", "Einträge aus dem Windows-Zwischenablageverlauf importieren"],
  windowsHistoryOff: ["Turn off Windows history", "Windows-Verlauf ausschalten"],
  winVRestartTitle: ["Win + V works only after an Explorer restart", "Win + V funktioniert erst nach einem Neustart des Explorers"],
  winVRestartBody: ["Open File Explorer windows will close. With “Later”, Win + V works after the next sign-in.", "Offene Explorer-Fenster werden geschlossen. Mit „Später“ funktioniert Win + V nach der nächsten Anmeldung."],
  winVRestartNow: ["Restart now", "Jetzt neu starten"],
  winVRestartLater: ["Later", "Später"],
} as const satisfies TextPairs;
