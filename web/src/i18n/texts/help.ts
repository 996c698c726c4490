import type { TextPairs } from "./text_pairs";

// The `help` texts: [English, German].
export const help = {
  ctrlClick: ["Ctrl+click: Read in help", "Strg+Klick: In der Hilfe nachlesen"],
} as const satisfies TextPairs;
