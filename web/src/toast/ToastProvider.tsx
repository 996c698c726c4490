import { createContext, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";

import { useBackend, useBackendEvent } from "../boot/BackendProvider";
import { focusQuietly } from "../boot/input_state";
import { toastHelpMarks, helpMarkAddress } from "../help/help_marks";
import { pageTranslator, type TextArgs, type TextKey } from "../i18n/translate";
import { planToastEvent, type ToastEvent } from "./toast_event";
import { ToastHost, type Toast, type ToastOptions } from "./toast_host";
import { ToastView, type ToastHelp } from "./ToastView";

export interface Toasts {
  show(text: string, options?: ToastOptions): number;
  showKey(key: TextKey, args?: TextArgs, options?: ToastOptions): number;
  showError(key: TextKey, args?: TextArgs, help?: string): number;
  announce(text: string): void;
  announceKey(key: TextKey, args?: TextArgs): void;
  dismiss(id: number): void;
}

interface HostContext {
  host: ToastHost;
  toasts: Toasts;
  openHelp(mark: string): void;
  /** Where the focus was before it entered the toast. */
  before: { current: HTMLElement | null };
}

const ToastContext = createContext<HostContext | null>(null);

/** One toast at a time for the main window and the popup; every toast is read out by the live
 * region; the program's `toast` events become toasts with their actions. Inline, the popup page
 * draws the toast itself. */
export function ToastProvider({ inline = false, children }: { inline?: boolean; children?: ReactNode }) {
  const bridge = useBackend();
  const [host] = useState(() => new ToastHost());
  const before = useRef<HTMLElement | null>(null);

  const context = useMemo<HostContext>(() => {
    const t = pageTranslator;
    const showKey = (key: TextKey, args?: TextArgs, options?: ToastOptions) => host.show(t(key, args), options);
    const toasts: Toasts = {
      show: (text, options) => host.show(text, options),
      showKey,
      showError: (key, args, help) => {
        const mark = help ?? toastHelpMarks[key];
        return mark ? showKey(key, args, { help: mark }) : showKey(key, args);
      },
      announce: (text) => host.announce(text),
      announceKey: (key, args) => host.announce(t(key, args)),
      dismiss: (id) => host.dismiss(id),
    };
    const openHelp = (mark: string) =>
      void bridge.openExternal(helpMarkAddress(pageTranslator.lang, mark)).catch(() => showKey("settings.helpError", undefined, { status: "error" }));
    return { host, toasts, openHelp, before };
  }, [bridge, host]);

  useEffect(() => () => host.stop(), [host]);

  useBackendEvent<ToastEvent>("toast", (event) => {
    const plan = planToastEvent(event, pageTranslator);
    if (!plan) return;
    if (plan.kind === "plain") {
      context.toasts.show(plan.text, plan.options);
      return;
    }
    const id = host.show(plan.text, {
      ...plan.options,
      action: {
        label: plan.actionLabel,
        onClick: () => {
          host.dismiss(id);
          const call = plan.kind === "putBack" ? bridge.invoke("queue_put_back", { token: plan.token }) : bridge.invoke("open_settings", { ...plan.link });
          call.catch(() => undefined);
        },
      },
    });
  });

  return (
    <ToastContext.Provider value={context}>
      {children}
      {!inline && <HostedToast />}
      <LiveRegion />
      <FocusReturn />
    </ToastContext.Provider>
  );
}

function useHost(): HostContext {
  const context = useContext(ToastContext);
  if (!context) throw new Error("useToasts() must be used inside <ToastProvider>");
  return context;
}

export function useToasts(): Toasts {
  return useHost().toasts;
}

export function useOptionalToasts(): Toasts | null {
  return useContext(ToastContext)?.toasts ?? null;
}

function useHostToast(host: ToastHost): Toast | null {
  return useSyncExternalStore(
    (changed) => host.subscribe(changed),
    () => host.toast(),
  );
}

export interface CurrentToast extends Toast {
  helpMark?: ToastHelp;
}

/** The current toast, for a view that draws it itself. */
export function useCurrentToast(): CurrentToast | null {
  const { host, openHelp } = useHost();
  const toast = useHostToast(host);
  return useMemo(() => {
    if (!toast) return null;
    const help = toast.help;
    return help ? { ...toast, helpMark: { mark: help, open: () => openHelp(help) } } : toast;
  }, [toast, openHelp]);
}

export function useCurrentToastId(): number | null {
  const { host } = useHost();
  return useHostToast(host)?.id ?? null;
}

/** The two reporters a drawing view wires to its toast element. */
export function useToastHold() {
  const { host, before } = useHost();
  return useMemo(
    () => ({
      onHoverChange: (hovered: boolean) => host.reportHover(hovered),
      onFocusChange: (focused: boolean, other: Element | null) => {
        if (focused && other instanceof HTMLElement && other !== other.ownerDocument.body) before.current = other;
        else if (!focused && other) before.current = null;
        host.reportFocus(focused);
      },
    }),
    [host, before],
  );
}

function HostedToast() {
  const current = useCurrentToast();
  const hold = useToastHold();
  const { host } = useHost();
  if (!current) return null;
  // A named landmark, so the toast is found by landmark navigation; the live region reads it.
  return (
    <aside className="toast-host" aria-label={pageTranslator("common.appName")}>
    <ToastView
      key={current.id}
      text={current.text}
      live={false}
      status={current.status}
      action={current.action}
      help={current.helpMark}
      onHoverChange={hold.onHoverChange}
      onFocusChange={hold.onFocusChange}
      onClose={current.closable ? () => host.remove() : undefined}
    />
    </aside>
  );
}

function LiveRegion() {
  const { host } = useHost();
  const said = useSyncExternalStore(
    (changed) => host.subscribe(changed),
    () => host.announcement(),
  );
  return (
    <div className="sr-only" role="status" aria-live="polite" aria-atomic="true">
      {said.count > 0 && <span key={said.count}>{said.text}</span>}
    </div>
  );
}

/** When the toast changes or goes and the focus fell to the page body, it goes back to where it
 * was before it entered the toast. */
function FocusReturn() {
  const { host, before } = useHost();
  const toast = useHostToast(host);
  useLayoutEffect(() => {
    const doc = document;
    const target = before.current;
    if (!target) return;
    if ((doc.activeElement === null || doc.activeElement === doc.body) && target.isConnected) {
      before.current = null;
      focusQuietly(target);
    }
  }, [toast, before]);
  return null;
}
