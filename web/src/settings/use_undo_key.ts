import { useEffect, useRef } from "react";

import { useCurrentToastId } from "../toast/ToastProvider";

// Ctrl+Z takes back what a page's current toast offers to undo, while that toast is the one on
// screen and the focus is not in something that has its own undo.

export interface UndoOffer {
  toast: number;
  run: () => void;
}

export function useUndoKey() {
  const offer = useRef<UndoOffer | null>(null);
  const currentToast = useCurrentToastId();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.code !== "KeyZ" || !e.ctrlKey || e.shiftKey || e.altKey || e.metaKey || e.defaultPrevented) return;
      const target = e.target instanceof HTMLElement ? e.target : null;
      if (target && (target.isContentEditable || target.closest("input, textarea, select"))) return;
      const current = offer.current;
      if (!current || current.toast !== currentToast) return;
      e.preventDefault();
      current.run();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [currentToast]);
  return offer;
}
