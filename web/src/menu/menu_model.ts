import type { ReactNode } from "react";

// The rules of a menu without the page: which item the keys move to, and where a menu of a
// measured size goes in the window.

export interface MenuItem {
  id: string;
  label: string;
  /** Read out in place of the label. */
  spoken?: string;
  hint?: string;
  icon?: ReactNode;
  /** Key caps, each shown as one key. */
  keys?: readonly string[];
  checked?: boolean;
  /** The item that stands for the current choice. */
  current?: boolean;
  isDefault?: boolean;
  /** A divider above the item (never above the first). */
  separatorBefore?: boolean;
  disabled?: boolean;
  help?: string;
  /** One level only: a submenu's items have no submenus. */
  submenu?: readonly MenuItem[];
}

/** The next item that is not disabled in the step's direction, wrapping; from −1 going down it is
 * the first, going up the last. −1 when there is none. */
export function nextEnabledItem(items: readonly Pick<MenuItem, "disabled">[], start: number, step: 1 | -1): number {
  const count = items.length;
  if (count === 0) return -1;
  let index = start < 0 ? (step > 0 ? 0 : count - 1) : start + step;
  for (let tried = 0; tried < count; tried++, index += step) {
    const wrapped = ((index % count) + count) % count;
    if (!items[wrapped].disabled) return wrapped;
  }
  return -1;
}

const kBlank = /^\s$/u;

/** The item a key moves to: Home the first enabled, End the last, a printable character the next
 * enabled item after the active one whose label starts with it. null when the key is not one of
 * these; the active index when nothing fits. */
export function typeAheadItem(labels: readonly string[], active: number, key: string, disabled: readonly boolean[], lang?: string): number | null {
  const enabled = (index: number) => !disabled[index];
  if (key === "Home") {
    const first = labels.findIndex((_, index) => enabled(index));
    return first < 0 ? active : first;
  }
  if (key === "End") {
    for (let index = labels.length - 1; index >= 0; index--) if (enabled(index)) return index;
    return active;
  }
  if ([...key].length !== 1 || kBlank.test(key)) return null;
  const wanted = key.toLocaleLowerCase(lang);
  const count = labels.length;
  for (let step = 1; step <= count; step++) {
    const index = (((active + step) % count) + count) % count;
    if (enabled(index) && labels[index].trim().toLocaleLowerCase(lang).startsWith(wanted)) return index;
  }
  return active;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
  maxHeight: number;
}

/** Nothing comes nearer the window's edges. */
export const kMenuMargin = 8;
/** Between an element and the menu opened under it. */
export const kUnderGap = 2;
/** A submenu's first item lines up with its parent item. */
export const kSubmenuLift = 5;

function fullHeight(viewport: Size): number {
  return viewport.height - 2 * kMenuMargin;
}

/** Right of and below the point when it fits, else left of it or above it. */
export function placeAtPoint(x: number, y: number, menu: Size, viewport: Size): Placement {
  const height = Math.min(menu.height, fullHeight(viewport));
  const left = x + menu.width + kMenuMargin <= viewport.width ? x : x - menu.width;
  const top = y + height + kMenuMargin <= viewport.height ? y : y - height;
  return { left: Math.max(kMenuMargin, left), top: Math.max(kMenuMargin, top), maxHeight: fullHeight(viewport) };
}

/** Below the element with a small gap when it fits, else above it; on its left edge when it fits
 * to the right, else on its right edge. The height is limited to the larger room. */
export function placeUnder(element: Box, menu: Size, viewport: Size): Placement {
  const bottom = element.top + element.height;
  const right = element.left + element.width;
  const below = viewport.height - bottom - kUnderGap - kMenuMargin;
  const above = element.top - kUnderGap - kMenuMargin;
  const maxHeight = Math.max(below, above);
  const height = Math.min(menu.height, maxHeight);
  const top = bottom + kUnderGap + height + kMenuMargin <= viewport.height ? bottom + kUnderGap : element.top - kUnderGap - height;
  const left = element.left + menu.width + kMenuMargin <= viewport.width ? element.left : right - menu.width;
  return { left: Math.max(kMenuMargin, left), top: Math.max(kMenuMargin, top), maxHeight };
}

/** Right of its item when it fits, else left of it; lifted so its first item lines up, kept
 * inside the window's height. */
export function placeBeside(item: Box, menu: Size, viewport: Size): Placement {
  const height = Math.min(menu.height, fullHeight(viewport));
  const right = item.left + item.width;
  const left = right + menu.width + kMenuMargin <= viewport.width ? right : item.left - menu.width;
  const top = Math.max(kMenuMargin, Math.min(item.top - kSubmenuLift, viewport.height - kMenuMargin - height));
  return { left, top, maxHeight: fullHeight(viewport) };
}
