// How a website icon is drawn without the page: the letter and its colour when there is no
// picture, the box's sizes, and whether a picture is too dark for a dark surface.

export const kSiteLetterColours = ["#0f6cbd", "#5c2e91", "#8764b8", "#c239b3", "#bf0077", "#c50f1f", "#ca5010", "#8e562e", "#498205", "#0b6a0b", "#038387", "#005b70"] as const;

/** The first character after a leading "www." label, upper-cased. */
export function siteLetter(domain: string): string {
  const name = domain.replace(/^www\./i, "");
  const first = [...name][0] ?? "";
  return first.toLocaleUpperCase();
}

/** The same domain always gets the same colour: a 31-based hash of its code points. */
export function siteLetterColour(domain: string): string {
  let hash = 0;
  for (const char of domain) hash = (hash * 31 + char.codePointAt(0)!) >>> 0;
  return kSiteLetterColours[hash % kSiteLetterColours.length];
}

export function siteIconBox(size: number): { fontSize: number; radius: number } {
  return { fontSize: Math.round(size * 0.6), radius: Math.max(3, Math.round(size / 4)) };
}

/** The size of a badge on an icon of this size. */
export function badgeSize(size: number): number {
  return Math.max(10, Math.round(size * 0.45));
}

export const kDarkTestSize = 16;

/** RGBA pixels: dark when the opaque ones (alpha ≥ 128) are at least 5 % of all and their mean
 * luminance is below a quarter. */
export function pixelsLookDark(rgba: ArrayLike<number>): boolean {
  const pixels = Math.floor(rgba.length / 4);
  let opaque = 0;
  let luminance = 0;
  for (let at = 0; at < pixels * 4; at += 4) {
    if (rgba[at + 3] < 128) continue;
    opaque++;
    luminance += (0.2126 * rgba[at] + 0.7152 * rgba[at + 1] + 0.0722 * rgba[at + 2]) / 255;
  }
  return pixels > 0 && opaque >= pixels * 0.05 && luminance / opaque < 0.25;
}

/** Draws a loaded picture at 16 × 16 and tests it; a picture that cannot be read is not dark. */
export function imageLooksDark(image: CanvasImageSource): boolean {
  try {
    const canvas = document.createElement("canvas");
    canvas.width = kDarkTestSize;
    canvas.height = kDarkTestSize;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    if (!context) return false;
    context.drawImage(image, 0, 0, kDarkTestSize, kDarkTestSize);
    return pixelsLookDark(context.getImageData(0, 0, kDarkTestSize, kDarkTestSize).data);
  } catch {
    return false;
  }
}
