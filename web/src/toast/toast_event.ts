import { eventToastHelpMarks } from "../help/help_marks";
import { translate, type TextArgs, type Translator } from "../i18n/translate";
import { hotkeyLabel, keyNameList } from "../keys/key_names";
import { kActionToastMs, type ToastOptions, type ToastStatus } from "./toast_host";

// The desktop program's `toast` event: a translation key with its values, and optionally a way
// back (a settings place to open, a paste-queue entry to put back).

export interface SettingsLink {
  section: string;
  intent?: string;
}

export interface ToastEvent {
  key: string;
  args?: Record<string, unknown>;
  settingsLink?: SettingsLink;
  actionLabel?: string;
  putBack?: number;
}

/** Event toasts that arrive as failures. */
export const kErrorToastKeys: ReadonlySet<string> = new Set([
  "toast.copyToQueueFailed",
  "toast.cutToQueueFailed",
  "toast.copyFailed",
  "toast.pasteError",
  "toast.formMissing",
  "toast.formStopped",
  "toast.historySetAside",
  "toast.hotkeyConflict",
  "toast.searchElevated",
  "toast.searchInputMethod",
  "library.toast.actionFailed",
  "library.toast.unmaskUnavailable",
  "library.update.downloadError",
  "library.update.installError",
  "transfer.toast.windowsDenied",
  "transfer.toast.windowsFailed",
]);

/** A list of key names reads "Ctrl + Shift + V"; so does a hotkey text under `hotkey`. */
export function toastEventArgs(args: Record<string, unknown> | undefined, t: Translator): TextArgs {
  const out: TextArgs = {};
  for (const [name, value] of Object.entries(args ?? {})) {
    if (Array.isArray(value)) out[name] = keyNameList(value.map(String), t);
    else if (name === "hotkey" && typeof value === "string") out[name] = hotkeyLabel(value, t);
    else if (value === null || ["string", "number", "boolean"].includes(typeof value)) out[name] = value as TextArgs[string];
    else out[name] = String(value);
  }
  return out;
}

export type ToastEventPlan =
  | { kind: "putBack"; text: string; options: ToastOptions & { ms: number }; actionLabel: string; token: number }
  | { kind: "settings"; text: string; options: ToastOptions & { ms: number }; actionLabel: string; link: SettingsLink }
  | { kind: "plain"; text: string; options: ToastOptions };

/** What the host shows for an event; the caller adds the action's click. */
export function planToastEvent(event: ToastEvent, t: Translator): ToastEventPlan | null {
  if (typeof event !== "object" || event === null || typeof event.key !== "string") return null;
  // The key arrives at run time: an unknown one shows as it is.
  const text = translate(t.lang, event.key, toastEventArgs(event.args, t));
  const status: ToastStatus | undefined = kErrorToastKeys.has(event.key) ? "error" : undefined;
  const label = (fallback: string) => translate(t.lang, typeof event.actionLabel === "string" ? event.actionLabel : fallback);
  if (typeof event.putBack === "number")
    return { kind: "putBack", text, options: { status, ms: kActionToastMs }, actionLabel: label("toast.queuePutBack"), token: event.putBack };
  if (!event.settingsLink || typeof event.settingsLink !== "object")
    return { kind: "plain", text, options: { status, help: eventToastHelpMarks[event.key] } };
  return { kind: "settings", text, options: { status, ms: kActionToastMs }, actionLabel: label("toast.changeSetting"), link: event.settingsLink };
}
