import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { makeTranslator } from "../../i18n/translate";
import { FakeBridge } from "../../testing/fake_bridge";
import { NoticeController, previewAnnouncement, reminderRoute, reminderWhen, type FieldPreview, type RouteFacts } from "./notice_model";

const en = makeTranslator("en");
const de = makeTranslator("de");

const preview = (fields: Partial<FieldPreview> = {}): FieldPreview => ({
  showing: 1,
  acceptKey: ["Tab"],
  toggleKey: ["Ctrl", "Space"],
  text: { kind: "text", text: "Kind regards" },
  position: null,
  announce: "shown",
  ...fields,
});

describe("what the notice window reads out", () => {
  it.each([
    [{ day: "Mon", minute: 545 }, en, "Monday 9:05"],
    [{ day: "Sun", minute: 1440 + 61 }, en, "Sunday 1:01"],
    [{ day: "Fri", minute: 0 }, de, "Freitag 0:00"],
  ])("the reminder's time %j", (card, t, expected) => {
    expect(reminderWhen(card, t)).toBe(expected);
  });

  it.each<[string, RouteFacts | null, string]>([
    ["the hotkey", { hotkeyParts: ["Ctrl", "Shift", "Q"] }, "Ctrl + Shift + Q opens the popup, where the clip is at the top."],
    ["Win+V while its route works", { hotkeyParts: ["Win", "V"], winV: { route: "hook" } }, "Win + V opens the popup, where the clip is at the top."],
    ["the tray when Win+V is unavailable", { hotkeyParts: ["Win", "V"], winV: { route: "unavailable" } }, "Open the popup from the Quillmere icon in the notification area; the clip is at the top."],
    ["the tray without a hotkey", { hotkeyParts: [""] }, "Open the popup from the Quillmere icon in the notification area; the clip is at the top."],
    ["the tray before the settings are known", null, "Open the popup from the Quillmere icon in the notification area; the clip is at the top."],
  ])("the route names %s", (_, facts, expected) => {
    expect(reminderRoute(facts, en)).toBe(expected);
  });

  it.each<[string, FieldPreview, string]>([
    ["a shown preview", preview(), "Quillmere preview: Kind regards. Tab inserts, Esc hides."],
    ["one of several", preview({ position: { index: 2, count: 3 } }), "Quillmere preview 2 of 3: Kind regards. Tab inserts, Ctrl + Space shows the next, Esc hides."],
    ["an offered clip", preview({ announce: "available" }), "Quillmere: clip Kind regards for this field. Ctrl + Space shows it."],
    ["several offered clips", preview({ announce: "available", position: { index: 1, count: 4 } }), "Quillmere: 4 clips for this field, first Kind regards. Ctrl + Space shows them."],
    ["a masked clip", preview({ text: { kind: "masked", maskedBy: { by: "markedPrivate" } } }), "Quillmere preview: Masked: Marked private. Tab inserts, Esc hides."],
    ["an insertion", preview({ announce: "inserted" }), "Inserted"],
    ["a search hit", preview({ search: { above: false, hits: [{ text: "a" }, { text: "b" }], selected: 1 } }), "QuillmereSearch: b. Tab inserts, Esc takes it back."],
    ["a search without hits", preview({ search: { above: true, hits: [], selected: 0 } }), "QuillmereSearch: no clip fits."],
  ])("%s", (_, p, expected) => {
    expect(previewAnnouncement(p, en)).toBe(expected);
  });
});

