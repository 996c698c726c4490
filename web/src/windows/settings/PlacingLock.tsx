import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";

import { useBackend } from "../../boot/BackendProvider";
import { claimKeyGate, markKeyboardFocus } from "../../boot/input_state";
import { buttonClass } from "../../components/controls";
import { SlidersIcon } from "../../components/icons";
import { useTranslator } from "../../i18n/translate";
import "./placing_lock.css";

// While the popup's and the queue window's positions are adjusted, the main window is locked
// under a veil: everything but the title bar is inert, the keyboard stays on the veil's note, and
// Escape (on release) ends the adjusting.

const kRefocusRetryMs = 100;

function inTitleBar(element: Element | null): boolean {
  return element?.closest(".titlebar") != null;
}

/** Makes everything outside the veil inert but the title bar, now and as it is added; returns
 * the function that takes the marks away again. */
function lockAround(veil: HTMLElement): () => void {
  const doc = veil.ownerDocument;
  const marked = new Set<HTMLElement>();
  const mark = (element: Element) => {
    if (!(element instanceof HTMLElement) || element.inert || element.classList.contains("titlebar")) return;
    if (element.contains(veil) || veil.contains(element) || inTitleBar(element)) return;
    element.inert = true;
    marked.add(element);
  };
  for (let node: HTMLElement | null = veil; node && node !== doc.body; node = node.parentElement)
    for (const sibling of node.parentElement?.children ?? []) if (sibling !== node) mark(sibling);
  const watch = new MutationObserver((records) => {
    for (const record of records) for (const added of record.addedNodes) if (added instanceof Element && !added.closest("[inert]")) mark(added);
  });
  watch.observe(doc.body, { childList: true, subtree: true });
  return () => {
    watch.disconnect();
    for (const element of marked) element.inert = false;
  };
}

/** The focus after the lock: left alone when some element already has it; else the topmost
 * open modal dialog when the remembered element lies outside it, or the remembered element. */
function returnFocus(doc: Document, remembered: HTMLElement | null): boolean {
  const active = doc.activeElement;
  if (active && active !== doc.body && !inTitleBar(active)) return true;
  const dialogs = doc.querySelectorAll<HTMLElement>('[role="dialog"][aria-modal="true"]');
  const top = dialogs.length > 0 ? dialogs[dialogs.length - 1] : null;
  const target = top && !(remembered && top.contains(remembered)) ? top : remembered;
  if (!target || !target.isConnected) return false;
  target.focus({ preventScroll: true });
  return doc.activeElement === target;
}

