import type { FocusEvent, MouseEvent as ReactMouseEvent } from "react";

import { Button, QuillmereIcon } from "../components/controls";
import { CrossIcon, ErrorIcon, InfoIcon, WarningIcon } from "../components/icons";
import { useTranslator } from "../i18n/translate";
import type { ToastAction, ToastStatus } from "./toast_host";
import "./toast.css";

export interface ToastHelp {
  mark: string;
  open: () => void;
}

export interface ToastViewProps {
  text: string;
  live?: boolean;
  status?: ToastStatus;
  action?: ToastAction;
  help?: ToastHelp;
  className?: string;
  onHoverChange?: (hovered: boolean) => void;
  onFocusChange?: (focused: boolean, other: Element | null) => void;
  onClose?: () => void;
  /** The buttons stay out of the tab order (a window that never takes the focus). */
  unfocusable?: boolean;
}

const kStatusIcons = { info: InfoIcon, error: ErrorIcon, warning: WarningIcon } as const;

// A press on the toast's buttons leaves the keyboard focus where it is.
const keepFocus = (e: ReactMouseEvent) => e.preventDefault();

/** The toast element, used by the host and by the notice window. */
export function ToastView({ text, live = true, status, action, help, className, onHoverChange, onFocusChange, onClose, unfocusable = false }: ToastViewProps) {
  const tabIndex = unfocusable ? -1 : undefined;
  const t = useTranslator();
  const classes = ["toast", action ? "toast--action" : "", help ? "toast--help" : "", onClose ? "toast--close" : "", className ?? ""]
    .filter(Boolean)
    .join(" ");
  const StatusIcon = status ? kStatusIcons[status] : null;
  const focusMove = (e: FocusEvent<HTMLDivElement>, entering: boolean) => {
    const other = e.relatedTarget as Element | null;
    if (other && e.currentTarget.contains(other)) return;
    onFocusChange?.(entering, other);
  };
  return (
    <div
      className={classes}
      role={live ? "status" : undefined}
      aria-live={live ? "polite" : undefined}
      onPointerEnter={() => onHoverChange?.(true)}
      onPointerLeave={() => onHoverChange?.(false)}
      onFocus={(e) => focusMove(e, true)}
      onBlur={(e) => focusMove(e, false)}
    >
      {StatusIcon ? (
        <span className={`toast__icon toast-status toast-status--${status}`}>
          <StatusIcon size={16} />
        </span>
      ) : (
        <QuillmereIcon size={20} className="toast__icon" />
      )}
      <div className="toast__body">
        {!status && <div className="toast__app">{t("common.appName")}</div>}
        <div className="toast__text" title={onHoverChange ? undefined : text}>
          {text}
        </div>
      </div>
      {help && (
        <Button variant="subtle" size={26} accent tabIndex={tabIndex} data-help={help.mark} title={t("settings.helpTitle")} aria-label={t("settings.helpTitle")} onMouseDown={keepFocus} onClick={help.open}>
          <span className="toast__help-mark" aria-hidden="true">
            (?)
          </span>
        </Button>
      )}
      {action && (
        <Button variant="subtle" size={26} accent tabIndex={tabIndex} className="toast__action" onMouseDown={keepFocus} onClick={action.onClick}>
          {action.label}
        </Button>
      )}
      {onClose && (
        <Button variant="icon" size={26} tabIndex={tabIndex} className="toast__close" title={t("common.close")} aria-label={t("common.close")} onMouseDown={keepFocus} onClick={onClose}>
          <CrossIcon size={14} />
        </Button>
      )}
    </div>
  );
}
