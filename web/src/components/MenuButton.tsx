import { useEffect, useRef, useState, type ReactNode } from "react";

import { focusQuietly } from "../boot/input_state";
import { currentLanguage } from "../i18n/translate";
import { ContextMenu } from "../menu/ContextMenu";
import { nextEnabledItem, typeAheadItem, type Box, type MenuItem } from "../menu/menu_model";
import { useOptionalToasts } from "../toast/ToastProvider";
import { buttonClass } from "./controls";

// A button that opens a menu under itself, for the library's and the edit card's menus. While the
// menu is open its keys are taken on the window before anything else sees them; the focus stays
// on the button.

export interface MenuButtonProps {
  items: readonly MenuItem[];
  label: string;
  text?: string;
  icon?: ReactNode;
  size?: number;
  disabled?: boolean;
  disabledReason?: string;
  tooltip?: string;
  /** Items that leave the menu open when picked. */
  keepOpen?: (id: string) => boolean;
  /** Each change focuses the button and opens the menu with the first enabled item active. */
  openRequest?: number;
  help?: string;
  className?: string;
  onPick(id: string): void;
}

export function MenuButton(props: MenuButtonProps) {
  const { items, label, text, icon, size = 28, disabled = false, disabledReason, tooltip, keepOpen, openRequest, help, className, onPick } = props;
  const button = useRef<HTMLButtonElement>(null);
  const toasts = useOptionalToasts();
  const [open, setOpen] = useState<{ active: number; under: Box } | null>(null);
  const latest = useRef({ items, onPick, keepOpen, open, toasts });
  latest.current = { items, onPick, keepOpen, open, toasts };

  const boxOfButton = (): Box => {
    const rect = button.current!.getBoundingClientRect();
    return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
  };
  const openMenu = (firstActive: boolean) => {
    if (!button.current) return;
    setOpen({ active: firstActive ? nextEnabledItem(latest.current.items, -1, 1) : -1, under: boxOfButton() });
  };
  const close = () => setOpen(null);
  const pick = (id: string) => {
    const item = latest.current.items.find((entry) => entry.id === id);
    if (!item || item.disabled) return;
    latest.current.toasts?.announce(item.spoken ?? item.label);
    if (!latest.current.keepOpen?.(id)) setOpen(null);
    latest.current.onPick(id);
  };

  useEffect(() => {
    if (disabled) setOpen(null);
  }, [disabled]);

  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    if (openRequest === undefined || disabled) return;
    focusQuietly(button.current);
    openMenu(true);
  }, [openRequest]);

  const isOpen = open !== null;
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      const state = latest.current.open;
      if (!state) return;
      const list = latest.current.items;
      const command = e.ctrlKey || e.altKey || e.metaKey;
      const taken = () => {
        e.preventDefault();
        e.stopPropagation();
      };
      const moveTo = (index: number) => {
        if (index < 0) return;
        setOpen({ ...state, active: index });
        const item = list[index];
        latest.current.toasts?.announce(item.spoken ?? item.label);
      };
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        taken();
        moveTo(nextEnabledItem(list, state.active, e.key === "ArrowDown" ? 1 : -1));
        return;
      }
      if (e.key === "Enter" || e.key === " ") {
        taken();
        if (command) close();
        else if (state.active >= 0) pick(list[state.active].id);
        return;
      }
      if (e.key === "Escape") {
        taken();
        close();
        focusQuietly(button.current);
        return;
      }
      if (e.key === "Tab") {
        close();
        return;
      }
      if (!command) {
        const found = typeAheadItem(
          list.map((item) => item.label),
          state.active,
          e.key,
          list.map((item) => item.disabled === true),
          currentLanguage(),
        );
        if (found !== null) {
          taken();
          if (found !== state.active) moveTo(found);
        }
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [isOpen]);

  const title = disabled ? (disabledReason ?? tooltip ?? label) : (tooltip ?? label);
  const classes = text ? buttonClass("subtle", size, false, className) : buttonClass("icon", undefined, false, className);
  return (
    <>
      <button
        ref={button}
        type="button"
        className={classes}
        style={text ? { height: size } : { width: size, height: size }}
        title={title}
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={isOpen}
        disabled={disabled}
        data-help={help}
        onClick={() => (isOpen ? close() : openMenu(false))}
        onKeyDown={(e) => {
          if (isOpen || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
          if (e.key === "Enter" || e.key === " " || e.key === "ArrowDown") {
            e.preventDefault();
            openMenu(true);
          }
        }}
      >
        {icon}
        {text && <span>{text}</span>}
      </button>
      {open && (
        <ContextMenu
          x={0}
          y={0}
          items={items}
          active={open.active}
          onHover={(index) => setOpen({ ...open, active: index })}
          onPick={pick}
          onDismiss={close}
          anchor={button.current}
          anchorAt={open.under}
          label={label}
        />
      )}
    </>
  );
}
