import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { currentLanguage } from "../i18n/translate";
import { useOptionalToasts } from "../toast/ToastProvider";
import { ContextMenu } from "./ContextMenu";
import { nextEnabledItem, typeAheadItem, type Box, type MenuItem } from "./menu_model";

// The controller a view opens a menu with, at the pointer or under an element, and drives from the
// keyboard while the focus stays where it is. The keys are taken on the window before anything
// else sees them; each move is read out through the toast host's live region.

export interface MenuOptions {
  /** A text field's menu: only the arrows up and down, Enter, Escape and the context key are the
   * menu's; every other key closes it and goes on to the field. */
  textKeys?: boolean;
}

export interface MenuHandle<T> {
  /** At a point, with no active item (or the first enabled one). */
  openAt(target: T, x: number, y: number, firstActive?: boolean): void;
  /** Under an element, with the first enabled item active and read out. */
  openUnder(target: T, element: Element): void;
  close(): void;
  /** Whether a menu is open now, also between a key and the next drawing. */
  isOpen(): boolean;
  /** The menu to draw; null while closed. */
  menu: ReactNode;
}

interface Opened<T> {
  target: T;
  x: number;
  y: number;
  under: Box | null;
  anchor: Element | null;
  active: number;
  openSubmenu: number;
  subActive: number;
}

const kModifierKeys = new Set(["Shift", "Control", "Alt", "Meta"]);

export function isContextKey(e: KeyboardEvent): boolean {
  return e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey);
}

export function useMenu<T>(items: (target: T) => readonly MenuItem[], onPick: (id: string, target: T) => void, label: string, options: MenuOptions = {}): MenuHandle<T> {
  const toasts = useOptionalToasts();
  const [shown, setShown] = useState<Opened<T> | null>(null);
  const opened = useRef<Opened<T> | null>(null);
  const latest = useRef({ items, onPick, toasts, textKeys: options.textKeys === true });
  latest.current = { items, onPick, toasts, textKeys: options.textKeys === true };

  const set = useCallback((next: Opened<T> | null) => {
    opened.current = next;
    setShown(next);
  }, []);
  const update = useCallback((patch: Partial<Opened<T>>) => {
    if (opened.current) set({ ...opened.current, ...patch });
  }, [set]);
  const announce = useCallback((item: MenuItem | undefined) => {
    if (item) latest.current.toasts?.announce(item.spoken ?? item.label);
  }, []);
  const close = useCallback(() => set(null), [set]);
  const pick = useCallback(
    (id: string) => {
      const state = opened.current;
      if (!state) return;
      set(null);
      latest.current.onPick(id, state.target);
    },
    [set],
  );

  const open = useCallback(
    (target: T, x: number, y: number, under: Box | null, anchor: Element | null, firstActive: boolean) => {
      const list = latest.current.items(target);
      const active = firstActive ? nextEnabledItem(list, -1, 1) : -1;
      set({ target, x, y, under, anchor, active, openSubmenu: -1, subActive: -1 });
      if (firstActive) announce(list[active]);
    },
    [set, announce],
  );

  const isOpen = shown !== null;
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      const state = opened.current;
      if (!state) return;
      const { items: itemsOf, textKeys } = latest.current;
      const list = itemsOf(state.target);
      const parent = state.openSubmenu >= 0 ? list[state.openSubmenu] : undefined;
      const sub = parent?.submenu;
      const level = sub ?? list;
      const at = sub ? state.subActive : state.active;
      const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
      const handled = () => {
        e.preventDefault();
        e.stopPropagation();
      };
      const moveTo = (index: number) => {
        if (index < 0) return;
        update(sub ? { subActive: index } : { active: index });
        announce(level[index]);
      };
      const openSub = (index: number) => {
        const first = nextEnabledItem(list[index].submenu!, -1, 1);
        update({ openSubmenu: index, subActive: first });
        announce(list[index].submenu![first]);
      };
      const closeSub = () => {
        update({ openSubmenu: -1, subActive: -1 });
        announce(parent);
      };

      if (kModifierKeys.has(e.key)) return;
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        handled();
        moveTo(nextEnabledItem(level, at, e.key === "ArrowDown" ? 1 : -1));
        return;
      }
      if (e.key === "Escape") {
        handled();
        if (sub) closeSub();
        else close();
        return;
      }
      if (isContextKey(e)) {
        handled();
        close();
        return;
      }
      if (e.key === "Enter" && plain) {
        handled();
        const item = level[at];
        if (!item || item.disabled) return;
        if (!sub && item.submenu) openSub(at);
        else pick(item.id);
        return;
      }
      if (!textKeys && e.key === "ArrowRight") {
        handled();
        const item = list[state.active];
        if (!sub && item && !item.disabled && item.submenu) openSub(state.active);
        return;
      }
      if (!textKeys && e.key === "ArrowLeft") {
        handled();
        if (sub) closeSub();
        return;
      }
      if (!textKeys && plain) {
        const found = typeAheadItem(
          level.map((item) => item.label),
          at,
          e.key,
          level.map((item) => item.disabled === true),
          currentLanguage(),
        );
        if (found !== null) {
          handled();
          if (found !== at) moveTo(found);
          return;
        }
      }
      close();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [isOpen, update, announce, close, pick]);

  const menu = shown && (
      <ContextMenu
        x={shown.x}
        y={shown.y}
        items={items(shown.target)}
        active={shown.active}
        onHover={(index) => update({ active: index })}
        onPick={pick}
        onDismiss={close}
        anchor={shown.anchor}
        anchorAt={shown.under}
        openSubmenu={shown.openSubmenu}
        subActive={shown.subActive}
        onSubmenu={(index) => update({ openSubmenu: index, subActive: -1 })}
        onSubHover={(index) => update({ subActive: index })}
        label={label}
      />
  );

  return useMemo(
    () => ({
      openAt: (target: T, x: number, y: number, firstActive = false) => open(target, x, y, null, null, firstActive),
      openUnder: (target: T, element: Element) => {
        const rect = element.getBoundingClientRect();
        open(target, 0, 0, { left: rect.left, top: rect.top, width: rect.width, height: rect.height }, element, true);
      },
      close,
      isOpen: () => opened.current !== null,
      menu: menu || null,
    }),
    [open, close, menu],
  );
}
