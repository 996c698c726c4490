import { tabbable } from "tabbable";

// Keeping the keyboard inside a modal: Tab and Shift+Tab go round its candidates (enabled,
// shown, not inert), and come back in from outside.

/** The elements Tab may reach inside the container. */
export function focusCandidates(container: HTMLElement): HTMLElement[] {
  return tabbable(container, { displayCheck: "full" }).filter((el): el is HTMLElement => el instanceof HTMLElement && getComputedStyle(el).visibility !== "hidden");
}

/** Handles a Tab key-down for the container; true when it moved the focus itself. */
export function keepTabInside(e: KeyboardEvent, container: HTMLElement): boolean {
  if (e.key !== "Tab" || e.altKey || e.ctrlKey || e.metaKey) return false;
  const candidates = focusCandidates(container);
  const active = container.ownerDocument.activeElement as HTMLElement | null;
  e.preventDefault();
  if (candidates.length === 0) {
    container.focus({ preventScroll: true });
    return true;
  }
  const inside = active !== null && container.contains(active) && active !== container;
  const at = inside ? candidates.indexOf(active) : -1;
  let next: HTMLElement;
  if (e.shiftKey) next = !inside || at <= 0 ? candidates[candidates.length - 1] : candidates[at - 1];
  else next = at < 0 || at === candidates.length - 1 ? candidates[0] : candidates[at + 1];
  next.focus();
  return true;
}
