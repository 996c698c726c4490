// Colour texts ("#" and six lower-case hexadecimal digits) and their hue, saturation and value.

export interface Hsv {
  h: number;
  s: number;
  v: number;
}

/** Trimmed, one leading "#" dropped, exactly six hexadecimal digits: "#" and them in lower case. */
export function normalizeHex(text: string): string | undefined {
  const bare = text.trim().replace(/^#/, "");
  return /^[0-9a-fA-F]{6}$/.test(bare) ? `#${bare.toLowerCase()}` : undefined;
}

function channels(hex: string): [number, number, number] {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

export function hexToHsv(hex: string): Hsv {
  const [r, g, b] = channels(hex).map((c) => c / 255);
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  let h = 0;
  if (d > 0) {
    if (max === r) h = ((g - b) / d) % 6;
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  return { h: h >= 360 ? 0 : h, s: max === 0 ? 0 : d / max, v: max };
}

export function hsvToHex({ h, s, v }: Hsv): string {
  const f = (n: number) => {
    const k = (n + h / 60) % 6;
    return v - v * s * Math.max(0, Math.min(k, 4 - k, 1));
  };
  return `#${[f(5), f(3), f(1)].map((c) => Math.round(c * 255).toString(16).padStart(2, "0")).join("")}`;
}

/** Black on light colours, white on dark ones (relative luminance above 0.179). */
export function contrastText(hex: string): "#000000" | "#ffffff" {
  const [r, g, b] = channels(hex).map((c) => {
    const x = c / 255;
    return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.179 ? "#000000" : "#ffffff";
}
