import { describe, expect, it } from "vitest";

import { afterNextPaint, focusQuietly, installContextMenuKeyGuard, installFocusRing, markKeyboardFocus } from "./input_state";

// A document is an event target with a root element whose attributes the helpers set.
class FakeRoot {
  readonly attributes = new Map<string, string>();
  setAttribute(name: string, value: string) {
    this.attributes.set(name, value);
  }
  getAttribute(name: string) {
    return this.attributes.get(name) ?? null;
  }
  hasAttribute(name: string) {
    return this.attributes.has(name);
  }
  removeAttribute(name: string) {
    this.attributes.delete(name);
  }
}

function fakeDocument() {
  const doc = new EventTarget() as EventTarget & { documentElement: FakeRoot };
  doc.documentElement = new FakeRoot();
  return doc;
}

const event = (type: string, fields: Record<string, unknown> = {}) =>
  Object.assign(new Event(type, { cancelable: true }), fields);

describe("focus ring", () => {
  it("Tab shows rings at once, moving keys on the next focus change, a pointer press hides them", () => {
    const doc = fakeDocument();
    const stop = installFocusRing(doc as unknown as Document);
    const ring = () => doc.documentElement.getAttribute("data-focus-ring");
    expect(ring()).toBe("off");
    doc.dispatchEvent(event("keydown", { key: "Tab" }));
    expect(ring()).toBe("keyboard");
    doc.dispatchEvent(event("pointerdown"));
    expect(ring()).toBe("off");

    doc.dispatchEvent(event("keydown", { key: "ArrowDown" }));
    expect(ring()).toBe("off");
    doc.dispatchEvent(event("focusin"));
    expect(ring()).toBe("keyboard");

    doc.dispatchEvent(event("pointerdown"));
    doc.dispatchEvent(event("keydown", { key: "End" }));
    doc.dispatchEvent(event("keyup", { key: "End" }));
    doc.dispatchEvent(event("focusin"));
    expect(ring()).toBe("off");

    doc.dispatchEvent(event("keydown", { key: "Tab", altKey: true }));
    doc.dispatchEvent(event("keydown", { key: "PageDown", metaKey: true }));
    doc.dispatchEvent(event("focusin"));
    expect(ring()).toBe("off");

    stop();
    expect(doc.documentElement.hasAttribute("data-focus-ring")).toBe(false);
  });

  it("markKeyboardFocus shows rings only where a view tracks them; focusQuietly leaves them", () => {
    const doc = fakeDocument();
    markKeyboardFocus(doc as unknown as Document);
    expect(doc.documentElement.hasAttribute("data-focus-ring")).toBe(false);
    installFocusRing(doc as unknown as Document);
    const element = {
      ownerDocument: doc,
      focus: () => {
        doc.dispatchEvent(event("focusin"));
        doc.documentElement.setAttribute("data-focus-ring", "keyboard");
      },
    };
    focusQuietly(element as unknown as HTMLElement);
    expect(doc.documentElement.getAttribute("data-focus-ring")).toBe("off");
    markKeyboardFocus(doc as unknown as Document);
    expect(doc.documentElement.getAttribute("data-focus-ring")).toBe("keyboard");
  });
});

describe("context-menu-key guard", () => {
  function setUp() {
    const target = new EventTarget();
    let now = 0;
    installContextMenuKeyGuard(target as unknown as Window, () => now);
    const key = (type: string, fields: Record<string, unknown>, handled: boolean) => {
      const e = event(type, fields);
      if (handled) e.preventDefault();
      target.dispatchEvent(e);
    };
    const menu = (button = 0) => {
      const e = event("contextmenu", { button });
      target.dispatchEvent(e);
      return e.defaultPrevented;
    };
    return { key, menu, at: (ms: number) => (now = ms) };
  }

  it.each([
    ["a handled ContextMenu key", { key: "ContextMenu" }, true, 0, 500, true],
    ["a handled Shift+F10", { key: "F10", shiftKey: true }, true, 0, 1000, true],
    ["F10 without Shift", { key: "F10" }, true, 0, 10, false],
    ["a key no view handled", { key: "ContextMenu" }, false, 0, 10, false],
    ["a right click after a handled key", { key: "ContextMenu" }, true, 2, 10, false],
    ["a menu 1.2 s after the key", { key: "ContextMenu" }, true, 0, 1200, false],
  ])("%s", (_, fields, handled, button, after, stopped) => {
    const { key, menu, at } = setUp();
    key("keydown", fields, handled);
    at(after);
    expect(menu(button)).toBe(stopped);
  });

  it("the key-up of the menu key starts the second anew", () => {
    const { key, menu, at } = setUp();
    key("keydown", { key: "ContextMenu" }, true);
    at(900);
    key("keyup", { key: "ContextMenu" }, false);
    at(1800);
    expect(menu()).toBe(true);
  });
});

it("afterNextPaint runs after a zero-delay timer where frames are missing, and can be cancelled", async () => {
  const ran: string[] = [];
  afterNextPaint(() => ran.push("first"));
  const cancel = afterNextPaint(() => ran.push("cancelled"));
  cancel();
  await new Promise((r) => setTimeout(r, 5));
  expect(ran).toEqual(["first"]);
});
