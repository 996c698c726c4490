import { useEffect, useId, useLayoutEffect, useRef, type ReactNode } from "react";

import { useTranslator } from "../i18n/translate";
import { Button } from "./controls";
import { keepTabInside } from "./focus_trap";

// Modal dialogs: the focus moves into the dialog and comes back when it goes (if it was lost),
// Tab stays inside, Escape and a press on the veil close it; of dialogs opened over each other only
// the last one takes the keys. Escape is left alone while a
// context menu is open or inside an element that keeps its own Escape.

export interface DialogProps {
  title: ReactNode;
  footer?: ReactNode;
  onDismiss: () => void;
  describedBy?: string;
  dismissOnBackdrop?: boolean;
  compact?: boolean;
  help?: string;
  children?: ReactNode;
}

/** Whether an Escape key-down belongs to something else than the dialog. */
export function escapeBelongsElsewhere(e: KeyboardEvent): boolean {
  const from = e.target instanceof Element ? e.target : null;
  if (from?.closest("[data-keeps-escape]")) return true;
  const doc = from?.ownerDocument ?? (typeof document === "undefined" ? null : document);
  return doc?.querySelector(".ctx-menu") != null;
}

/** Returns the focus, after the current step, to the element that had it before, if the focus
 * is then on nothing and that element is still in the page. */
export function returnFocusLater(previous: HTMLElement | null) {
  if (!previous) return;
  setTimeout(() => {
    const doc = previous.ownerDocument;
    const active = doc.activeElement;
    if ((active === null || active === doc.body) && previous.isConnected) previous.focus({ preventScroll: true });
  }, 0);
}

export function Dialog({ title, footer, onDismiss, describedBy, dismissOnBackdrop = true, compact = false, help, children }: DialogProps) {
  const titleId = useId();
  const dialog = useRef<HTMLDivElement>(null);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;

  useLayoutEffect(() => {
    const element = dialog.current!;
    const active = element.ownerDocument.activeElement as HTMLElement | null;
    const previous = active && active !== element.ownerDocument.body && !element.contains(active) ? active : null;
    element.focus({ preventScroll: true });
    return () => returnFocusLater(previous);
  }, []);

  useEffect(() => {
    const element = dialog.current!;
    const view = element.ownerDocument.defaultView!;
    const onKey = (e: KeyboardEvent) => {
      // A dialog opened over this one has the keys until it closes.
      const open = element.ownerDocument.querySelectorAll('[role="dialog"][aria-modal="true"]');
      if (open[open.length - 1] !== element) return;
      if (e.key === "Escape") {
        if (escapeBelongsElsewhere(e)) return;
        e.preventDefault();
        e.stopPropagation();
        dismiss.current();
      } else if (e.key === "Tab") keepTabInside(e, element);
    };
    view.addEventListener("keydown", onKey, true);
    return () => view.removeEventListener("keydown", onKey, true);
  }, []);

  return (
    <div
      className="dialog-smoke"
      onPointerDown={(e) => {
        if (e.target !== e.currentTarget || !dismissOnBackdrop) return;
        e.preventDefault();
        dismiss.current();
      }}
    >
      <div
        ref={dialog}
        className={compact ? "dialog dialog--compact" : "dialog"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={describedBy}
        data-help-area={help}
        tabIndex={-1}
      >
        <div className="dialog__body">
          <h2 className="dialog__title" id={titleId}>
            {title}
          </h2>
          {children}
        </div>
        {footer && <div className="dialog__footer">{footer}</div>}
      </div>
    </div>
  );
}

export interface ConfirmDialogProps {
  title: ReactNode;
  text?: ReactNode;
  confirmLabel: ReactNode;
  onConfirm: () => void;
  onCancel: () => void;
  /** Escape or a press on the veil, when that is not the same as "Cancel". */
  onDismiss?: () => void;
  help?: string;
}

export function ConfirmDialog({ title, text, confirmLabel, onConfirm, onCancel, onDismiss, help }: ConfirmDialogProps) {
  const t = useTranslator();
  const textId = useId();
  return (
    <Dialog
      compact
      title={title}
      onDismiss={onDismiss ?? onCancel}
      help={help}
      describedBy={text ? textId : undefined}
      footer={
        <>
          <Button variant="primary" onClick={onConfirm}>
            {confirmLabel}
          </Button>
          <Button onClick={onCancel}>{t("library.dialog.cancel")}</Button>
        </>
      }
    >
      {text && (
        <p className="confirm-text" id={textId}>
          {text}
        </p>
      )}
    </Dialog>
  );
}
