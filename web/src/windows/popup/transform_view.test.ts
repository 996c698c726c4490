import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { makeTranslator } from "../../i18n/translate";
import {
  contentTransforms,
  filterTransforms,
  plainTextChoices,
  transformNameOf,
  transformsForKind,
  type TransformEntry,
} from "../../settings/transform_list";
import { clipItem } from "../../testing/clip_fixture";
import { FakeBridge } from "../../testing/fake_bridge";
import { kTransformCatalogue } from "../../testing/transform_catalogue";
import { transformEntries, type TransformFits, type TransformListEntry } from "./transform_model";
import { TransformSession } from "./transform_session";

const en = makeTranslator("en");
const text = (ids: string[]): TransformEntry[] => ids.map((id) => ({ id, category: "casing", i18nKey: `transform.${id}`, input: "text", editsText: true }));
const ids = (entries: TransformListEntry[]) => entries.map((e) => (e.type === "transform" ? e.transform.id : `${e.type}${e.type === "more" ? e.count : ""}`));
const twelve = text(["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"]);
const list = (over: Partial<Parameters<typeof transformEntries>[0]>) =>
  ids(transformEntries({ catalogue: twelve, clip: { kind: "text", masked: false }, filter: "", fits: {}, pinned: [], hidden: [], expanded: false, ...over }, en));

describe("the transform-list helpers", () => {
  it.each([
    ["text", 29],
    ["image", 3],
    ["files", 5],
  ])("a %s clip takes its own kind's transforms and the generators (%i)", (kind, count) => {
    expect(transformsForKind(kTransformCatalogue, kind)).toHaveLength(count);
  });

  it("the plain-text choices leave out plainText and keep the generators", () => {
    const choices = plainTextChoices(kTransformCatalogue).map((e) => e.id);
    expect(choices).not.toContain("plainText");
    expect(choices).toContain("newGuid");
    expect(choices).not.toContain("ocrText");
  });

  it.each([
    ["text", []],
    ["image", ["ocrText", "qrRead"]],
    ["files", ["pathsFull", "pathsName", "pathsQuoted", "pathsSlash"]],
  ])("the content transforms of %s", (kind, expected) => {
    expect(contentTransforms(kTransformCatalogue, kind).map((e) => e.id)).toEqual(expected);
  });

  it.each([
    ["  UPPER ", ["upper"]],
    ["json", ["jsonPretty", "jsonMinify"]],
    ["duplicate", ["dedupeLines"]],
    ["", kTransformCatalogue.map((e) => e.id)],
  ])("filtering by %j matches the translated name or the id", (query, expected) => {
    expect(filterTransforms(kTransformCatalogue, query, en).map((e) => e.id)).toEqual(expected);
  });

  it("names an unknown id by itself", () => {
    expect(transformNameOf("upper", kTransformCatalogue, en)).toBe("UPPERCASE");
    expect(transformNameOf("gone", kTransformCatalogue, en)).toBe("gone");
  });
});

describe("the transform list", () => {
  it("shows ten visible transforms whole and folds the eleventh with its neighbour", () => {
    expect(list({ catalogue: twelve.slice(0, 10) })).toEqual(["a", "b", "c", "d", "e", "f", "g", "h", "i", "j"]);
    expect(list({ catalogue: twelve.slice(0, 11) })).toEqual(["a", "b", "c", "d", "e", "f", "g", "h", "i", "more2"]);
  });

  it("expands into the tail and a closing entry", () => {
    expect(list({ catalogue: twelve.slice(0, 11), expanded: true })).toEqual([...["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"], "less"]);
  });

  it("puts pinned transforms that fit first in pinned order, a pinned misfit in the tail", () => {
    const fits: TransformFits = { c: "misfit", b: "suited", l: "unchanged" };
    expect(list({ catalogue: twelve.slice(0, 5), fits, pinned: ["e", "c", "d"] })).toEqual(["e", "d", "b", "a", "more1"]);
    expect(list({ catalogue: twelve.slice(0, 5), fits, pinned: ["e", "c", "d"], expanded: true })).toEqual(["e", "d", "b", "a", "c", "less"]);
  });

  it("sends weak and hidden transforms to the tail, weak first", () => {
    expect(list({ catalogue: twelve.slice(0, 4), fits: { a: "unchanged" }, hidden: ["b"], expanded: true })).toEqual(["c", "d", "a", "b", "less"]);
  });

  it("keeps the catalogue order without fits or pins", () => {
    expect(list({ catalogue: twelve.slice(0, 3) })).toEqual(["a", "b", "c"]);
  });

  it("lists every match of a filter, hidden ones last, with nothing folded", () => {
    const many = text(Array.from({ length: 14 }, (_, i) => `x${i}`));
    const shown = list({ catalogue: many, filter: "x1", hidden: ["x1"], fits: { x10: "misfit" } });
    expect(shown).toEqual(["x11", "x12", "x13", "x10", "x1"]);
  });

  it("gives a masked clip, or none, only the transforms that read nothing", () => {
    const masked = transformEntries({ catalogue: kTransformCatalogue, clip: { kind: "text", masked: true }, filter: "", fits: {}, pinned: ["upper"], hidden: [], expanded: false }, en);
    expect(ids(masked)).toEqual(["newGuid"]);
    expect(ids(transformEntries({ catalogue: kTransformCatalogue, clip: null, filter: "", fits: {}, pinned: [], hidden: [], expanded: false }, en))).toEqual(["newGuid"]);
  });

  it("numbers the first nine transform entries only", () => {
    const entries = transformEntries({ catalogue: twelve, clip: { kind: "text", masked: false }, filter: "", fits: {}, pinned: [], hidden: [], expanded: true }, en);
    expect(entries.map((e) => (e.type === "transform" ? e.digit : null))).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, null, null, null, null]);
  });
});

