import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ClipListItem } from "../../clips/clip_item";
import { makeTranslator, setLanguage, type TextArgs, type TextKey } from "../../i18n/translate";
import { clipItem } from "../../testing/clip_fixture";
import { FakeBridge } from "../../testing/fake_bridge";
import type { Toasts } from "../../toast/ToastProvider";
import type { ToastOptions } from "../../toast/toast_host";
import { PopupController } from "./popup_controller";
import { keyAction } from "./popup_keys";
import type { HereRecord, PopupStateAnswer, QueueEntry } from "./popup_model";

// The popup's controller against a scripted bridge, on fake timers: the requests it makes, the
// answers it drops, the selection it keeps, and what it shows and says.

const en = makeTranslator("en");
const id = (n: number) => n.toString(16).padStart(32, "0");
const clip = (n: number, fields: Partial<ClipListItem> = {}) => clipItem({ id: id(n), preview: `clip ${n}`, createdAt: new Date().toISOString(), ...fields });

class FakeToasts implements Toasts {
  shown: { id: number; text: string; options?: ToastOptions }[] = [];
  said: string[] = [];
  private next = 1;
  show(text: string, options?: ToastOptions) {
    const id = this.next++;
    this.shown.push({ id, text, options });
    return id;
  }
  showKey(key: TextKey, args?: TextArgs, options?: ToastOptions) {
    return this.show(en(key, args), options);
  }
  showError(key: TextKey, args?: TextArgs) {
    return this.show(en(key, args), { status: "error" });
  }
  announce(text: string) {
    this.said.push(text);
  }
  announceKey(key: TextKey, args?: TextArgs) {
    this.said.push(en(key, args));
  }
  dismiss() {}
  last() {
    return this.shown[this.shown.length - 1];
  }
  texts() {
    return this.shown.map((t) => t.text);
  }
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function popupState(fields: Partial<PopupStateAnswer> = {}): PopupStateAnswer {
  return {
    isIndexing: false,
    totalCount: 3,
    hotkey: "Win+V",
    keybindings: {},
    hiddenTransforms: [],
    pinnedTransforms: [],
    quickTransforms: { text: "plainText", image: "ocrText", files: "pathsFull" },
    chips: [],
    windowsHistory: 0,
    clipsWithoutOwnRules: 0,
    clipboardClip: null,
    queue: [],
    ...fields,
  };
}

const hereOf = (clips: ClipListItem[], fields: Partial<HereRecord> = {}): HereRecord => ({
  clips: clips.map((c) => ({ clip: c, due: false, reminded: false, names: ["Notepad"] })),
  names: ["Notepad"],
  folders: [],
  forms: [],
  place: { kind: "app", name: "Notepad" },
  opening: 7,
  ...fields,
});

let bridge: FakeBridge;
let toasts: FakeToasts;
let popup: PopupController;
let toastOnScreen: number | null;

const settle = () => vi.advanceTimersByTimeAsync(0);
const selectedKey = () => popup.derived().selected?.key;
const press = (chord: string) => {
  const action = keyAction(chord, popup.keyContext());
  if (action) popup.run(action);
  return action;
};
const calls = (command: string) => bridge.log.filter((entry) => entry.command === command);

async function open(results: ClipListItem[], here: HereRecord | null = null) {
  bridge.answer("popup_state", { value: popupState() }).answer("query_clips", { value: results }).answer("popup_assigned", { value: here });
  popup = new PopupController(bridge, toasts, {
    focusSearch: () => undefined,
    rowsPerPage: () => 5,
    rowRect: () => ({ x: 0, y: 0, width: 400, height: 44 }),
    selectedText: () => "",
    currentToastId: () => toastOnScreen,
  });
  await popup.start();
  await vi.advanceTimersByTimeAsync(200);
}

beforeEach(() => {
  vi.useFakeTimers();
  setLanguage("en");
  bridge = new FakeBridge("popup");
  toasts = new FakeToasts();
  toastOnScreen = null;
});

afterEach(() => {
  popup?.stop();
  vi.useRealTimers();
});

describe("opening and the here record", () => {
  it("a here record arriving after ArrowDown keeps the chosen clip selected", async () => {
    bridge.hold("popup_assigned");
    await open([clip(1), clip(2), clip(3)], hereOf([clip(7)]));
    expect(selectedKey()).toBe(`clip:${id(1)}`);
    press("ArrowDown");
    expect(selectedKey()).toBe(`clip:${id(2)}`);
    bridge.release("popup_assigned");
    await settle();
    expect(popup.derived().list.rows[0].key).toBe(`clip:${id(7)}`);
    expect(selectedKey()).toBe(`clip:${id(2)}`);
  });

  it("a here record arriving before any key leaves the newest history clip selected", async () => {
    await open([clip(1), clip(2)], hereOf([clip(7)]));
    expect(popup.derived().list.rows.map((r) => r.key)).toEqual([`clip:${id(7)}`, `clip:${id(1)}`, `clip:${id(2)}`]);
    expect(selectedKey()).toBe(`clip:${id(1)}`);
  });

  it("holds the list back until the here answer or 150 ms, and ignores row keys meanwhile", async () => {
    bridge.hold("popup_assigned");
    bridge.answer("popup_state", { value: popupState() }).answer("query_clips", { value: [clip(1)] });
    popup = new PopupController(bridge, toasts, { focusSearch: () => undefined, rowsPerPage: () => 5, rowRect: () => null, selectedText: () => "", currentToastId: () => null });
    await popup.start();
    await vi.advanceTimersByTimeAsync(100);
    expect(popup.derived().list.rows).toEqual([]);
    expect(press("Enter")).toBeNull();
    await vi.advanceTimersByTimeAsync(60);
    expect(popup.derived().list.rows.map((r) => r.key)).toEqual([`clip:${id(1)}`]);
  });

  it("announces a reminded clip when the list is on screen, shows it as a toast while searching", async () => {
    const reminded = hereOf([clip(7, { title: "Standup notes" })]);
    reminded.clips[0].reminded = true;
    await open([clip(1)], reminded);
    expect(toasts.said).toContain("Reminder: Standup notes is at the top, Home selects it");
    popup.setSearch("x");
    const twice = hereOf([clip(7), clip(8)]);
    twice.clips.forEach((c) => (c.reminded = true));
    bridge.answer("popup_assigned", { value: twice });
    bridge.emit("popup:reminded", null);
    await settle();
    expect(toasts.texts()).toContain("Reminder: clip 8 – top of the full list");
  });
});

describe("the query", () => {
  it("drops a late answer to an older query", async () => {
    await open([]);
    const answers: ReturnType<typeof deferred<ClipListItem[]>>[] = [];
    bridge.answer("query_clips", () => {
      const d = deferred<ClipListItem[]>();
      answers.push(d);
      return d.promise;
    });
    popup.setSearch("a");
    await vi.advanceTimersByTimeAsync(80);
    popup.setSearch("ab");
    await vi.advanceTimersByTimeAsync(80);
    expect(calls("query_clips").slice(-2).map((c) => (c.args.query as { search: string }).search)).toEqual(["a", "ab"]);
    answers[1].resolve([clip(2)]);
    await settle();
    answers[0].resolve([clip(1)]);
    await settle();
    expect(popup.snapshot().results.map((c) => c.id)).toEqual([id(2)]);
  });

  it("typing fast sends one query after the 80 ms pause", async () => {
    await open([]);
    const before = calls("query_clips").length;
    for (const text of ["f", "fo", "foo"]) {
      popup.setSearch(text);
      await vi.advanceTimersByTimeAsync(30);
    }
    await vi.advanceTimersByTimeAsync(80);
    expect(calls("query_clips").slice(before).map((c) => (c.args.query as { search?: string }).search)).toEqual(["foo"]);
  });

  it.each([
    [200, "200 or more results"],
    [1, "1 result"],
    [0, "No results"],
    [5, "5 results"],
  ])("%i results are announced as %j, 500 ms later", async (count, text) => {
    await open([clip(1)]);
    expect(toasts.said).toEqual([]);
    bridge.answer("query_clips", { value: Array.from({ length: count }, (_, n) => clip(100 + n)) });
    popup.setSearch("a");
    await vi.advanceTimersByTimeAsync(80 + 499);
    expect(toasts.said).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(toasts.said).toEqual([text]);
    bridge.emit("clips:changed", null);
    await vi.advanceTimersByTimeAsync(1000);
    expect(toasts.said).toEqual([text]);
  });
});

describe("keys", () => {
  it("Escape goes back to the list, resets filters, closes the folder, unsticks, then closes", async () => {
    const here = hereOf([clip(7), clip(8)]);
    await open([clip(1)], here);
    popup.searchPressed();
    press("Escape");
    expect(popup.snapshot().focus).toBe("list");
    popup.setFilters({ kind: "text" });
    press("Escape");
    expect(popup.snapshot().filters.kind).toBe("any");
    expect(toasts.said).toContain("Filters reset");
    await vi.advanceTimersByTimeAsync(100);
    press("Home");
    press("Enter");
    expect(popup.snapshot().folder?.key).toBe("here");
    press("Escape");
    expect(popup.snapshot().folder).toBeNull();
    await vi.advanceTimersByTimeAsync(10);
    expect(selectedKey()).toBe("here");
    bridge.emit("popup:sticky", true);
    press("Escape");
    expect(calls("popup_set_sticky").at(-1)?.args).toEqual({ sticky: false });
    bridge.emit("popup:sticky", false);
    press("Escape");
    expect(calls("popup_close").at(-1)?.args).toEqual({ restoreFocus: true });
  });

  it("a typed letter in the list shows the search hint once", async () => {
    await open([clip(1)]);
    popup.capturedKey({ key: "a", code: "KeyA", ctrlKey: false, altKey: false, shiftKey: false, metaKey: false });
    popup.capturedKey({ key: "b", code: "KeyB", ctrlKey: false, altKey: false, shiftKey: false, metaKey: false });
    expect(toasts.texts()).toEqual(["Press Ctrl+F to search"]);
    expect(popup.snapshot().search).toBe("");
  });

  it("captured keys type into the search with dead keys, select all and delete", async () => {
    await open([clip(1)]);
    const k = (key: string, code: string, more = {}) => popup.capturedKey({ key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...more });
    press("Ctrl+KeyF");
    k("Dead", "Equal", { dead: "´" });
    k("e", "KeyE");
    k("t", "KeyT");
    expect(popup.snapshot().search).toBe("ét");
    k("a", "KeyA", { ctrlKey: true });
    expect(popup.snapshot().searchSelected).toBe(true);
    k("x", "KeyX");
    expect(popup.snapshot().search).toBe("x");
    k("a", "KeyA", { ctrlKey: true });
    k("Delete", "Delete");
    expect(popup.snapshot().search).toBe("");
  });

  it("captured Ctrl+C copies the selected search text", async () => {
    await open([clip(1)]);
    press("Ctrl+KeyF");
    popup.setSearch("secret words");
    popup.capturedKey({ key: "a", code: "KeyA", ctrlKey: true, altKey: false, shiftKey: false, metaKey: false });
    popup.capturedKey({ key: "c", code: "KeyC", ctrlKey: true, altKey: false, shiftKey: false, metaKey: false });
    expect(calls("copy_text").map((c) => c.args)).toEqual([{ text: "secret words", sourceClipId: null, anchor: null }]);
    expect(calls("copy_clip")).toEqual([]);
  });

  it("a row menu by Shift+F10 and a typed letter runs the item", async () => {
    await open([clip(1), clip(2)]);
    press("Shift+F10");
    expect(popup.snapshot().menu?.items.map((i) => i.id)).toEqual(["paste", "copy", "edit", "mask", "delete"]);
    expect(toasts.said.at(-1)).toBe("Clip actions: Paste");
    press("d");
    expect(toasts.said.at(-1)).toBe("Delete");
    press("Enter");
    await settle();
    expect(calls("delete_clip").map((c) => c.args)).toEqual([{ id: id(1) }]);
  });
});

describe("the paste queue", () => {
  const entry = (n: number, c: ClipListItem): QueueEntry => ({ entry: n, position: n, clip: c, formField: null });

  it("a queued entry pasted twice quickly pastes once", async () => {
    await open([clip(1)]);
    bridge.hold("paste_clip").answer("paste_clip", { value: "pasted" }).answer("queue_remove", { value: [] });
    const queued = entry(4, clip(1));
    popup.pasteEntry(queued);
    popup.pasteEntry(queued);
    bridge.release("paste_clip");
    await settle();
    expect(calls("paste_clip")).toHaveLength(1);
    expect(calls("queue_remove").map((c) => c.args)).toEqual([{ entry: 4, pasted: true }]);
    expect(toasts.said).toContain("Pasted, 0 left in the paste queue");
  });

  it("a command's list that comes after a newer queue:changed gives way to it", async () => {
    await open([clip(1), clip(2)]);
    const answer = deferred<QueueEntry[]>();
    bridge.answer("queue_add", () => answer.promise);
    popup.queueAdd(clip(1), false);
    bridge.emit("queue:changed", [entry(1, clip(1)), entry(2, clip(2))]);
    answer.resolve([entry(1, clip(1))]);
    await settle();
    expect(popup.snapshot().queue.map((e) => e.entry)).toEqual([1, 2]);
    expect(toasts.said).toContain("Added to the paste queue (2 in total)");
  });

  it("Ctrl+Q moves the focus to the queue, which follows the keys and the queue window", async () => {
    await open([clip(1), clip(2)]);
    bridge.emit("queue:changed", [entry(1, clip(1)), entry(2, clip(2))]);
    press("Ctrl+KeyQ");
    expect(popup.snapshot().focus).toBe("queue");
    expect(toasts.said.at(-1)).toBe("Entry 1 of 2: clip 1 · Up next");
    press("ArrowDown");
    expect(calls("queue_window_mark").map((c) => c.args.entry)).toEqual([1, 2]);
    bridge.answer("queue_move", { value: [entry(2, clip(2)), entry(1, clip(1))].map((e, i) => ({ ...e, position: i + 1 })) });
    press("Alt+ArrowUp");
    await settle();
    expect(toasts.said.at(-1)).toBe("Moved to position 1 in the paste queue");
    press("Escape");
    expect(popup.snapshot().focus).toBe("list");
    expect(calls("queue_window_mark").at(-1)?.args.entry).toBeNull();
  });
});

describe("delete and undo", () => {
  it("three deletes each offer undo until the latest deadline; undo restores them in one request", async () => {
    await open([clip(1), clip(2), clip(3)]);
    let undoable = 0;
    bridge.answer("delete_clip", () => ({ undoable: ++undoable, undoUntil: Date.now() + 10_000 }));
    bridge.answer("undo_delete", { value: { restored: 3, failed: 0 } });
    for (const n of [1, 2, 3]) {
      popup.deleteClip(clip(n));
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(toasts.texts()).toEqual(["Clip deleted", "2 clips deleted", "3 clips deleted"]);
    expect(toasts.shown.map((t) => t.options?.ms)).toEqual([10_000, 10_000, 10_000]);
    toastOnScreen = toasts.last().id;
    press("Ctrl+KeyZ");
    await settle();
    expect(calls("undo_delete")).toHaveLength(1);
    expect(toasts.texts().slice(-2)).toEqual(["Restoring clips …", "3 clips restored"]);
  });

  it("a clip already being deleted is not deleted again", async () => {
    await open([clip(1)]);
    bridge.hold("delete_clip").answer("delete_clip", { value: { undoable: 1, undoUntil: Date.now() + 10_000 } });
    popup.deleteClip(clip(1));
    popup.deleteClip(clip(1));
    bridge.release("delete_clip");
    await settle();
    expect(calls("delete_clip")).toHaveLength(1);
  });

  it("an undo after another offer replaced the delete's toast is announced, not shown", async () => {
    await open([clip(1)], hereOf([]));
    bridge.answer("delete_clip", { value: { undoable: 1, undoUntil: Date.now() + 10_000 } }).answer("undo_delete", { value: { restored: 1, failed: 0 } });
    bridge.answer("popup_assign_here", { value: { outcome: "assigned", here: hereOf([clip(1)]), names: ["Notepad"], savedNow: false, undo: { token: 3, until: Date.now() + 10_000 } } });
    popup.deleteClip(clip(1));
    await settle();
    const deleteUndo = toasts.last().options!.action!;
    popup.assignHere(clip(2), true);
    await settle();
    expect(toasts.last().text).toBe("Assigned: Notepad");
    deleteUndo.onClick();
    await settle();
    expect(toasts.said).toContain("Clip restored");
    expect(toasts.texts()).not.toContain("Clip restored");
  });

  it("a failed undo offers to try again for the rest of the window", async () => {
    await open([clip(1)]);
    bridge.answer("delete_clip", { value: { undoable: 1, undoUntil: Date.now() + 10_000 } }).answer("undo_delete", { value: { restored: 0, failed: 1 } });
    popup.deleteClip(clip(1));
    await vi.advanceTimersByTimeAsync(4000);
    toasts.last().options!.action!.onClick();
    await settle();
    expect(toasts.last()).toMatchObject({ text: "Could not restore the deleted clips", options: { status: "error", ms: 6000, action: { label: "Try again" } } });
  });
});

describe("paste, forms and pins", () => {
  it("paste plain skips masked clips, reports a hidden quick transform, and pastes plain text", async () => {
    await open([clip(1)]);
    popup.pastePlain(clip(2, { masked: true }));
    expect(calls("paste_clip")).toEqual([]);
    popup.pastePlain(clip(3, { quickTransform: "uppercase" }));
    expect(calls("transform_preview").map((c) => c.args)).toEqual([{ transform: "uppercase", clipId: id(3) }]);
    bridge.answer("popup_state", { value: popupState({ hiddenTransforms: ["plainText"] }) });
    bridge.emit("settings:changed", null);
    await settle();
    popup.pastePlain(clip(4));
    expect(toasts.texts()).toContain("Quick transform is switched off");
  });

  it("a form with a missing field says which and pastes nothing", async () => {
    await open([clip(1)], hereOf([], { forms: [{ id: "f", name: "Login", fields: 3, missing: 2 }] }));
    press("Home");
    press("Enter");
    expect(toasts.last()).toMatchObject({ text: "Field 2 is missing – remove it in the main window", options: { status: "error" } });
    expect(calls("form_paste")).toEqual([]);
  });

  it("a clip key on a form row tells which keys a form takes", async () => {
    await open([clip(1)], hereOf([], { forms: [{ id: "f", name: "Login", fields: 3, missing: null }] }));
    press("Home");
    press("Ctrl+KeyP");
    expect(toasts.last().text).toBe("Form: Enter fills in, Ctrl+Enter queues it");
  });

  it("pins and says so; the pinned clip stays selected when it moves up", async () => {
    await open([clip(1), clip(2)]);
    bridge.answer("toggle_pin", { value: true });
    press("ArrowDown");
    press("Ctrl+KeyP");
    await settle();
    expect(toasts.said).toContain("Clip pinned");
    bridge.answer("query_clips", { value: [clip(2, { pinned: true }), clip(1)] });
    bridge.emit("clips:changed", null);
    await settle();
    expect(selectedKey()).toBe(`clip:${id(2)}`);
  });

  it("the close button of a sticky popup unsticks it first", async () => {
    await open([clip(1)]);
    bridge.emit("popup:sticky", true);
    await popup.closeButton();
    expect(bridge.commands().filter((c) => c === "popup_set_sticky" || c === "popup_close")).toEqual(["popup_set_sticky", "popup_close"]);
    expect(calls("popup_set_sticky")[0].args).toEqual({ sticky: false });
  });
});

describe("editing", () => {
  beforeEach(() => {
    bridge.answer("clip_for_edit", { value: { text: "hello", original: null } }).answer("popup_edit_begin", { value: true });
  });

  it("Ctrl+S twice saves once", async () => {
    await open([clip(1)]);
    press("F2");
    await settle();
    popup.editChange("hello there");
    bridge.hold("save_clip_text").answer("save_clip_text", { value: "saved" });
    void popup.editSave();
    void popup.editSave();
    bridge.release("save_clip_text");
    await settle();
    expect(calls("save_clip_text")).toHaveLength(1);
    expect(popup.snapshot().edit).toBeNull();
    expect(toasts.said).toContain("Clip saved");
  });

  it("a text too large keeps the card and the text; typing clears the problem", async () => {
    await open([clip(1)]);
    press("F2");
    await settle();
    popup.editChange("big");
    bridge.answer("save_clip_text", { value: "tooLarge" });
    await popup.editSave();
    expect(popup.snapshot().edit).toMatchObject({ text: "big", problem: "tooLarge" });
    popup.editChange("bigger");
    expect(popup.snapshot().edit?.problem).toBeNull();
  });

  it("closing a changed card offers undo for 10 s, which brings the text back with the caret at the end", async () => {
    await open([clip(1)]);
    press("F2");
    await settle();
    popup.editChange("changed");
    popup.editClose();
    expect(popup.snapshot().edit).toBeNull();
    expect(toasts.last()).toMatchObject({ text: "Changes discarded", options: { ms: 10_000, action: { label: "Undo" } } });
    toasts.last().options!.action!.onClick();
    await settle();
    expect(popup.snapshot().edit).toMatchObject({ text: "changed", caretAtEnd: true, problem: null });
    expect(calls("popup_edit_begin")).toHaveLength(2);
  });

  it("the popup hidden while the clip is fetched: no card opens", async () => {
    await open([clip(1)]);
    bridge.hold("clip_for_edit");
    press("F2");
    bridge.emit("popup:hidden", null);
    bridge.release("clip_for_edit");
    await settle();
    expect(popup.snapshot().edit).toBeNull();
    expect(calls("popup_edit_begin")).toEqual([]);
  });

  it("a keyboard the program could not hand over closes the card again", async () => {
    bridge.answer("popup_edit_begin", { value: false });
    await open([clip(1)]);
    press("F2");
    await settle();
    expect(popup.snapshot().edit).toBeNull();
    expect(toasts.last().text).toBe("Cannot edit right now – Windows kept the keyboard with the other window");
  });

  it.each([
    [{ masked: true }, "Masked clips cannot be edited"],
    [{ kind: "image" as const }, "Only text clips can be edited"],
  ])("%j is not edited", async (fields, text) => {
    await open([clip(1, fields)]);
    press("F2");
    expect(toasts.last().text).toBe(text);
    expect(calls("clip_for_edit")).toEqual([]);
  });
});

describe("the transform view and the filter panel in the page", () => {
  const catalogue = [
    { id: "uppercase", i18nKey: "transform.uppercase", input: "text" },
    { id: "lowercase", i18nKey: "transform.lowercase", input: "text" },
    { id: "newGuid", i18nKey: "transform.newGuid", input: "nothing" },
  ];
  const key = (key: string, code: string, more = {}) => popup.capturedKey({ key, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...more });
  const openView = async (results = [clip(1), clip(2)]) => {
    bridge
      .answer("transform_list", { value: catalogue })
      .answer("transform_fits", { value: {} })
      .answer("transform_preview", (a) => ({ ok: true, text: `${a.transform} of ${a.clipId}` }))
      .answer("paste_text", { value: "pasted" });
    await open(results);
    press("ArrowDown");
    press("Tab");
    await vi.advanceTimersByTimeAsync(400);
  };

  it("Tab opens the view on the selected clip; its keys move, paste and close it", async () => {
    await openView();
    expect(popup.snapshot().transformOpen).toBe(true);
    expect(popup.transform.snapshot().clip?.id).toBe(id(2));
    expect(popup.derived().typingOff).toBe(false);
    press("ArrowDown");
    expect(popup.transform.snapshot().selected).toBe(1);
    press("ArrowUp");
    press("ArrowUp");
    expect(popup.transform.snapshot().selected).toBe(2);
    press("Alt+Digit1");
    await settle();
    expect(calls("paste_text").map((c) => c.args)).toEqual([{ text: `uppercase of ${id(2)}`, sourceClipId: id(2) }]);
    press("Escape");
    expect(popup.snapshot().transformOpen).toBe(false);
    expect(selectedKey()).toBe(`clip:${id(2)}`);
  });

  it("typing filters the transforms, not the clips, by page and by captured keys", async () => {
    await openView();
    const queries = calls("query_clips").length;
    popup.setSearch("low");
    expect(popup.transform.snapshot().filter).toBe("low");
    key("e", "KeyE");
    expect(popup.transform.snapshot().filter).toBe("lowe");
    expect(popup.transform.snapshot().entries.map((e) => (e.type === "transform" ? e.transform.id : e.type))).toEqual(["lowercase"]);
    expect(popup.snapshot().search).toBe("");
    await vi.advanceTimersByTimeAsync(200);
    expect(calls("query_clips")).toHaveLength(queries);
  });

  it("closes on the search key, on a filter change, on the filter panel and when its clip goes", async () => {
    await openView();
    press("Ctrl+KeyF");
    expect(popup.snapshot().transformOpen).toBe(false);
    expect(popup.snapshot().focus).toBe("search");

    press("Tab");
    popup.setFilters({ kind: "text" });
    expect(popup.snapshot().transformOpen).toBe(false);

    press("Tab");
    popup.setFilterPanel(true);
    expect(popup.snapshot()).toMatchObject({ transformOpen: false, filterPanelOpen: true });
    popup.setFilterPanel(false);

    press("Tab");
    expect(popup.transform.snapshot().clip?.id).toBe(id(1));
    bridge.answer("query_clips", { value: [clip(2)] });
    bridge.emit("clips:changed", null);
    await vi.advanceTimersByTimeAsync(200);
    expect(popup.snapshot().transformOpen).toBe(false);
  });

  it("with no clip the view makes values from nothing", async () => {
    await openView([]);
    expect(popup.snapshot().transformOpen).toBe(true);
    expect(popup.transform.snapshot().entries.map((e) => (e.type === "transform" ? e.transform.id : e.type))).toEqual(["newGuid"]);
  });

  it("the transform menu waits for a good preview and pastes from it", async () => {
    await openView();
    press("Shift+F10");
    expect(popup.snapshot().menu).toMatchObject({ kind: "transform", label: "Transform actions" });
    expect(popup.snapshot().menu?.items.map((i) => [i.id, i.disabled === true])).toEqual([
      ["paste", false],
      ["copy", false],
    ]);
    press("Enter");
    await settle();
    expect(calls("paste_text")).toHaveLength(1);
  });

  it("with the filter panel open the page's keys do nothing but close it to the search box", async () => {
    await open([clip(1), clip(2)]);
    popup.setFilterPanel(true);
    expect(press("ArrowDown")).toBeNull();
    key("x", "KeyX");
    expect(popup.snapshot().search).toBe("");
    expect(press("Escape")).toEqual({ do: "closeFilterPanel" });
    expect(popup.snapshot()).toMatchObject({ filterPanelOpen: false, focus: "search" });
  });
});
