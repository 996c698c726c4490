import { kGerman } from "./texts_de";
import { kEnglish } from "./texts_en";

// The page's one translation table: the same dotted keys in German and English.

export interface TextTree {
  [part: string]: TextTree | string;
}

export const kTable: Record<string, TextTree> = { de: kGerman, en: kEnglish };
