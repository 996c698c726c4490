// The accent choices of the appearance settings and the picker's colours.

import type { TextKey } from "../i18n/translate";

export interface AccentPreset {
  value: string;
  labelKey: TextKey;
  swatch: string;
}

export const kAccentPresets: readonly AccentPreset[] = [
  { value: "quillmere", labelKey: "appearance.accentQuillmere", swatch: "#1f5fe0" },
  { value: "#6a4bd6", labelKey: "appearance.accentViolet", swatch: "#6a4bd6" },
  { value: "#2f7d32", labelKey: "appearance.accentGreen", swatch: "#2f7d32" },
  { value: "#c25400", labelKey: "appearance.accentOrange", swatch: "#c25400" },
  { value: "#5c6370", labelKey: "appearance.accentGraphite", swatch: "#5c6370" },
  {
    value: "windows",
    labelKey: "appearance.accentWindows",
    swatch: "conic-gradient(#f25022 0 25%, #7fba00 25% 50%, #ffb900 50% 75%, #00a4ef 75% 100%)",
  },
];

export const kMaxSavedAccents = 3;
export const kDefaultPickerColour = "#1f5fe0";

/** 8 columns by 6 rows, row by row: each column one hue from dark to light, the last a warm grey. */
export const kPickerGrid: readonly string[] = [
  "#7b281d", "#7b6f1d", "#417b1d", "#1d7b40", "#1d707b", "#1d297b", "#571d7b", "#52464e",
  "#9c3324", "#9c8d24", "#529c24", "#249c51", "#248e9c", "#24349c", "#6f249c", "#685962",
  "#b93c2b", "#b9a72b", "#61b92b", "#2bb960", "#2ba8b9", "#2b3eb9", "#832bb9", "#7b6975",
  "#d04a38", "#d0bc38", "#72d038", "#38d070", "#38bed0", "#384cd0", "#9638d0", "#8e7a87",
  "#d86859", "#d8c759", "#89d859", "#59d888", "#59c9d8", "#596ad8", "#a859d8", "#a1909b",
  "#df867a", "#dfd27a", "#a1df7a", "#7adfa0", "#7ad3df", "#7a87df", "#b97adf", "#b3a6af",
];
export const kPickerColumns = 8;

/** The grid cell an arrow key moves to: one cell or one row, clamped to the grid; a colour
 * outside the grid counts as the first cell. */
export function pickerGridStep(index: number, key: string): number | undefined {
  const from = index < 0 ? 0 : index;
  const step = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: kPickerColumns, ArrowUp: -kPickerColumns }[key];
  if (step === undefined) return undefined;
  return Math.min(kPickerGrid.length - 1, Math.max(0, from + step));
}

export interface AccentSettings {
  accent: string;
  savedAccents: string[];
}

export function isPresetAccent(accent: string): boolean {
  return kAccentPresets.some((p) => p.value === accent);
}

/** The settings after applying a colour from the picker. */
export function applyPickedAccent(current: AccentSettings, colour: string): AccentSettings {
  const picked = colour.toLowerCase();
  const preset = kAccentPresets.find((p) => p.swatch === picked);
  if (preset) return { accent: preset.value, savedAccents: current.savedAccents };
  const saved = [...current.savedAccents.filter((c) => c !== picked), picked].slice(-kMaxSavedAccents);
  return { accent: picked, savedAccents: saved };
}

/** The settings after removing a saved colour; the accent falls back when it was that one. */
export function removeSavedAccent(current: AccentSettings, colour: string): AccentSettings {
  return {
    accent: current.accent === colour ? "quillmere" : current.accent,
    savedAccents: current.savedAccents.filter((c) => c !== colour),
  };
}
