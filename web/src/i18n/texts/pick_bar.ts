import type { TextPairs } from "./text_pairs";

// The `pickBar` texts: [English, German].
export const pickBar = {
  dim: ["Dim the screen", "Bildschirm abdunkeln"],
  help: ["Help", "Hilfe"],
  collapse: ["Collapse", "Einklappen"],
  expand: ["Expand", "Ausklappen"],
  close: ["Cancel (Esc)", "Abbrechen (Esc)"],
} as const satisfies TextPairs;
