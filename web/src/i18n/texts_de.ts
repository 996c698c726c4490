export const kGerman = { time: { justNow: "gerade eben" } };
