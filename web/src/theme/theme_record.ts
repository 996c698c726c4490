// The theme the program sends (`theme_current`, `theme:changed`) and how it lands on the page.

export interface AccentVariant {
  accent?: string;
  accentHover?: string;
  accentPress?: string;
  onAccent?: string;
  accentTint?: string;
}

export interface AccentPalette {
  light?: AccentVariant;
  dark?: AccentVariant;
  markTop?: string;
}

export type Backdrop = "none" | "mica" | "acrylic";

export interface ThemeRecord {
  dark: boolean;
  accent?: AccentPalette | null;
  backdrop?: Backdrop;
  windowsBorder?: boolean;
}

export interface ThemeInEffect {
  dark: boolean;
  accent: AccentPalette | null;
  backdrop: Backdrop;
  windowsBorder: boolean;
}

export type ThemeSetting = "system" | "light" | "dark";

export function themeSetting(value: unknown): ThemeSetting {
  return value === "light" || value === "dark" ? value : "system";
}

/** Dark or light as the setting says, before the program's record for it arrives. */
export function darkFor(setting: ThemeSetting, systemDark: boolean): boolean {
  return setting === "system" ? systemDark : setting === "dark";
}

export function themeInEffect(held: ThemeRecord | null, setting: ThemeSetting, systemDark: boolean): ThemeInEffect {
  return {
    dark: held ? held.dark === true : darkFor(setting, systemDark),
    accent: held?.accent ?? null,
    backdrop: held?.backdrop === "mica" || held?.backdrop === "acrylic" ? held.backdrop : "none",
    windowsBorder: held?.windowsBorder === true,
  };
}

/** The eight accent properties set inline on the root; a missing value clears its property so
 * the stylesheet's own value applies. */
export function accentProperties(theme: ThemeInEffect): [string, string | undefined][] {
  const palette = theme.accent;
  const mode = theme.dark ? palette?.dark : palette?.light;
  return [
    ["--accent", mode?.accent],
    ["--accent-hover", mode?.accentHover],
    ["--accent-press", mode?.accentPress],
    ["--on-accent", mode?.onAccent],
    ["--accent-tint", mode?.accentTint],
    ["--accent-light", palette?.light?.accent],
    ["--accent-dark", palette?.dark?.accent],
    ["--mark-top", palette?.markTop],
  ];
}

export function applyTheme(root: HTMLElement, theme: ThemeInEffect) {
  root.setAttribute("data-theme", theme.dark ? "dark" : "light");
  root.setAttribute("data-backdrop", theme.backdrop);
  if (theme.windowsBorder) root.setAttribute("data-windows-border", "");
  else root.removeAttribute("data-windows-border");
  for (const [name, value] of accentProperties(theme)) {
    if (typeof value === "string" && value !== "") root.style.setProperty(name, value);
    else root.style.removeProperty(name);
  }
}
