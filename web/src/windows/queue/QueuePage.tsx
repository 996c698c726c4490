import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from "react";

import type { Bridge } from "../../bridge";
import { useBackendEvent } from "../../boot/BackendProvider";
import { listenThenAsk } from "../../boot/ready_handshake";
import { Button } from "../../components/controls";
import { CrossIcon, GripIcon, PinIcon, ResetIcon } from "../../components/icons";
import { useTranslator } from "../../i18n/translate";
import { usePlacingState } from "../../placement/PlacingFrame";
import { ClipIconBody, type RowClip } from "../popup/PopupList";
import "../popup/popup.css";
import { autoScrollStep, dragTarget, dropPosition, kDragThreshold, rowOffset, type DragStart, type QueueRow, type QueueWindowData } from "./queue_model";
import { QueuePlacingCard } from "./QueuePlacingCard";
import "./queue.css";

// The queue window's page: the paste queue as a numbered list that the user reorders by dragging,
// with a two-step clear, the pin and the reset of its place; while placing, the placing card.

/** The clear asks once: armed this long; a second press sooner than the guard is ignored. */
export const kClearArmedMs = 4000;
export const kClearGuardMs = 500;

interface Drag extends DragStart {
  moving: boolean;
  over: number;
  y: number;
}

/** A row as the clip view the popup's rows draw: a masked clip without its content or picture,
 * a picture with its preview as the picture's label. */
export function queueRowClip(row: QueueRow): RowClip {
  if (row.type === "masked")
    return { id: "", kind: "text", masked: true, maskedBy: row.maskedBy ?? null, title: row.title ?? null, preview: "", isCode: false, imageSize: null, fileCount: 0, imageLabel: null, text: null };
  const kind = row.kind ?? "text";
  const size = row.imageSize ? { width: row.imageSize[0], height: row.imageSize[1] } : null;
  return {
    id: row.id ?? "",
    kind,
    masked: false,
    maskedBy: null,
    title: null,
    preview: row.preview ?? "",
    isCode: row.isCode === true,
    imageSize: size,
    fileCount: row.fileCount ?? 0,
    imageLabel: kind === "image" ? (row.preview ?? null) : null,
    text: null,
  };
}

