import { describe, expect, it } from "vitest";

import { makeTranslator } from "../../i18n/translate";
import type { TransformEntry } from "../transform_list";
import { groupTransforms, movePinned, quickTransforms, setShown, togglePinned } from "./transforms_model";

const entry = (id: string, category: string, input: string, key = id): TransformEntry => ({ id, category, input, i18nKey: `transform.${key}`, editsText: true });

const kList = [
  entry("upper", "casing", "text", "uppercase"),
  entry("lower", "casing", "text", "lowercase"),
  entry("sortLines", "lines", "text"),
  entry("trimLines", "lines", "text"),
  entry("qrEncode", "image", "text"),
  entry("ocrText", "image", "image"),
  entry("pathsFull", "files", "files"),
  entry("newGuid", "generators", "nothing"),
];

const en = makeTranslator("en");
const shape = (filter: string) =>
  groupTransforms(kList, filter, en).map((g) => [g.kind, g.captioned, g.sections.map((s) => [s.category, s.transforms.map((e) => e.id)])]);

describe("grouping with the filter", () => {
  it.each([
    [
      "no filter: every kind, captioned when it has several sections",
      "",
      [
        ["text", true, [["casing", ["upper", "lower"]], ["lines", ["sortLines", "trimLines"]], ["image", ["qrEncode"]]]],
        ["image", false, [["image", ["ocrText"]]]],
        ["files", false, [["files", ["pathsFull"]]]],
        ["nothing", false, [["generators", ["newGuid"]]]],
      ],
    ],
    // No transform's name holds "lines" whole except the section's caption: the section stays whole.
    ["a category's caption keeps its whole section", "lines", [["text", true, [["lines", ["sortLines", "trimLines"]]]]]],
    ["a name narrows to the transform", "upper", [["text", true, [["casing", ["upper"]]]]]],
    ["a kind's title keeps the kind whole", "generate", [["nothing", false, [["generators", ["newGuid"]]]]]],
    // Text transforms call their picture category "As a picture".
    ["the text kind's own caption for pictures", "as a picture", [["text", true, [["image", ["qrEncode"]]]]]],
    // An uncaptioned kind is not kept by its only section's caption.
    ["an uncaptioned section's caption does not count", "pictures", []],
    ["nothing matches", "zzz", []],
  ])("%s", (_, filter, expected) => {
    expect(shape(filter)).toEqual(expected);
  });
});

describe("showing, hiding and pinning", () => {
  it("hiding a pinned transform unpins it in the same change", () => {
    expect(setShown({ hidden: ["lower"], pinned: ["upper", "sortLines"] }, "upper", false)).toEqual({ hidden: ["lower", "upper"], pinned: ["sortLines"] });
  });
  it("showing takes it from the hidden list only", () => {
    expect(setShown({ hidden: ["lower", "upper"], pinned: ["sortLines"] }, "upper", true)).toEqual({ hidden: ["lower"], pinned: ["sortLines"] });
  });
  it("pinning a hidden transform shows it and appends it; pinning again unpins", () => {
    const pinned = togglePinned({ hidden: ["upper"], pinned: ["sortLines"] }, "upper");
    expect(pinned).toEqual({ hidden: [], pinned: ["sortLines", "upper"] });
    expect(togglePinned(pinned, "upper")).toEqual({ hidden: [], pinned: ["sortLines"] });
  });
});

describe("moving a pinned transform", () => {
  it.each([
    ["down past the next visible one only, over a filtered-out neighbour", ["a", "b", "c", "d"], ["a", "c", "d"], "a", 1, ["b", "c", "a", "d"]],
    ["up past the visible one before it", ["a", "b", "c", "d"], ["a", "c", "d"], "d", -1, ["a", "b", "d", "c"]],
    ["up over a hidden neighbour", ["a", "b", "c"], ["a", "c"], "c", -1, ["c", "a", "b"]],
    ["the first one up stays", ["a", "b"], ["a", "b"], "a", -1, ["a", "b"]],
    ["the last one down stays", ["a", "b"], ["a", "b"], "b", 1, ["a", "b"]],
  ] as const)("%s", (_, pinned, visible, id, step, expected) => {
    expect(movePinned(pinned, visible, id, step)).toEqual(expected);
  });
});

describe("quick transforms", () => {
  it.each([
    ["absent: the defaults", undefined, { text: "plainText", image: "ocrText", files: "pathsFull" }],
    ["a stored kind replaces its default only", { text: "upper" }, { text: "upper", image: "ocrText", files: "pathsFull" }],
    ["values that are no ids are ignored", { image: 3 }, { text: "plainText", image: "ocrText", files: "pathsFull" }],
  ])("%s", (_, stored, expected) => {
    expect(quickTransforms(stored)).toEqual(expected);
  });
});
