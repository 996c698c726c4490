import { describe, expect, it } from "vitest";

import { makeTranslator } from "../i18n/translate";
import { clipItem } from "../testing/clip_fixture";
import type { ClipAssignment, ClipListItem, FieldTarget } from "./clip_item";
import {
  clipLink,
  clipShortType,
  clipSourceLine,
  clipSourceName,
  clipText,
  clipTitle,
  clipTypeLabel,
  groupForPlace,
  kindGlyph,
  maskedLabel,
  placeKey,
  targetKey,
} from "./clip_labels";

const en = makeTranslator("en");
const de = makeTranslator("de");

const clip = clipItem;

describe("kind and type", () => {
  it.each<[string, Partial<ClipListItem>, string, string, string]>([
    ["text", {}, "text", "Text", "Text"],
    ["a masked picture", { kind: "image", masked: true }, "mask", "Image", "Image"],
    ["a picture with a caption", { kind: "image", imageLabel: "PNG · 1200 × 800" }, "picture", "Image", "1200 × 800"],
    ["a picture whose caption has no parts", { kind: "image", imageLabel: "Screenshot" }, "picture", "Image", "Image"],
    ["a picture whose last part is empty", { kind: "image", imageLabel: "PNG · " }, "picture", "Image", "Image"],
    ["a picture without a caption", { kind: "image" }, "picture", "Image", "Image"],
    ["one file", { kind: "files", fileCount: 1 }, "files", "1 file", "1 file"],
    ["three files", { kind: "files", fileCount: 3 }, "files", "3 files", "3 files"],
  ])("%s", (_what, fields, glyph, type, short) => {
    const item = clip(fields);
    expect([kindGlyph(item), clipTypeLabel(item, en), clipShortType(item, en)]).toEqual([glyph, type, short]);
  });

  it("speaks German too", () => {
    expect([clipTypeLabel(clip({ kind: "files", fileCount: 2 }), de), clipShortType(clip({ kind: "image" }), de)]).toEqual(["2 Dateien", "Bild"]);
  });
});

describe("masks", () => {
  it.each<[string, ClipListItem["maskedBy"], string]>([
    ["no reason", null, "Masked"],
    ["the user", { by: "user" }, "Masked"],
    ["marked private", { by: "markedPrivate" }, "Masked: Marked private"],
    ["a template", { by: "template", id: "creditCard" }, "Masked: Card number"],
    ["a template without its own text", { by: "template", id: "passport" }, "Masked: Filter rule"],
    ["a rule with a note", { by: "rule", note: "  Staff ids " }, "Masked: Staff ids"],
    ["a rule without a note", { by: "rule", note: "   " }, "Masked: Filter rule"],
    ["a rule with no note at all", { by: "rule" }, "Masked: Filter rule"],
  ])("masked by %s: %j", (_what, maskedBy, label) => {
    expect(maskedLabel(clip({ masked: true, maskedBy }), en)).toBe(label);
  });

  it.each<[string, Partial<ClipListItem>, string]>([
    ["its own title", { title: "Invoice", masked: true, maskedBy: { by: "markedPrivate" } }, "Invoice"],
    ["a masked clip without a title", { masked: true, maskedBy: { by: "template", id: "iban" } }, "Verborgen: IBAN"],
    ["the preview", { preview: "Hello there" }, "Hello there"],
  ])("the title is %s", (_what, fields, title) => {
    expect(clipTitle(clip(fields), de)).toBe(title);
  });
});

