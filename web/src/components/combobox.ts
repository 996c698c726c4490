import { useEffect, type RefObject } from "react";

// The keys of the page's comboboxes (a text field over a list of options, the active one shown by
// `aria-activedescendant`): arrows move without wrapping, from `floor` (-1 lets ArrowUp go back to
// no choice) to the last option. Written here rather than taken from a library because
// libraries wrap and own Escape, and ours must leave Escape to the field's owner.

/** The active index after an arrow key, or null for any other key. */
export function comboboxMove(key: string, active: number, count: number, floor = -1): number | null {
  if (key === "ArrowDown") return count === 0 ? active : Math.min(Math.max(active, floor) + 1, count - 1);
  if (key === "ArrowUp") return Math.max(Math.min(active, count - 1) - 1, floor);
  return null;
}

/** The option id of an index in a list. */
export const comboboxOptionId = (listId: string, index: number) => `${listId}-${index}`;

/** Scrolls the active option into view unless the pointer chose it (scrolling under the pointer
 * would move another option under it). */
export function useActiveOptionInView(list: RefObject<HTMLElement | null>, listId: string, active: number, byPointer: RefObject<boolean>) {
  useEffect(() => {
    if (active < 0 || byPointer.current) return;
    list.current?.querySelector(`#${CSS.escape(comboboxOptionId(listId, active))}`)?.scrollIntoView({ block: "nearest" });
  }, [active, listId, list, byPointer]);
}
