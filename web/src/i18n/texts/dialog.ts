import type { TextPairs } from "./text_pairs";

// The `dialog` texts: [English, German].
export const dialog = {
  clearHistory: {
    pending: ["Clearing history …", "Verlauf wird geleert …"],
    failed: ["Could not clear the history. Try again.", "Der Verlauf konnte nicht geleert werden. Versuche es erneut."],
    title: ["Clear the history?", "Verlauf leeren?"],
    confirm: ["Clear the history", "Verlauf leeren"],
  },
  pruneHistory: {
    title: ["Delete {n} clips?", "{n} Clips löschen?"],
    titleOne: ["Delete 1 clip?", "1 Clip löschen?"],
    titleUnknown: ["Delete clips?", "Clips löschen?"],
    age: ["They are older than {period}.", "Sie sind älter als {period}."],
    ageOne: ["It is older than {period}.", "Er ist älter als {period}."],
    limit: ["They are the oldest beyond {max}.", "Es sind die ältesten über {max} hinaus."],
    limitOne: ["It is the oldest beyond {max}.", "Es ist der älteste über {max} hinaus."],
    confirm: ["Delete", "Löschen"],
  },
} as const satisfies TextPairs;
