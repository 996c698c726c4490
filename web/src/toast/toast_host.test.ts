import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { makeTranslator } from "../i18n/translate";
import { planToastEvent } from "./toast_event";
import { ToastHost } from "./toast_host";

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

const action = { label: "Undo", onClick: () => undefined };

describe("showing", () => {
  it.each([
    ["a plain toast", {}, { status: "info", closable: false }, 2000],
    ["with a help mark", { help: "pin-clip" }, { status: "error", closable: true, help: "pin-clip" }, 6000],
    ["with an action for 8 s", { action, ms: 8000 }, { status: "info", closable: false }, 8000],
    ["a warning for 4 s", { status: "warning" as const, ms: 4000 }, { status: "warning", closable: true }, 4000],
  ])("%s", (_, options, want, lasts) => {
    const host = new ToastHost();
    host.show("Copied", options);
    expect(host.toast()).toMatchObject({ text: "Copied", ...want });
    vi.advanceTimersByTime(lasts - 1);
    expect(host.toast()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(host.toast()).toBeNull();
  });

  it("a new toast replaces the current one; dismissing the replaced one does nothing", () => {
    const host = new ToastHost();
    const first = host.show("one");
    const second = host.show("two");
    expect(second).toBeGreaterThan(first);
    host.dismiss(first);
    expect(host.toast()?.text).toBe("two");
    host.dismiss(second);
    expect(host.toast()).toBeNull();
  });

  it("announcing the same text twice reads it twice", () => {
    const host = new ToastHost();
    host.announce("3 results");
    const first = host.announcement();
    host.announce("3 results");
    expect(host.announcement()).toEqual({ text: "3 results", count: first.count + 1 });
    expect(host.toast()).toBeNull();
  });
});

describe("holding", () => {
  // [what, ms shown, pointer enters at, leaves at, gone at]
  it.each([
    ["pointed at 1.5 s before its deadline and left 10 s later: 2 s more", 2000, 500, 10_500, 12_500],
    ["left 0.5 s after pointing: 2 s, the larger value", 6000, 1000, 1500, 6000],
    ["left early in a long toast: its own deadline", 8000, 1000, 1500, 8000],
  ])("%s", (_, ms, enter, leave, gone) => {
    const host = new ToastHost();
    host.show("Saved", { ms });
    vi.advanceTimersByTime(enter);
    host.reportHover(true);
    vi.advanceTimersByTime(leave - enter);
    expect(host.toast()).not.toBeNull();
    host.reportHover(false);
    vi.advanceTimersByTime(gone - leave - 1);
    expect(host.toast()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(host.toast()).toBeNull();
  });

  it("the keyboard inside holds like the pointer, and both must leave", () => {
    const host = new ToastHost();
    host.show("Saved");
    host.reportFocus(true);
    host.reportHover(true);
    host.reportHover(false);
    vi.advanceTimersByTime(60_000);
    expect(host.toast()).not.toBeNull();
    host.reportFocus(false);
    vi.advanceTimersByTime(2000);
    expect(host.toast()).toBeNull();
  });

  it.each([
    ["the same text again keeps the hold", "Saved", true],
    ["another text drops it", "Deleted", false],
  ])("%s", (_, again, stays) => {
    const host = new ToastHost();
    host.show("Saved");
    host.reportHover(true);
    host.show(again);
    vi.advanceTimersByTime(2000);
    expect(host.toast() !== null).toBe(stays);
  });

  it("stopping the host stops its timer", () => {
    const host = new ToastHost();
    host.show("Saved");
    host.stop();
    vi.advanceTimersByTime(10_000);
    expect(host.toast()?.text).toBe("Saved");
  });
});

describe("the toast event", () => {
  const en = makeTranslator("en");

  it("a hotkey conflict reads its chord, is an error with its help mark, and lasts 6 s", () => {
    const plan = planToastEvent({ key: "toast.hotkeyConflict", args: { hotkey: "Ctrl+Shift+V" } }, en)!;
    expect(plan).toEqual({
      kind: "plain",
      text: "Hotkey Ctrl + Shift + V is already taken – using Win + V",
      options: { status: "error", help: "change-shortcut" },
    });
    const host = new ToastHost();
    host.show(plan.text, plan.options);
    expect(host.toast()).toMatchObject({ status: "error", help: "change-shortcut", closable: true });
    vi.advanceTimersByTime(5999);
    expect(host.toast()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(host.toast()).toBeNull();
  });

  it.each([
    ["a list of keys in German", { key: "toast.hotkeyConflict", args: { hotkey: ["Ctrl", "Alt", "V"] } }, "de", "Tastenkürzel Strg + Alt + V ist bereits belegt – Win + V wird verwendet"],
    ["a number stays a number", { key: "toast.queuedMany", args: { count: 3 } }, "en", undefined],
  ])("%s", (_, event, lang, text) => {
    const plan = planToastEvent(event, makeTranslator(lang))!;
    if (text) expect(plan.text).toBe(text);
    else expect(plan.text).not.toContain("{count}");
  });

  it.each([
    ["a put-back token", { key: "toast.pasteError", putBack: 7 }, { kind: "putBack", token: 7, actionLabel: "Put back", options: { status: "error", ms: 8000 } }],
    ["a put-back with its own label", { key: "toast.pasteError", putBack: 7, actionLabel: "common.cancel" }, { kind: "putBack", actionLabel: "Cancel" }],
    ["a settings link", { key: "toast.copied", settingsLink: { section: "privacy", intent: "showRules" } }, { kind: "settings", actionLabel: "Change", link: { section: "privacy", intent: "showRules" }, options: { status: undefined, ms: 8000 } }],
    ["no way back and no mark", { key: "toast.copied" }, { kind: "plain", options: { status: undefined, help: undefined } }],
  ])("%s", (_, event, want) => {
    expect(planToastEvent(event, en)).toMatchObject(want);
  });

  it("a payload without a key shows nothing", () => {
    expect(planToastEvent({} as never, en)).toBeNull();
    expect(planToastEvent(null as never, en)).toBeNull();
  });
});