export function QueuePage({ bridge }: { bridge: Bridge }) {
  const t = useTranslator();
  const [data, setData] = useState<QueueWindowData | null>(null);
  const [fade, setFade] = useState<{ shown: boolean; instant: boolean }>({ shown: true, instant: true });
  const [armedAt, setArmedAt] = useState<number | null>(null);
  const [drag, setDragState] = useState<Drag | null>(null);
  const [bump, setBump] = useState(0);
  const list = useRef<HTMLOListElement>(null);
  const more = useRef<HTMLDivElement>(null);
  // The drag as the handlers last left it: a frame's scrolling and a pointer move may both come
  // before the page draws again, and neither may undo the other.
  const dragRef = useRef<Drag | null>(null);
  const setDrag = useCallback((d: Drag | null) => {
    dragRef.current = d;
    setDragState(d);
  }, []);
  const lastMark = useRef<number | null>(null);
  const lastFirst = useRef<number | null>(null);
  const lastTotal = useRef(0);
  const frame = useRef<number | null>(null);

  const invoke = useCallback((command: Parameters<Bridge["invoke"]>[0], args?: Record<string, unknown>) => void bridge.invoke(command, args).catch(() => undefined), [bridge]);

  useBackendEvent<{ shown: boolean; instant: boolean }>("queue-window:fade", (f) => f && setFade({ shown: f.shown === true, instant: f.instant === true }));
  useEffect(() => listenThenAsk<QueueWindowData>(bridge, "queue-window:data", "queue_window_ready", (d) => d && typeof d === "object" && setData(d)), [bridge]);

  const placing = data?.placing === true;
  const source = usePlacingState(bridge, placing);
  const rows = data?.rows ?? [];
  const total = data?.total ?? 0;

  // The title's number bumps whenever the total rises.
  useEffect(() => {
    if (total > lastTotal.current) setBump((n) => n + 1);
    lastTotal.current = total;
  }, [total]);

  // An empty queue and placing disarm the clear; so does its time.
  useEffect(() => {
    if (armedAt === null) return;
    if (total === 0 || placing) return void setArmedAt(null);
    const timer = setTimeout(() => setArmedAt(null), kClearArmedMs);
    return () => clearTimeout(timer);
  }, [armedAt, total, placing]);

  // A change of the rows or the start of placing ends a drag without a move.
  useEffect(() => {
    setDrag(null);
  }, [data?.rows, placing, setDrag]);

  // Fading out scrolls the list to its top and forgets the mark.
  useEffect(() => {
    if (fade.shown) return;
    list.current?.scrollTo?.({ top: 0 });
    lastMark.current = null;
  }, [fade.shown]);

  // The marked row is kept in view with the least movement; without a mark the list starts at its top.
  const marked = data?.marked ?? null;
  const first = rows[0]?.entry ?? null;
  useLayoutEffect(() => {
    const box = list.current;
    if (!box) return;
    if (marked !== null && marked !== lastMark.current) {
      box.querySelector<HTMLElement>(`[data-entry="${marked}"]`)?.scrollIntoView?.({ block: "nearest" });
    } else if ((marked === null && lastMark.current !== null) || (marked === null && first !== lastFirst.current)) {
      box.scrollTo?.({ top: 0 });
    }
    lastMark.current = marked;
    lastFirst.current = first;
  }, [marked, first]);

  const clear = () => {
    if (total === 0) return;
    if (armedAt === null) return setArmedAt(performance.now());
    if (performance.now() - armedAt < kClearGuardMs) return;
    setArmedAt(null);
    invoke("queue_clear");
  };

  // Dragging a row.
  const retarget = useCallback((d: Drag): Drag => {
    const scroll = list.current?.scrollTop ?? 0;
    return { ...d, over: dragTarget(d, d.y, scroll) };
  }, []);

  const scrollFrame = useCallback(() => {
    frame.current = null;
    const d = dragRef.current;
    const box = list.current;
    if (!d?.moving || !box) return;
    const step = autoScrollStep(d.y, d.listTop, d.listBottom, d.more !== null);
    if (step !== 0) {
      const before = box.scrollTop;
      box.scrollTop = before + step;
      if (box.scrollTop !== before) setDrag(retarget(d));
    }
    frame.current = requestAnimationFrame(scrollFrame);
  }, [retarget, setDrag]);

  useEffect(() => {
    if (drag?.moving && frame.current === null) frame.current = requestAnimationFrame(scrollFrame);
    if (!drag?.moving && frame.current !== null) {
      cancelAnimationFrame(frame.current);
      frame.current = null;
    }
  }, [drag?.moving, scrollFrame]);
  useEffect(() => () => void (frame.current !== null && cancelAnimationFrame(frame.current)), []);

  const onRowDown = (e: ReactPointerEvent<HTMLLIElement>, index: number) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest("button") || !list.current) return;
    const box = list.current.getBoundingClientRect();
    const spans = [...list.current.querySelectorAll<HTMLElement>(".queue-win__row")].map((el) => {
      const r = el.getBoundingClientRect();
      return { top: r.top, height: r.height };
    });
    const moreBox = more.current?.getBoundingClientRect();
    e.currentTarget.setPointerCapture(e.pointerId);
    setDrag({
      entry: rows[index].entry,
      from: index,
      over: index,
      startY: e.clientY,
      y: e.clientY,
      rows: spans,
      more: moreBox ? { top: moreBox.top, height: moreBox.height } : null,
      listTop: box.top,
      listBottom: box.bottom,
      scrollStart: list.current.scrollTop,
      moving: false,
    });
  };

  const onRowMove = (e: ReactPointerEvent<HTMLLIElement>) => {
    const d = dragRef.current;
    if (!d) return;
    const moving = d.moving || Math.abs(e.clientY - d.startY) >= kDragThreshold;
    if (!moving) return;
    setDrag(retarget({ ...d, y: e.clientY, moving }));
  };

  const onRowUp = () => {
    const d = dragRef.current;
    setDrag(null);
    if (!d?.moving || d.over === d.from || !data) return;
    invoke("queue_move_to", { entry: d.entry, position: dropPosition(data.rows, d.over, data.total) });
  };

  if (!data) return <main className="queue-root" />;

  const armed = armedAt !== null;
  const style = { "--queue-visible": data.visible ?? 3 } as CSSProperties;
  const rootClass = ["queue-root", !fade.shown && "queue-root--faded", fade.instant && "queue-root--instant"].filter(Boolean).join(" ");

  if (placing)
    return (
      <main className={rootClass} style={style}>
        <QueuePlacingCard bridge={bridge} source={source} listMargin={data.listMargin} />
      </main>
    );

  const sorting = drag?.moving === true;
  return (
    <main className={rootClass} style={style}>
      <div className="queue-win">
        <header className="queue-win__head">
          <div
            className="queue-win__handle"
            onMouseDown={(e) => {
              if (e.button === 0) invoke("queue_window_drag_start");
            }}
          >
            <GripIcon size={14} />
            <h1 className="queue-win__title">
              {armed ? (
                t("queue.clearConfirm")
              ) : (
                <TitleWithCount text={t("queue.title", { count: "\u0000" })} count={total} bump={bump} />
              )}
            </h1>
          </div>
          <Button
            variant="icon"
            size={28}
            tabIndex={-1}
            className={["queue-win__clear", armed && "queue-win__clear--armed"].filter(Boolean).join(" ")}
            title={armed ? t("queue.clearConfirm") : t("queue.clearAll")}
            aria-label={armed ? t("queue.clearConfirm") : t("queue.clearAll")}
            aria-disabled={total === 0 || undefined}
            onClick={clear}
          >
            <CrossIcon size={14} />
          </Button>
          <Button
            variant="icon"
            size={28}
            tabIndex={-1}
            className="queue-win__pin"
            title={t("queue.pin")}
            aria-label={t("queue.pin")}
            aria-pressed={data.pinned}
            onClick={() => invoke("queue_window_pin", { pinned: !data.pinned })}
          >
            <PinIcon size={14} filled={data.pinned} />
          </Button>
          <Button variant="icon" size={28} tabIndex={-1} title={t("queue.resetPosition")} aria-label={t("queue.resetPosition")} disabled={!data.moved} onClick={() => invoke("queue_window_reset")}>
            <ResetIcon size={14} />
          </Button>
        </header>
        {total === 0 ? (
          <p className="queue-win__empty">{t("queue.empty")}</p>
        ) : (
          <ol ref={list} tabIndex={0} aria-label={t("queue.title", { count: total })} className={["queue-win__list", sorting && "queue-win__list--sorting"].filter(Boolean).join(" ")}>
            {rows.map((row, index) => {
              const offset = sorting && drag ? rowOffset(index, drag.from, drag.over, drag.rows) : 0;
              return (
                <li
                  key={row.entry}
                  data-entry={row.entry}
                  className={[
                    "queue-win__row",
                    row.position === 1 && "queue-win__row--next",
                    row.entry === marked && "queue-win__row--marked",
                    drag?.entry === row.entry && sorting && "queue-win__row--dragged",
                  ]
                    .filter(Boolean)
                    .join(" ")}
                  style={offset !== 0 ? { transform: `translateY(${offset}px)` } : undefined}
                  onPointerDown={(e) => onRowDown(e, index)}
                  onPointerMove={onRowMove}
                  onPointerUp={onRowUp}
                  onPointerCancel={() => setDrag(null)}
                  onLostPointerCapture={() => dragRef.current && setDrag(null)}
                >
                  <span className="queue-win__grip" aria-hidden="true">
                    <GripIcon size={12} />
                  </span>
                  <span className="queue-win__position">{row.position}</span>
                  <ClipIconBody clip={queueRowClip(row)} spoken />
                  <button
                    type="button"
                    tabIndex={-1}
                    className="queue-win__remove"
                    title={t("common.remove")}
                    aria-label={t("common.remove")}
                    onMouseDown={(e) => e.preventDefault()}
                    onClick={() => invoke("queue_remove", { entry: row.entry })}
                  >
                    <CrossIcon size={12} />
                  </button>
                </li>
              );
            })}
          </ol>
        )}
        {data.more > 0 && (
          <div ref={more} className={["queue-win__more", sorting && drag?.over === rows.length && "queue-win__more--drop"].filter(Boolean).join(" ")}>
            {sorting && drag?.over === rows.length ? t("queue.moveToEnd") : t("queue.more", { count: data.more })}
          </div>
        )}
      </div>
    </main>
  );
}

/** The title with its number in an element of its own, which bumps when the total rises. */
function TitleWithCount({ text, count, bump }: { text: string; count: number; bump: number }) {
  const [before, after = ""] = text.split("\u0000");
  return (
    <>
      {before}
      <span key={bump} className={["queue-win__count", bump > 0 && "queue-win__count--bump"].filter(Boolean).join(" ")}>
        {count}
      </span>
      {after}
    </>
  );
}
