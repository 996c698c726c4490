// Texts as the settings search compares them: accents and case dropped, everything that is not a
// letter or a digit a blank, and each character kept at its place, so a range found in the
// normalised title is the same range in the title as shown.

const kLetterOrDigit = /^[\p{L}\p{N}]+$/u;
const kMark = /\p{M}/gu;

function normaliseCharacter(ch: string): string {
  const code = ch.charCodeAt(0);
  if (code < 0x80) {
    if ((code >= 0x30 && code <= 0x39) || (code >= 0x61 && code <= 0x7a)) return ch;
    if (code >= 0x41 && code <= 0x5a) return String.fromCharCode(code + 32);
    return " ";
  }
  const stripped = ch.normalize("NFD").replace(kMark, "").toLowerCase();
  const one = [...stripped].length === 1 ? stripped : ch.toLowerCase();
  return one.length === ch.length && kLetterOrDigit.test(one) ? one : " ".repeat(ch.length);
}

/** The text with every character normalised in place; the result has the text's length. */
export function normaliseText(text: string): string {
  let out = "";
  for (const ch of text) out += normaliseCharacter(ch);
  return out;
}

/** Normalised, with runs of blanks made one and the ends trimmed. */
export function normaliseCollapsed(text: string): string {
  return normaliseText(text).replace(/ +/g, " ").trim();
}

/** The query as the search compares it. */
export const normaliseQuery = normaliseCollapsed;

export interface TextWord {
  word: string;
  start: number;
}

/** The maximal runs of letters and digits of a normalised text, with their positions. */
export function textWords(normalised: string): TextWord[] {
  const words: TextWord[] = [];
  const pattern = /[^ ]+/g;
  for (let m = pattern.exec(normalised); m !== null; m = pattern.exec(normalised)) words.push({ word: m[0], start: m.index });
  return words;
}

/** Where `q` first starts the text or follows a blank in it; -1 when nowhere. */
export function occursAtWordStart(text: string, q: string): number {
  for (let at = text.indexOf(q); at >= 0; at = text.indexOf(q, at + 1)) if (at === 0 || text[at - 1] === " ") return at;
  return -1;
}

/** The edits a query word may be away from a word: 2 from 8 characters on, 1 from 4, else none. */
export function allowedEdits(word: string): number {
  return word.length >= 8 ? 2 : word.length >= 4 ? 1 : 0;
}

// Rows for the distance, kept between calls: a keystroke compares many short words.
let rows = [new Int32Array(64), new Int32Array(64), new Int32Array(64)];

/** Whether the restricted Damerau–Levenshtein distance (insert, delete, substitute, swap two
 * neighbours; each 1) between a and the first `bLength` characters of b is at most `limit`.
 * Stops once a whole row is beyond it. */
export function withinEdits(a: string, b: string, limit: number, bLength: number = b.length): boolean {
  const n = Math.min(bLength, b.length);
  if (Math.abs(a.length - n) > limit) return false;
  const width = n + 1;
  if (rows[0].length < width) rows = [new Int32Array(width), new Int32Array(width), new Int32Array(width)];
  let [before, previous, current] = rows;
  for (let j = 0; j < width; j++) previous[j] = j;
  for (let i = 1; i <= a.length; i++) {
    current[0] = i;
    let rowMin = i;
    const ai = a.charCodeAt(i - 1);
    for (let j = 1; j <= n; j++) {
      const bj = b.charCodeAt(j - 1);
      let value = previous[j - 1] + (ai === bj ? 0 : 1);
      if (previous[j] + 1 < value) value = previous[j] + 1;
      if (current[j - 1] + 1 < value) value = current[j - 1] + 1;
      if (i > 1 && j > 1 && ai === b.charCodeAt(j - 2) && a.charCodeAt(i - 2) === bj && before[j - 2] + 1 < value) value = before[j - 2] + 1;
      current[j] = value;
      if (value < rowMin) rowMin = value;
    }
    if (rowMin > limit) return false;
    [before, previous, current] = [previous, current, before];
  }
  return previous[n] <= limit;
}
