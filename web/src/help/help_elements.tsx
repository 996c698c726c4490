import type { ReactNode } from "react";

import { useBackend } from "../boot/BackendProvider";
import { pageTranslator, useTranslator } from "../i18n/translate";
import { useOptionalToasts } from "../toast/ToastProvider";
import { helpMarkAddress, helpMarkFor } from "./help_marks";
import "./help.css";

/** Opens a mark's help place in the page's language; a failure shows the help error toast when
 * a toast host is there. */
export function useOpenHelp() {
  const bridge = useBackend();
  const toasts = useOptionalToasts();
  return (address: string) =>
    bridge.openExternal(address).catch(() => {
      toasts?.showKey("settings.helpError", undefined, { status: "error" });
    });
}

/** The "(?)" after an error: opens the mark's help place. */
export function ErrorHelpButton({ mark }: { mark: string }) {
  const t = useTranslator();
  const open = useOpenHelp();
  const title = t("settings.helpTitle");
  return (
    <button
      type="button"
      className="error-help"
      data-help={mark}
      title={title}
      aria-label={title}
      onClick={() => void open(helpMarkAddress(pageTranslator.lang, mark))}
    />
  );
}

/** A label that leads to the help site with Ctrl+click. */
export function HelpLabel({ mark, tooltip, children }: { mark: string; tooltip?: string; children?: ReactNode }) {
  const t = useTranslator();
  const hint = t("help.ctrlClick");
  return (
    <span className="help-label" data-help={mark} title={tooltip ? `${tooltip}\n${hint}` : hint}>
      {children}
    </span>
  );
}

/** A `HelpLabel` with the mark of a settings entry; the bare content when it has none. */
export function SearchHelpLabel({ searchId, tooltip, children }: { searchId: string; tooltip?: string; children?: ReactNode }) {
  const mark = helpMarkFor(searchId);
  if (!mark) return <>{children}</>;
  return (
    <HelpLabel mark={mark} tooltip={tooltip}>
      {children}
    </HelpLabel>
  );
}
