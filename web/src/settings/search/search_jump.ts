// The jump to a setting the search picked: find its element in the content area (unfolding what
// hides it, clearing filters that keep it out), scroll it 16 px below the top, focus it and let
// it flash.

export const kJumpTries = 30;
/** From this try on the entry's alternatives are tried too. */
export const kAlternativesFrom = 16;
export const kJumpRetryMs = 16;
export const kFlashMs = 3000;
const kLandingGap = 16;

const kFocusable = "button, input, select, textarea, a[href], [tabindex]";

function byId(content: HTMLElement, id: string): HTMLElement | null {
  return content.querySelector<HTMLElement>(`[data-search-id="${CSS.escape(id)}"]`);
}

function hiddenAncestors(element: HTMLElement, content: HTMLElement): HTMLElement[] {
  const hidden: HTMLElement[] = [];
  for (let node = element.parentElement; node && node !== content; node = node.parentElement) if (node.hidden) hidden.push(node);
  return hidden;
}

function canTakeFocus(element: HTMLElement): boolean {
  if (!element.matches(kFocusable) || element.hasAttribute("data-search-skip")) return false;
  if ((element as HTMLButtonElement).disabled || element.tabIndex < 0) return false;
  return element.closest("[hidden]") === null;
}

/** Empties the filter fields that hold text, as a user would, so their lists show everything. */
function clearFilters(content: HTMLElement): boolean {
  const filled = [...content.querySelectorAll<HTMLInputElement>("input[data-search-clear]")].filter((input) => input.value !== "");
  for (const input of filled) {
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setValue.call(input, "");
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }
  return filled.length > 0;
}

export function flash(element: HTMLElement) {
  if (element.hasAttribute("data-search-flash")) {
    element.removeAttribute("data-search-flash");
    void element.offsetWidth;
  }
  element.setAttribute("data-search-flash", "");
  const done = () => {
    clearTimeout(timer);
    element.removeEventListener("animationend", ownEnd);
    element.removeAttribute("data-search-flash");
  };
  // Only the flash's own end counts, not an animation of something inside that bubbles up.
  const ownEnd = (e: AnimationEvent) => e.target === element && done();
  const timer = setTimeout(done, kFlashMs);
  element.addEventListener("animationend", ownEnd);
}

function land(element: HTMLElement, content: HTMLElement) {
  content.scrollTop += element.getBoundingClientRect().top - content.getBoundingClientRect().top - kLandingGap;
  let target: HTMLElement | null = canTakeFocus(element) ? element : [...element.querySelectorAll<HTMLElement>(kFocusable)].find(canTakeFocus) ?? null;
  if (!target) {
    target = (element as HTMLButtonElement).disabled && element.parentElement ? element.parentElement : element;
    if (!target.hasAttribute("tabindex")) {
      const made = target;
      made.tabIndex = -1;
      made.addEventListener("blur", () => made.removeAttribute("tabindex"), { once: true });
    }
  }
  target.focus({ preventScroll: true });
  flash(element);
}

export interface JumpTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
}

const kPageTimers: JumpTimers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

/** Starts the jump; the returned function cancels it. `content` is asked for on every try, since
 * the page may be rebuilt meanwhile. */
export function startJump(content: () => HTMLElement | null, id: string, alternatives: readonly string[], timers: JumpTimers = kPageTimers): () => void {
  let tries = 0;
  let timer: unknown = null;
  let cancelled = false;
  const clicked = new Set<Element>();
  // Filters are cleared once: until the page has drawn the cleared list, a controlled field may
  // still show its old text.
  let filtersCleared = false;

  const later = () => {
    if (tries < kJumpTries) timer = timers.setTimeout(attempt, kJumpRetryMs);
  };
  function attempt(): void {
    timer = null;
    if (cancelled || tries >= kJumpTries) return;
    tries++;
    const area = content();
    if (!area) return later();
    let element = byId(area, id);
    if (!element && tries >= kAlternativesFrom) for (const other of alternatives) if ((element = byId(area, other))) break;
    if (!element) {
      if (!filtersCleared && clearFilters(area)) {
        filtersCleared = true;
        return attempt();
      }
      return later();
    }
    const hidden = hiddenAncestors(element, area);
    if (hidden.length > 0) {
      if (tries >= kJumpTries) return;
      let any = false;
      for (const fold of hidden) {
        if (!fold.id) continue;
        const opener = area.querySelector<HTMLElement>(`[aria-controls~="${CSS.escape(fold.id)}"]`);
        if (opener && !clicked.has(opener)) {
          clicked.add(opener);
          opener.click();
          any = true;
        }
      }
      return any ? attempt() : later();
    }
    if (element.getAttribute("aria-expanded") === "false" && element.hasAttribute("aria-controls") && !clicked.has(element)) {
      clicked.add(element);
      element.click();
    }
    land(element, area);
  }

  attempt();
  return () => {
    cancelled = true;
    if (timer !== null) timers.clearTimeout(timer);
  };
}
