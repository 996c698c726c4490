import { useCallback } from "react";
import { createPortal } from "react-dom";

import { RowCard, type RowCardProps } from "../settings/row_controls";
import type { MenuItem } from "./menu_model";
import { isContextKey, useMenu } from "./use_menu";

// A settings row with a menu of its own: a right click on the row opens it at the pointer, the
// context key on the focused row under the row. The row's own handlers run first.

export interface MenuRowCardProps extends RowCardProps {
  menuItems: readonly MenuItem[];
  onMenuPick: (id: string) => void;
  menuLabel: string;
  /** Where to draw the menu (for a row inside a clipping container), else in place. */
  menuHost?: Element | null;
}

export function MenuRowCard({ menuItems, onMenuPick, menuLabel, menuHost, onContextMenu, onKeyDown, tabIndex, ...row }: MenuRowCardProps) {
  const items = useCallback(() => menuItems, [menuItems]);
  const pick = useCallback((id: string) => onMenuPick(id), [onMenuPick]);
  const menu = useMenu<null>(items, pick, menuLabel);
  const hasItems = menuItems.length > 0;
  return (
    <>
      <RowCard
        {...row}
        tabIndex={tabIndex ?? (hasItems ? 0 : undefined)}
        onContextMenu={(e) => {
          onContextMenu?.(e);
          e.preventDefault();
          if (hasItems && (e.button === 2 || e.target === e.currentTarget)) menu.openAt(null, e.clientX, e.clientY);
        }}
        onKeyDown={(e) => {
          onKeyDown?.(e);
          if (e.defaultPrevented || e.target !== e.currentTarget || !hasItems || !isContextKey(e.nativeEvent)) return;
          e.preventDefault();
          menu.openUnder(null, e.currentTarget);
        }}
      />
      {menu.menu && (menuHost ? createPortal(menu.menu, menuHost) : menu.menu)}
    </>
  );
}
