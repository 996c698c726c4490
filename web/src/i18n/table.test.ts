import { describe, expect, it } from "vitest";

import { kTable, type TextTree } from "./table";

// The whole table: every key in both languages, with the same blanks, and texts only at leaves.

function leaves(tree: TextTree, prefix = ""): Map<string, string> {
  const found = new Map<string, string>();
  for (const [part, value] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${part}` : part;
    if (typeof value === "string") found.set(key, value);
    else for (const [k, v] of leaves(value, key)) found.set(k, v);
  }
  return found;
}

const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

const german = leaves(kTable.de);
const english = leaves(kTable.en);

describe("the translation table", () => {
  it("holds exactly the same keys in German and English", () => {
    expect([...english.keys()].sort()).toEqual([...german.keys()].sort());
    expect(german.size).toBeGreaterThan(1400);
  });

  it("gives every key the same placeholders in both languages", () => {
    const differing = [...german].filter(([key, de]) => placeholders(de).join() !== placeholders(english.get(key) ?? "").join());
    expect(differing.map(([key]) => key)).toEqual([]);
  });

  it("has keys of two to four parts and no empty text", () => {
    for (const table of [german, english])
      for (const [key, text] of table) {
        expect(key.split(".").length, key).toBeGreaterThanOrEqual(2);
        expect(key.split(".").length, key).toBeLessThanOrEqual(4);
        expect(text.trim(), key).not.toBe("");
      }
  });

  it("writes the product's name as Quillmere", () => {
    expect(kTable.de.common).toMatchObject({ appName: "Quillmere" });
    expect(kTable.en.common).toMatchObject({ appName: "Quillmere" });
  });
});
