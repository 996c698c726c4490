// Page-wide input helpers: each installs its listeners and returns the function that removes them.

export interface KeyGate {
  down(e: KeyboardEvent): void;
  up(e: KeyboardEvent): void;
}

let keyGate: KeyGate | null = null;

/** The page's first look at every key: window listeners in the capture phase run in the order
 * they were added, and views add theirs as they mount (children before parents), so boot adds
 * this pair before any view exists. A view that must see keys before everyone else claims it. */
export function installKeyGate(target: Window = window) {
  const onDown = (e: KeyboardEvent) => keyGate?.down(e);
  const onUp = (e: KeyboardEvent) => keyGate?.up(e);
  target.addEventListener("keydown", onDown, true);
  target.addEventListener("keyup", onUp, true);
  return () => {
    target.removeEventListener("keydown", onDown, true);
    target.removeEventListener("keyup", onUp, true);
  };
}

/** Takes the key gate until the returned function is called. */
export function claimKeyGate(gate: KeyGate): () => void {
  keyGate = gate;
  return () => {
    if (keyGate === gate) keyGate = null;
  };
}

const kMenuKeyWindowMs = 1000;

/** A view that opens its own menu on the ContextMenu key (or Shift+F10) prevents the key's default;
 * the browser would still raise a `contextmenu` event for the same key, which this stops, so one
 * key press never opens two menus. Right clicks are never stopped. */
export function installContextMenuKeyGuard(target: Window = window, now: () => number = () => performance.now()) {
  let lastDown: KeyboardEvent | null = null;
  let lastTime = 0;
  const isMenuKey = (e: KeyboardEvent) => e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey);
  const onKeyDown = (e: KeyboardEvent) => {
    if (!isMenuKey(e)) return;
    lastDown = e;
    lastTime = now();
  };
  const onKeyUp = (e: KeyboardEvent) => {
    if (lastDown && isMenuKey(e)) lastTime = now();
  };
  const onContextMenu = (e: MouseEvent) => {
    if (e.button === 2 || !lastDown || !lastDown.defaultPrevented) return;
    if (now() - lastTime > kMenuKeyWindowMs) return;
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  target.addEventListener("keydown", onKeyDown, true);
  target.addEventListener("keyup", onKeyUp, true);
  target.addEventListener("contextmenu", onContextMenu, true);
  return () => {
    target.removeEventListener("keydown", onKeyDown, true);
    target.removeEventListener("keyup", onKeyUp, true);
    target.removeEventListener("contextmenu", onContextMenu, true);
  };
}

/** `data-press` "secondary" while a button other than the primary one is down, so the stylesheet
 * shows no pressed look under a context menu's press. */
export function installPressState(doc: Document = document) {
  const root = doc.documentElement;
  const onDown = (e: PointerEvent) => {
    if (e.button === 0) root.removeAttribute("data-press");
    else root.setAttribute("data-press", "secondary");
  };
  const onMove = (e: PointerEvent) => {
    if (e.buttons === 0) root.removeAttribute("data-press");
  };
  doc.addEventListener("pointerdown", onDown, true);
  doc.addEventListener("pointermove", onMove, true);
  return () => {
    doc.removeEventListener("pointerdown", onDown, true);
    doc.removeEventListener("pointermove", onMove, true);
    root.removeAttribute("data-press");
  };
}

const kArmingKeys = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End", "PageUp", "PageDown"]);

/** Focus rings show while the keyboard moves the focus: Tab at once, the moving keys on the next
 * focus change they cause; a pointer press hides them. */
export function installFocusRing(doc: Document = document) {
  const root = doc.documentElement;
  let armed = false;
  root.setAttribute("data-focus-ring", "off");
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.altKey || e.metaKey) return;
    if (e.key === "Tab") root.setAttribute("data-focus-ring", "keyboard");
    else if (kArmingKeys.has(e.key)) armed = true;
  };
  const onKeyUp = () => (armed = false);
  const onFocus = () => {
    if (armed) root.setAttribute("data-focus-ring", "keyboard");
  };
  const onPointerDown = () => {
    armed = false;
    root.setAttribute("data-focus-ring", "off");
  };
  doc.addEventListener("keydown", onKeyDown, true);
  doc.addEventListener("keyup", onKeyUp, true);
  doc.addEventListener("focusin", onFocus, true);
  doc.addEventListener("pointerdown", onPointerDown, true);
  return () => {
    doc.removeEventListener("keydown", onKeyDown, true);
    doc.removeEventListener("keyup", onKeyUp, true);
    doc.removeEventListener("focusin", onFocus, true);
    doc.removeEventListener("pointerdown", onPointerDown, true);
    root.removeAttribute("data-focus-ring");
  };
}

/** Focuses without scrolling and without showing a ring the user's own keys did not ask for. */
export function focusQuietly(element: HTMLElement | null | undefined) {
  if (!element) return;
  const root = element.ownerDocument.documentElement;
  const ring = root.getAttribute("data-focus-ring");
  element.focus({ preventScroll: true });
  if (ring === null) root.removeAttribute("data-focus-ring");
  else root.setAttribute("data-focus-ring", ring);
}

/** Shows focus rings from now on, where a view tracks them. */
export function markKeyboardFocus(doc: Document = document) {
  const root = doc.documentElement;
  if (root.hasAttribute("data-focus-ring")) root.setAttribute("data-focus-ring", "keyboard");
}

/** Runs the callback once the frame with the pending changes has been painted (two animation
 * frames), or after a zero-delay timer where frames are not available. Returns a cancel function. */
export function afterNextPaint(callback: () => void): () => void {
  if (typeof requestAnimationFrame !== "function") {
    const timer = setTimeout(callback, 0);
    return () => clearTimeout(timer);
  }
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => callback());
  });
  return () => cancelAnimationFrame(frame);
}
