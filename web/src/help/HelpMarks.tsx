import { useEffect, useRef } from "react";

import { useBackend } from "../boot/BackendProvider";
import { pageTranslator } from "../i18n/translate";
import { useOptionalToasts } from "../toast/ToastProvider";
import { helpMarkAddress, helpMarkFor, helpPageAddress, isHelpMark, type HelpPage } from "./help_marks";

// Ctrl lights the marked labels up and Ctrl+click opens their help place; F1 opens the help of
// whatever has the keyboard focus, else the page the view names.

const kArmDelayReducedMs = 200;
const kSections = ".row-card, .library-section, .settings-section";

function knownMark(element: Element | null, attribute: string): string | undefined {
  const value = element?.getAttribute(attribute);
  return isHelpMark(value) ? value : undefined;
}

function firstMarkInside(element: Element | null): string | undefined {
  for (const marked of element?.querySelectorAll("[data-help]") ?? []) {
    const mark = knownMark(marked, "data-help");
    if (mark) return mark;
  }
  return undefined;
}

/** The mark of the focused element: up through its ancestors, short of the body. */
export function focusedHelpMark(start: Element | null): string | undefined {
  const body = start?.ownerDocument.body;
  for (let el = start; el && el !== body && el !== el.ownerDocument.documentElement; el = el.parentElement) {
    const found =
      knownMark(el, "data-help") ??
      knownMark(el, "data-help-area") ??
      (el.hasAttribute("data-search-id") ? helpMarkFor(el.getAttribute("data-search-id")!) : undefined) ??
      (el.matches(kSections) ? firstMarkInside(el) : undefined) ??
      (el.matches('[role="dialog"]') ? firstMarkInside(labelOf(el)) : undefined);
    if (found) return found;
  }
  return undefined;
}

function labelOf(dialog: Element): Element | null {
  const id = dialog.getAttribute("aria-labelledby");
  return id ? dialog.ownerDocument.getElementById(id) : null;
}

export interface HelpMarksOptions {
  fallback: HelpPage;
  open(address: string): void;
  reducedMotion?: () => boolean;
}

/** Installs the key and mouse handling on the document; returns its removal. */
export function installHelpMarks(doc: Document, options: () => HelpMarksOptions): () => void {
  const root = doc.documentElement;
  const view = doc.defaultView!;
  let armTimer: ReturnType<typeof setTimeout> | null = null;
  const recording = () => doc.querySelector(".btn--recording") !== null;
  const disarm = () => {
    if (armTimer !== null) clearTimeout(armTimer);
    armTimer = null;
    root.removeAttribute("data-help-armed");
  };
  const arm = () => {
    disarm();
    const reduced = options().reducedMotion?.() ?? view.matchMedia("(prefers-reduced-motion: reduce)").matches;
    if (!reduced) root.setAttribute("data-help-armed", "");
    else armTimer = setTimeout(() => root.setAttribute("data-help-armed", ""), kArmDelayReducedMs);
  };
  const lang = () => pageTranslator.lang;

  const onKeyDown = (e: KeyboardEvent) => {
    if (recording()) return;
    if (e.key === "Control") {
      if (!e.repeat && !e.altKey && !e.shiftKey && !e.metaKey) arm();
      return;
    }
    disarm();
    if (e.key === "F1" && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
      e.preventDefault();
      const mark = focusedHelpMark(doc.activeElement);
      options().open(mark ? helpMarkAddress(lang(), mark) : helpPageAddress(lang(), options().fallback));
    }
  };
  const onKeyUp = (e: KeyboardEvent) => {
    if (!recording() && e.key === "Control") disarm();
  };
  const onBlur = () => {
    if (!recording()) disarm();
  };
  const ctrlOnly = (e: MouseEvent) => e.button === 0 && e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey;
  const onClick = (e: MouseEvent) => {
    if (recording() || !ctrlOnly(e)) return;
    const marked = (e.target as Element | null)?.closest?.("[data-help]");
    const mark = knownMark(marked ?? null, "data-help");
    if (!mark) return;
    e.preventDefault();
    e.stopPropagation();
    options().open(helpMarkAddress(lang(), mark));
  };
  const onPress = (e: MouseEvent) => {
    if (recording() || !ctrlOnly(e)) return;
    if ((e.target as Element | null)?.closest?.("[data-help]")) e.preventDefault();
  };
  view.addEventListener("keydown", onKeyDown, true);
  view.addEventListener("keyup", onKeyUp, true);
  view.addEventListener("blur", onBlur);
  doc.addEventListener("click", onClick, true);
  doc.addEventListener("mousedown", onPress, true);
  return () => {
    disarm();
    view.removeEventListener("keydown", onKeyDown, true);
    view.removeEventListener("keyup", onKeyUp, true);
    view.removeEventListener("blur", onBlur);
    doc.removeEventListener("click", onClick, true);
    doc.removeEventListener("mousedown", onPress, true);
  };
}

/** The help marks for as long as the calling view lives, with the page F1 falls back to. */
export function HelpMarks({ fallback }: { fallback: HelpPage }) {
  const bridge = useBackend();
  const toasts = useOptionalToasts();
  const current = useRef<HelpMarksOptions>({ fallback, open: () => undefined });
  current.current = {
    fallback,
    open: (address) =>
      void bridge.openExternal(address).catch(() => toasts?.showKey("settings.helpError", undefined, { status: "error" })),
  };
  useEffect(() => installHelpMarks(document, () => current.current), []);
  return null;
}