describe("the transform session", () => {
  let bridge: FakeBridge;
  let session: TransformSession;
  let said: string[];
  let remembered: string[];
  const clip = clipItem({ id: "c".repeat(32), kind: "text", preview: "hello" });

  beforeEach(() => {
    vi.useFakeTimers();
    bridge = new FakeBridge("popup");
    said = [];
    remembered = [];
    bridge
      .answer("transform_list", { value: kTransformCatalogue })
      .answer("transform_preview", (args) => ({ ok: true, text: `${args.transform}(hello)`, error: null }));
    session = new TransformSession({ bridge, announce: (t) => said.push(t), remember: (id) => remembered.push(id), translator: () => en });
  });

  afterEach(() => {
    session.dispose();
    vi.useRealTimers();
  });

  const previews = () => bridge.log.filter((e) => e.command === "transform_preview").map((e) => e.args.transform);
  const settle = () => vi.advanceTimersByTimeAsync(0);

  it("keeps the list out of sight until the fits come, and fits after 300 ms do not reorder it", async () => {
    bridge.hold("transform_fits").answer("transform_fits", { value: { sha256: "suited" } });
    session.open(clip);
    await settle();
    expect(session.snapshot().decided).toBe(false);
    await vi.advanceTimersByTimeAsync(300);
    expect(session.snapshot().decided).toBe(true);
    const before = ids([...session.snapshot().entries]);
    bridge.release("transform_fits");
    await settle();
    expect(ids([...session.snapshot().entries])).toEqual(before);
    expect(before[0]).toBe("upper");
  });

  it("orders by fits that come in time and keeps them for the clip", async () => {
    bridge.answer("transform_fits", { value: { sha256: "suited" } });
    session.open(clip);
    await settle();
    expect(ids([...session.snapshot().entries])[0]).toBe("sha256");
    session.close();
    session.open(clip);
    expect(session.snapshot().decided).toBe(true);
    expect(bridge.log.filter((e) => e.command === "transform_fits")).toHaveLength(1);
  });

  it("asks previews one at a time, the selected one first", async () => {
    bridge.answer("transform_fits", { value: {} }).hold("transform_preview");
    session.open(clip);
    await settle();
    expect(previews()).toEqual(["upper"]);
    session.select(4);
    bridge.release("transform_preview");
    bridge.hold("transform_preview");
    await settle();
    expect(previews()).toEqual(["upper", "snakeCase"]);
    bridge.release("transform_preview");
    bridge.hold("transform_preview");
    await settle();
    expect(previews()).toEqual(["upper", "snakeCase", "lower"]);
  });

  it.each([
    ["Enter on the second entry pastes its text", (s: TransformSession) => (s.select(1), s.activate()), [["paste_text", { text: "lower(hello)", sourceClipId: "c".repeat(32) }]]],
    ["Alt+3 pastes the third transform", (s: TransformSession) => s.pasteAt(3), [["paste_text", { text: "camelCase(hello)", sourceClipId: "c".repeat(32) }]]],
    ["the copy button copies with the row's rectangle", (s: TransformSession) => s.copy({ x: 1, y: 2, width: 3, height: 4 }), [["copy_text", { text: "upper(hello)", sourceClipId: "c".repeat(32), anchor: { x: 1, y: 2, width: 3, height: 4 } }]]],
  ])("%s", async (_, act, expected) => {
    bridge.answer("transform_fits", { value: {} });
    session.open(clip);
    await vi.advanceTimersByTimeAsync(50);
    act(session);
    const sent = bridge.log.filter((e) => ["paste_text", "copy_text", "paste_transformed_image", "copy_transformed_image"].includes(e.command));
    expect(sent.map((e) => [e.command, e.args])).toEqual(expected);
    expect(remembered).toEqual(["c".repeat(32)]);
  });

  it("pastes a picture result by its transform and a generator's result without a clip", async () => {
    bridge
      .answer("transform_fits", { value: {} })
      .answer("transform_preview", (args) => (args.transform === "qrEncode" ? { ok: true, text: "", error: null, imageDataUrl: "data:image/png;base64,AA==" } : { ok: true, text: "guid", error: null }));
    session.open(clip);
    session.setFilter("qr");
    await vi.advanceTimersByTimeAsync(50);
    session.activate(0);
    session.setFilter("guid");
    await vi.advanceTimersByTimeAsync(50);
    session.activate(0);
    const sent = bridge.log.filter((e) => e.command.startsWith("paste_"));
    expect(sent.map((e) => [e.command, e.args])).toEqual([
      ["paste_transformed_image", { transform: "qrEncode", clipId: "c".repeat(32) }],
      ["paste_text", { text: "guid", sourceClipId: null }],
    ]);
    expect(bridge.log.find((e) => e.command === "transform_preview" && e.args.transform === "newGuid")?.args.clipId).toBeNull();
  });

  it("does nothing on Enter for a failed preview, an error or an unchanged transform, and asks a failed one again when selected", async () => {
    bridge
      .answer("transform_fits", { value: { lower: "unchanged" } })
      .answer("transform_preview", (args) => {
        if (args.transform === "upper") return Promise.reject("gone");
        return args.transform === "camelCase" ? { ok: false, text: "", error: "invalidJson" } : { ok: true, text: "x", error: null };
      });
    session.open(clip);
    await vi.advanceTimersByTimeAsync(50);
    expect(session.snapshot().failed.has("upper")).toBe(true);
    expect(session.menuState()).toEqual({ enabled: false, hint: "Could not transform – please try again" });
    session.activate();
    session.select(session.snapshot().entries.findIndex((e) => e.type === "transform" && e.transform.id === "camelCase"));
    expect(session.menuState().hint).toBe("Not valid JSON");
    session.activate();
    const unchanged = session.snapshot().entries.findIndex((e) => e.type === "transform" && e.transform.id === "lower");
    session.activate(unchanged);
    expect(bridge.log.filter((e) => e.command === "paste_text")).toEqual([]);
    const asked = previews().filter((id) => id === "upper").length;
    session.select(0);
    await settle();
    expect(previews().filter((id) => id === "upper").length).toBe(asked + 1);
  });

  it("folds and unfolds with the more and less entries", async () => {
    bridge.answer("transform_fits", { value: {} });
    session.open(clip);
    await settle();
    const entries = session.snapshot().entries;
    expect(entries.at(-1)).toEqual({ type: "more", count: 20 });
    session.activate(entries.length - 1);
    expect(session.snapshot().entries.at(-1)).toEqual({ type: "less" });
    session.activate(session.snapshot().entries.length - 1);
    expect(session.snapshot().entries.at(-1)?.type).toBe("more");
  });

  it("reads out the number of matches 500 ms after the filter stops changing, once per text", async () => {
    bridge.answer("transform_fits", { value: {} });
    session.open(clip);
    session.setFilter("j");
    await vi.advanceTimersByTimeAsync(400);
    session.setFilter("js");
    await vi.advanceTimersByTimeAsync(499);
    expect(said).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(said).toEqual(["2 results"]);
    session.setFilter("zzz");
    await vi.advanceTimersByTimeAsync(500);
    session.setFilter("json");
    await vi.advanceTimersByTimeAsync(500);
    expect(said).toEqual(["2 results", "No matching transform", "2 results"]);
  });

  it("drops the previews of the clip it left", async () => {
    bridge
      .answer("transform_fits", { value: {} })
      .answer("transform_preview", (args) => ({ ok: true, text: String(args.clipId), error: null }))
      .hold("transform_preview");
    session.open(clip);
    await settle();
    session.setClip(clipItem({ id: "d".repeat(32), preview: "other" }));
    bridge.release("transform_preview");
    await settle();
    const texts = new Set([...session.snapshot().previews.values()].map((p) => p.text));
    expect(texts).toEqual(new Set(["d".repeat(32)]));
  });
});