describe("the notice window's notices", () => {
  let bridge: FakeBridge;
  let notice: NoticeController;
  const spoken = () => bridge.log.filter((e) => e.command === "notice_announce").map((e) => e.args.text);

  beforeEach(async () => {
    vi.useFakeTimers();
    bridge = new FakeBridge("notice");
    notice = new NoticeController({ bridge, translator: () => en, routeFacts: () => ({ hotkeyParts: ["Ctrl", "Q"] }) });
    await notice.start();
  });

  afterEach(() => {
    notice.stop();
    vi.useRealTimers();
  });

  it("says it is ready only once it hears toasts and reminders", () => {
    expect(bridge.listening("notice:show")).toBe(1);
    expect(bridge.listening("notice:reminder")).toBe(1);
    expect(bridge.commands()).toContain("notice_ready");
  });

  it("lets a copy confirmation go after 1200 ms", () => {
    bridge.emit("notice:copied", 7);
    expect(notice.snapshot().notice).toEqual({ kind: "copied", showing: 7 });
    vi.advanceTimersByTime(1199);
    expect(notice.snapshot().notice).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(notice.snapshot().notice).toBeNull();
    expect(spoken()).toEqual(["Copied"]);
  });

  it("keeps a put-back toast and dismisses it before putting back", () => {
    bridge.emit("notice:show", { message: { key: "toast.queuePutBackOffer", putBack: 42 }, corner: "topRight" });
    vi.advanceTimersByTime(60_000);
    expect(notice.snapshot().notice?.kind).toBe("toast");
    notice.toastAction();
    expect(bridge.commands().filter((c) => c === "notice_dismiss" || c === "queue_put_back")).toEqual(["notice_dismiss", "queue_put_back"]);
    expect(bridge.log.find((e) => e.command === "queue_put_back")?.args).toEqual({ token: 42 });
  });

  it("keeps a plain toast under the pointer, then lets it go 3400 ms after the pointer leaves", () => {
    bridge.emit("notice:show", { message: { key: "toast.copyFailed" } });
    vi.advanceTimersByTime(1000);
    notice.hover(true);
    vi.advanceTimersByTime(10_000);
    expect(notice.snapshot().notice?.kind).toBe("toast");
    notice.hover(false);
    vi.advanceTimersByTime(3399);
    expect(notice.snapshot().notice?.kind).toBe("toast");
    vi.advanceTimersByTime(1);
    expect(notice.snapshot().notice).toBeNull();
    expect(bridge.log.filter((e) => e.command === "notice_hover").map((e) => e.args.hovered)).toEqual([true, false]);
  });

  it.each([
    ["a settings link", { key: "toast.copyFailed", settingsLink: { section: "keys" } }],
    ["a help page", { key: "toast.hotkeyConflict", args: { hotkey: "Ctrl+Q" } }],
  ])("keeps a toast with %s", (_, message) => {
    bridge.emit("notice:show", { message });
    vi.advanceTimersByTime(60_000);
    expect(notice.snapshot().notice?.kind).toBe("toast");
  });

  it("clears a preview only by its own showing number, and a hint by any", () => {
    bridge.emit("notice:preview", preview({ showing: 5 }));
    bridge.emit("notice:clear", 4);
    expect(notice.snapshot().notice?.kind).toBe("preview");
    bridge.emit("notice:clear", 5);
    expect(notice.snapshot().notice).toBeNull();
    bridge.emit("notice:show", { message: { key: "toast.fieldPick.hint", args: { keys: ["Ctrl", "Enter"] } }, hint: true });
    bridge.emit("notice:clear", 99);
    expect(notice.snapshot().notice).toBeNull();
  });

  it("reads a hint once, not again when it only collapses", () => {
    const hint = { message: { key: "toast.fieldPick.hint", args: { keys: ["Ctrl", "Enter"] } }, hint: true };
    bridge.emit("notice:show", hint);
    bridge.emit("notice:show", { ...hint, collapsed: true });
    expect(spoken()).toEqual(["Click an input field With the keyboard: tab into the field, then press Ctrl + Enter"]);
    expect(notice.snapshot().notice).toMatchObject({ kind: "hint", collapsed: true });
  });

  it("reads a second arrival of the same reminder again without making a new card", () => {
    const card = { id: "r1", title: null, place: "Outlook", day: "Tue", minute: 600, more: 0, announce: true };
    bridge.emit("notice:reminder", card);
    const first = notice.snapshot().notice;
    bridge.emit("notice:reminder", card);
    expect(notice.snapshot().notice).toMatchObject({ kind: "reminder", arrival: first?.kind === "reminder" ? first.arrival : -1 });
    bridge.emit("notice:reminder", { ...card, minute: 601 });
    expect(notice.snapshot().notice).toMatchObject({ kind: "reminder", arrival: 3 });
    expect(spoken()).toEqual([
      "Quillmere reminder, Tuesday 10:00: Saved clip for Outlook. Ctrl + Q opens the popup, where the clip is at the top.",
      "Quillmere reminder, Tuesday 10:00: Saved clip for Outlook. Ctrl + Q opens the popup, where the clip is at the top.",
      "Quillmere reminder, Tuesday 10:01: Saved clip for Outlook. Ctrl + Q opens the popup, where the clip is at the top.",
    ]);
  });

  it("speaks an announcement without showing it, and empties on hiding", () => {
    bridge.emit("notice:preview", preview({ showing: 2 }));
    bridge.emit("notice:announce", preview({ announce: "hidden" }));
    expect(notice.snapshot().notice?.kind).toBe("preview");
    expect(notice.snapshot().said?.text).toBe("Preview hidden");
    bridge.emit("notice:hidden", null);
    expect(notice.snapshot().notice).toBeNull();
  });
});
