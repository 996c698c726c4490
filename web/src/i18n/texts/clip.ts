import type { TextPairs } from "./text_pairs";

// The `clip` texts: [English, German].
export const clip = {
  typeText: ["Text", "Text"],
  typeImage: ["Image", "Bild"],
  filesCount: ["{count} files", "{count} Dateien"],
  fileOne: ["1 file", "1 Datei"],
  masked: ["Masked", "Verborgen"],
  maskedAs: ["Masked: {kind}", "Verborgen: {kind}"],
  maskedBy: {
    markedPrivate: ["Marked private", "Als privat markiert"],
    user: ["Masked", "Verborgen"],
    rule: ["Filter rule", "Filterregel"],
    template: {
      creditCard: ["Card number", "Kartennummer"],
      iban: ["IBAN", "IBAN"],
      email: ["Email address", "E-Mail-Adresse"],
      apiKey: ["API key", "API-Schlüssel"],
      jwt: ["Access token", "Zugriffstoken"],
      password: ["Password", "Passwort"],
    },
  },
} as const satisfies TextPairs;