export function PlacingLock() {
  const t = useTranslator();
  const bridge = useBackend();
  const [on, setOn] = useState(false);
  const asks = useRef(0);
  const ends = useRef(0);
  const veil = useRef<HTMLDivElement>(null);
  const note = useRef<HTMLDivElement>(null);
  const cancelButton = useRef<HTMLButtonElement>(null);
  const lastFocused = useRef<HTMLElement | null>(null);

  const ask = useCallback(async (): Promise<boolean> => {
    const mine = ++asks.current;
    let placing = false;
    try {
      placing = Boolean(await bridge.invoke("popup_placing_state", {}));
    } catch {
      placing = false;
    }
    if (mine === asks.current) setOn(placing);
    return placing;
  }, [bridge]);

  const cancel = useCallback(async () => {
    await bridge.invoke("popup_cancel_placing", {}).catch(() => undefined);
    await ask();
  }, [bridge, ask]);

  const resume = useCallback(async () => {
    const endsBefore = ends.current;
    if (!(await ask()) || ends.current !== endsBefore) return;
    await bridge.invoke("popup_begin_placing", {}).catch(() => ask());
  }, [bridge, ask]);

  // The state: the two placing events, a shown window, and once the three are heard, an ask.
  useEffect(() => {
    let live = true;
    const stops: (() => void)[] = [];
    const take = (stop: () => void) => (live ? stops.push(stop) : stop());
    Promise.all([
      bridge.listen("popup:placing-state", () => {
        asks.current++;
        setOn(true);
      }),
      bridge.listen("popup:placing-ended", () => {
        asks.current++;
        ends.current++;
        setOn(false);
      }),
      bridge.listen<boolean>("main:visible", (shown) => shown === true && void ask()),
    ]).then(
      (all) => {
        all.forEach(take);
        if (live) void ask();
      },
      () => undefined,
    );
    const onFocus = () => void ask();
    window.addEventListener("focus", onFocus);
    const onFocusIn = (e: FocusEvent) => {
      if (e.target instanceof HTMLElement) lastFocused.current = e.target;
    };
    document.addEventListener("focusin", onFocusIn, true);
    return () => {
      live = false;
      stops.forEach((stop) => stop());
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("focusin", onFocusIn, true);
    };
  }, [bridge, ask]);

  // While on: inert siblings, the focus held on the note, the keys taken first.
  useLayoutEffect(() => {
    if (!on) return;
    const doc = document;
    const active = doc.activeElement as HTMLElement | null;
    const remembered = active && active !== doc.body ? active : lastFocused.current;
    const unlock = lockAround(veil.current!);
    note.current!.focus({ preventScroll: true });

    const inside = (element: EventTarget | null) => element instanceof Element && (veil.current?.contains(element) || inTitleBar(element));
    const onFocusIn = (e: FocusEvent) => {
      if (!inside(e.target)) note.current?.focus({ preventScroll: true });
    };
    const onWindowFocus = () => {
      if (!inside(doc.activeElement)) note.current?.focus({ preventScroll: true });
    };
    let armed: { key: string; run: () => void } | null = null;
    const disarm = () => (armed = null);
    const down = (e: KeyboardEvent) => {
      e.stopImmediatePropagation();
      const target = e.target instanceof Element ? e.target : null;
      if (e.key === "Alt" || (e.altKey && (e.key === "F4" || e.key === " " || e.code === "Space"))) return;
      if ((e.key === "Enter" || e.key === " ") && inTitleBar(target) && !e.repeat) return;
      e.preventDefault();
      if (e.key === "Tab") {
        const next = doc.activeElement === cancelButton.current ? note.current : cancelButton.current;
        markKeyboardFocus(doc);
        next?.focus({ preventScroll: true });
        return;
      }
      if (e.repeat || e.ctrlKey || e.altKey || e.metaKey) return;
      const onCancel = doc.activeElement === cancelButton.current;
      if (e.key === "Escape" || ((e.key === "Enter" || e.key === " ") && onCancel)) armed = { key: e.key, run: () => void cancel() };
      else if (e.key === "Enter") armed = { key: e.key, run: () => void resume() };
    };
    const up = (e: KeyboardEvent) => {
      e.stopImmediatePropagation();
      const target = e.target instanceof Element ? e.target : null;
      if (!((e.key === "Enter" || e.key === " ") && inTitleBar(target))) e.preventDefault();
      if (armed && armed.key === e.key) {
        const { run } = armed;
        armed = null;
        run();
      }
    };
    const release = claimKeyGate({ down, up });
    doc.addEventListener("focusin", onFocusIn, true);
    window.addEventListener("focus", onWindowFocus);
    window.addEventListener("blur", disarm);
    return () => {
      release();
      doc.removeEventListener("focusin", onFocusIn, true);
      window.removeEventListener("focus", onWindowFocus);
      window.removeEventListener("blur", disarm);
      unlock();
      if (!returnFocus(doc, remembered)) setTimeout(() => returnFocus(doc, remembered), kRefocusRetryMs);
    };
  }, [on, cancel, resume]);

  if (!on) return null;
  return (
    <div
      ref={veil}
      className="dialog-smoke placing-lock"
      data-theme="dark"
      onMouseDown={(e) => e.preventDefault()}
      onClick={(e) => {
        if (!(e.target as Element).closest("button")) void resume();
      }}
    >
      <div ref={note} className="placing-lock__note" role="dialog" aria-modal="true" aria-labelledby="placing-lock-title" tabIndex={0}>
        <SlidersIcon size={24} />
        <h2 className="placing-lock__title" id="placing-lock-title">
          {t("general.adjustingPositions")}
        </h2>
        <button ref={cancelButton} type="button" className={buttonClass("secondary", undefined, false)} onClick={() => void cancel()}>
          {t("common.cancel")}
        </button>
      </div>
    </div>
  );
}