describe("text, source and link", () => {
  it.each<[Partial<ClipListItem>, string]>([
    [{ resolved: "filled", text: "{date}", preview: "p" }, "filled"],
    [{ text: "whole", preview: "p" }, "whole"],
    [{ preview: "p" }, "p"],
  ])("the text of %j is %j", (fields, text) => {
    expect(clipText(clip(fields))).toBe(text);
  });

  it.each<[string, Partial<ClipListItem>, string | null, string]>([
    ["a site and its browser", { sourceSite: "github.com", sourceApp: "Firefox" }, "github.com · Firefox", "github.com"],
    ["a site alone", { sourceSite: "github.com" }, "github.com", "github.com"],
    ["an app", { sourceApp: "Notepad" }, null, "Notepad"],
    ["a blank app", { sourceApp: "  " }, null, "Unknown app"],
    ["a written clip", { written: true, sourceApp: "Notepad" }, null, "Written by you"],
    ["the system's history", { windowsHistory: true, sourceSite: "x.org" }, "x.org", "Windows clipboard history"],
  ])("the source of %s", (_what, fields, line, name) => {
    const item = clip(fields);
    expect([clipSourceLine(item), clipSourceName(item, en)]).toEqual([line, name]);
  });

  it.each<[string, Partial<ClipListItem>, string | null]>([
    ["an address", { text: "  https://example.org/a?b=1 " }, "https://example.org/a?b=1"],
    ["any case of the scheme", { text: "HTTP://Example.org" }, "HTTP://Example.org"],
    ["an address and more words", { text: "https://example.org and more" }, null],
    ["another scheme", { text: "ftp://example.org" }, null],
    ["no host", { text: "http://" }, null],
    ["a masked address", { text: "https://example.org", masked: true }, null],
    ["a picture", { kind: "image", preview: "https://example.org" }, null],
  ])("the link of %s", (_what, fields, link) => {
    expect(clipLink(clip(fields))).toBe(link);
  });
});

const field = (key: string, place: { app?: string; domain?: string }): FieldTarget => ({ kind: "field", key, ...place });
const assigned = (...targets: ClipAssignment["target"][]) => targets.map((target, n) => ({ id: `a${n}`, target, schedule: null }));

describe("targets and places", () => {
  it.each<[ClipAssignment["target"], string, string]>([
    [{ kind: "app", name: " Notepad " }, "app:notepad", "app:notepad"],
    [{ kind: "site", domain: "GitHub.com" }, "site:github.com", "site:github.com"],
    [field("f1", { app: "Outlook", domain: "Mail.Example.org " }), "f1", "site:mail.example.org"],
    [field("f2", { app: " Outlook" }), "f2", "app:outlook"],
  ])("%j: target %j, place %j", (target, key, place) => {
    expect([targetKey(target), placeKey(target)]).toEqual([key, place]);
  });

  it("groups the clips of a place: assigned, under their first field, or only from here", () => {
    const email = field("email", { domain: "shop.example" });
    const name = field("name", { domain: "shop.example" });
    const elsewhere = field("other", { domain: "other.example" });
    const clips = [
      clip({ id: "direct", assignments: assigned({ kind: "site", domain: "shop.example" }, email) }),
      clip({ id: "both-fields", assignments: assigned(name, email) }),
      clip({ id: "from-here", assignments: assigned(elsewhere) }),
      clip({ id: "name-only", assignments: assigned(name) }),
    ];
    const groups = groupForPlace(clips, "site:shop.example", [email]);
    const ids = (list: ClipListItem[]) => list.map((c) => c.id);
    expect(ids(groups.inPopup)).toEqual(["direct"]);
    expect(ids(groups.fromHere)).toEqual(["from-here"]);
    // Listed once, under the field known first.
    expect(groups.fields.map((g) => [g.field.key, ids(g.clips)])).toEqual([
      ["email", ["both-fields"]],
      ["name", ["name-only"]],
    ]);
    expect(groups.known.map((f) => f.key)).toEqual(["email", "name"]);
  });

  it("fields new to the place come in the order met, and only fields with clips are listed", () => {
    const a = field("a", { app: "Outlook" });
    const b = field("b", { app: "Outlook" });
    const idle = field("idle", { app: "Outlook" });
    const groups = groupForPlace([clip({ id: "1", assignments: assigned(b) }), clip({ id: "2", assignments: assigned(a, b) })], "app:outlook", [idle]);
    expect(groups.known.map((f) => f.key)).toEqual(["idle", "b", "a"]);
    expect(groups.fields.map((g) => [g.field.key, g.clips.map((c) => c.id)])).toEqual([["b", ["1", "2"]]]);
  });
});
