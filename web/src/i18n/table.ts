import { kTextGroups } from "./texts";
import type { TextPairs } from "./texts/text_pairs";

// The page's one translation table: for each language a tree of groups whose leaves are texts,
// with the same dotted keys in German and English.

export interface TextTree {
  [part: string]: TextTree | string;
}

const kColumn = { en: 0, de: 1 } as const;

function languageTree(pairs: TextPairs, column: 0 | 1): TextTree {
  const tree: TextTree = {};
  for (const [part, value] of Object.entries(pairs))
    tree[part] = Array.isArray(value) ? (value as readonly string[])[column] : languageTree(value as TextPairs, column);
  return tree;
}

export const kTable: Record<string, TextTree> = Object.fromEntries(
  Object.entries(kColumn).map(([lang, column]) => [lang, languageTree(kTextGroups, column)]),
);
