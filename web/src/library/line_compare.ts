// The editor's comparison of a clip's text with its first version, line by line: a longest common
// subsequence of equal lines, then rows that put each removed line beside an added one.

export type LineKind = "same" | "removed" | "added";

export interface CompareCell {
  kind: LineKind;
  text: string;
}

/** One row of the table; a side without a line is null. */
export interface CompareRow {
  before: CompareCell | null;
  after: CompareCell | null;
}

/** Beyond this many cells the table would cost too much: every line counts as changed. */
export const kMaxCompareCells = 4_000_000;

export const splitLines = (text: string) => text.split(/\r?\n/);

/** The lines in order, each marked same, removed or added. */
export function compareLines(before: readonly string[], after: readonly string[]): CompareCell[] {
  const n = before.length;
  const m = after.length;
  if (n * m > kMaxCompareCells) return [...before.map((text) => ({ kind: "removed" as const, text })), ...after.map((text) => ({ kind: "added" as const, text }))];
  // Lines as numbers, so the table compares numbers, not texts.
  const ids = new Map<string, number>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) ids.set(line, (id = ids.size));
    return id;
  };
  const a = Int32Array.from(before, idOf);
  const b = Int32Array.from(after, idOf);
  // lcs[i * w + j]: the longest common subsequence of before[i..] and after[j..].
  const w = m + 1;
  const lcs = new Uint32Array((n + 1) * w);
  for (let i = n - 1; i >= 0; i--) {
    const row = i * w;
    const below = row + w;
    const ai = a[i];
    for (let j = m - 1; j >= 0; j--) {
      if (ai === b[j]) lcs[row + j] = lcs[below + j + 1] + 1;
      else {
        const down = lcs[below + j];
        const right = lcs[row + j + 1];
        lcs[row + j] = down >= right ? down : right;
      }
    }
  }
  const out: CompareCell[] = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (before[i] === after[j]) {
      out.push({ kind: "same", text: before[i] });
      i++;
      j++;
    } else if (lcs[(i + 1) * w + j] >= lcs[i * w + j + 1]) out.push({ kind: "removed", text: before[i++] });
    else out.push({ kind: "added", text: after[j++] });
  }
  while (i < n) out.push({ kind: "removed", text: before[i++] });
  while (j < m) out.push({ kind: "added", text: after[j++] });
  return out;
}

/** Rows of the table: a same line fills both sides; between two, the k-th removed line stands
 * beside the k-th added one. */
export function compareRows(cells: readonly CompareCell[]): CompareRow[] {
  const rows: CompareRow[] = [];
  let removed: CompareCell[] = [];
  let added: CompareCell[] = [];
  const flush = () => {
    for (let k = 0; k < Math.max(removed.length, added.length); k++) rows.push({ before: removed[k] ?? null, after: added[k] ?? null });
    removed = [];
    added = [];
  };
  for (const cell of cells) {
    if (cell.kind === "same") {
      flush();
      rows.push({ before: cell, after: cell });
    } else (cell.kind === "removed" ? removed : added).push(cell);
  }
  flush();
  return rows;
}
