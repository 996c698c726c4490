import { useCallback, useEffect, useRef } from "react";
import { createPortal } from "react-dom";

import { useBackend } from "../boot/BackendProvider";
import { useTranslator } from "../i18n/translate";
import { textFieldAround, textFieldFacts, textMenuItems, runTextMenuItem, type TextField } from "./text_menu";
import { useMenu } from "./use_menu";

// Every text field of the window gets the usual Edit menu in place of the web view's: a right
// click opens it at the pointer; with `keys`, the context key (or Shift+F10) opens it under the
// focused field. The popup turns `keys` off: there the context key belongs to the clip's actions.

/** Where the keyboard opens the menu: a little into the field, at its bottom or 28 px below its top,
 * whichever is higher. */
export function textMenuPoint(field: DOMRect): { x: number; y: number } {
  return { x: field.left + 8, y: Math.min(field.bottom, field.top + 28) };
}

// The menu is drawn in the field's dialog or landmark, so it is part of what a modal dialog lets
// a screen reader see, and it sits inside a landmark as all content should.
const kMenuHosts = '[role="dialog"], dialog, main, [role="main"], aside, nav, header, footer, [role="region"], [role="complementary"], [role="navigation"]';

export function textMenuHost(field: Element): Element {
  return field.closest(kMenuHosts) ?? field.ownerDocument.body;
}

export function TextFieldContextMenu({ keys = true }: { keys?: boolean }) {
  const t = useTranslator();
  const items = useCallback((field: TextField) => textMenuItems(textFieldFacts(field), t), [t]);
  const bridge = useBackend();
  const pick = useCallback((id: string, field: TextField) => void runTextMenuItem(id, field, (command) => bridge.editInView(command)), [bridge]);
  const menu = useMenu(items, pick, t("textMenu.label"), { textKeys: true });
  const current = useRef(menu);
  current.current = menu;
  const field = useRef<TextField | null>(null);
  const openAt = (target: TextField, x: number, y: number, firstActive = false) => {
    field.current = target;
    current.current.openAt(target, x, y, firstActive);
  };
  const opener = useRef(openAt);
  opener.current = openAt;

  useEffect(() => {
    // Bubbling, so a view's own menu handler has had its turn and marked the event handled.
    const onContextMenu = (e: MouseEvent) => {
      if (e.defaultPrevented) return;
      e.preventDefault();
      if (!keys && e.button !== 2) return;
      const target = textFieldAround(e.target);
      if (target) opener.current(target, e.clientX, e.clientY);
    };
    const onKeyDown = (e: KeyboardEvent) => {
      if (!keys || e.defaultPrevented || current.current.isOpen()) return;
      if (!(e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey && !e.ctrlKey && !e.altKey))) return;
      const target = textFieldAround(document.activeElement);
      if (!target) return;
      e.preventDefault();
      e.stopPropagation();
      const { x, y } = textMenuPoint(target.getBoundingClientRect());
      opener.current(target, x, y, true);
    };
    window.addEventListener("contextmenu", onContextMenu);
    window.addEventListener("keydown", onKeyDown, true);
    return () => {
      window.removeEventListener("contextmenu", onContextMenu);
      window.removeEventListener("keydown", onKeyDown, true);
    };
  }, [keys]);

  if (!menu.menu || !field.current) return null;
  return createPortal(menu.menu, textMenuHost(field.current));
}
