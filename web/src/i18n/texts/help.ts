import type { TextPairs } from "./text_pairs";

// The `help` texts: [English, German].
export const help: TextPairs = {
  ctrlClick: ["Ctrl+click: Read in help", "Strg+Klick: In der Hilfe nachlesen"],
};
