import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";

import { useBackend } from "../../boot/BackendProvider";
import { QuillmereIcon } from "../../components/controls";
import { MaximiseIcon, MinimiseIcon, RestoreIcon, WindowCloseIcon } from "../../components/icons";
import { isSelectOpen } from "../../components/Select";
import { useTranslator } from "../../i18n/translate";
import "./titlebar.css";

// The main window has no system frame: its page draws the title bar. Dragging, double clicks
// and right clicks behave as on a system title bar; the window operations are the program's.

/** How far the pointer moves, in screen pixels either way, before a press becomes a drag. */
export const kDragThreshold = 4;

export interface TitleBarProps {
  title: string;
  windowLabel: string;
}

export function TitleBar({ title, windowLabel }: TitleBarProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const [version, setVersion] = useState<string | null>(null);
  const [maximized, setMaximized] = useState(false);
  const stopWatch = useRef<(() => void) | null>(null);

  useEffect(() => {
    let live = true;
    bridge.appVersion().then(
      (v) => live && setVersion(v),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let ended = false;
    bridge.watchMaximized((value) => !ended && setMaximized(value)).then(
      (stop) => (ended ? stop() : (unlisten = stop)),
      () => undefined,
    );
    return () => {
      ended = true;
      unlisten?.();
    };
  }, [bridge]);

  useEffect(() => () => stopWatch.current?.(), []);

  const send = (command: "window_minimize" | "window_toggle_maximize" | "window_system_menu" | "window_close") =>
    void bridge.invoke(command, { label: windowLabel }).catch(() => undefined);

  const onMouseDown = (e: ReactMouseEvent<HTMLElement>) => {
    if (e.button !== 0 || (e.target as Element).closest("button")) return;
    if (isSelectOpen(e.currentTarget.ownerDocument)) {
      // The press only closes the open list.
      e.stopPropagation();
      return;
    }
    e.preventDefault();
    if (e.detail === 2) {
      send("window_toggle_maximize");
      return;
    }
    if (e.detail !== 1) return;
    stopWatch.current?.();
    const view = e.currentTarget.ownerDocument.defaultView!;
    const from = { x: e.screenX, y: e.screenY };
    const end = () => {
      view.removeEventListener("mousemove", onMove, true);
      view.removeEventListener("mouseup", end, true);
      stopWatch.current = null;
    };
    const onMove = (move: MouseEvent) => {
      if ((move.buttons & 1) === 0) return end();
      if (Math.abs(move.screenX - from.x) < kDragThreshold && Math.abs(move.screenY - from.y) < kDragThreshold) return;
      end();
      void bridge.startDragging().catch(() => undefined);
    };
    view.addEventListener("mousemove", onMove, true);
    view.addEventListener("mouseup", end, true);
    stopWatch.current = end;
  };

  const onContextMenu = (e: ReactMouseEvent<HTMLElement>) => {
    e.preventDefault();
    if (!(e.target as Element).closest("button")) send("window_system_menu");
  };

  const middle = maximized ? t("common.restore") : t("common.maximize");
  return (
    <header className="titlebar" onMouseDown={onMouseDown} onContextMenu={onContextMenu}>
      <QuillmereIcon size={16} className="titlebar__icon" />
      <span className="titlebar__title">{title}</span>
      {version && <span className="titlebar__version">v{version}</span>}
      <span className="titlebar__drag" />
      <div className="titlebar__controls">
        <button type="button" className="titlebar__btn" title={t("common.minimize")} aria-label={t("common.minimize")} onClick={() => send("window_minimize")}>
          <MinimiseIcon size={10} />
        </button>
        <button type="button" className="titlebar__btn" title={middle} aria-label={middle} onClick={() => send("window_toggle_maximize")}>
          {maximized ? <RestoreIcon size={10} /> : <MaximiseIcon size={10} />}
        </button>
        <button type="button" className="titlebar__btn titlebar__btn--close" title={t("common.close")} aria-label={t("common.close")} onClick={() => send("window_close")}>
          <WindowCloseIcon size={10} />
        </button>
      </div>
    </header>
  );
}
