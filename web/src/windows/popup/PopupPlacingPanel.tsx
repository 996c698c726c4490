import { useCallback, useEffect, useRef, useState } from "react";

import type { Bridge } from "../../bridge";
import { Button } from "../../components/controls";
import { isSelectOpen } from "../../components/Select";
import { useTranslator } from "../../i18n/translate";
import { PlacementMonitorSelect } from "../../placement/PlacementMonitorSelect";
import { placingChoose, type Placement } from "../../placement/placement_model";
import { PlacingFrame, PlacingResetButton, usePlacingState, useResetQuestion } from "../../placement/PlacingFrame";
import { ScreenPlaces } from "../../placement/ScreenPlaces";
import { useOptionalToasts } from "../../toast/ToastProvider";
import { nextResizeStep, type PopupSize } from "./placing_size";

// The popup while the user places it and the queue window: a grip to move it, edges to resize
// it (and the arrow keys), where it opens, on which monitor, and save, cancel or reset.

const kDirections = ["north", "northEast", "east", "southEast", "south", "southWest", "west", "northWest"] as const;
/** The size is read out once it has stopped changing for this long. */
export const kSizeAnnounceMs = 400;

const kArrows: Record<string, [number, number]> = { ArrowUp: [0, 1], ArrowDown: [0, -1], ArrowRight: [1, 0], ArrowLeft: [-1, 0] };

function innerSize(): PopupSize {
  return { width: Math.round(window.innerWidth), height: Math.round(window.innerHeight) };
}

function sizeOf(answer: unknown): PopupSize | null {
  const a = answer as Partial<PopupSize> | null;
  return a && typeof a.width === "number" && typeof a.height === "number" ? { width: a.width, height: a.height } : null;
}

export function PopupPlacingPanel({ bridge }: { bridge: Bridge }) {
  const t = useTranslator();
  const toasts = useOptionalToasts();
  const source = usePlacingState(bridge);
  const question = useResetQuestion();
  const state = source.state;
  const [size, setSize] = useState<PopupSize>(innerSize);
  const sizeRef = useRef(size);
  sizeRef.current = size;
  const pending = useRef({ width: 0, height: 0 });
  const inFlight = useRef(false);
  const frame = useRef<number | null>(null);
  const announced = useRef<string | null>(null);

  const readSize = useCallback(() => {
    bridge.invoke("popup_placing_size").then(
      (answer) => setSize(sizeOf(answer) ?? innerSize()),
      () => setSize(innerSize()),
    );
  }, [bridge]);

  useEffect(() => {
    readSize();
    window.addEventListener("resize", readSize);
    return () => window.removeEventListener("resize", readSize);
  }, [readSize]);

  // 400 ms after the size stops changing it is read out.
  useEffect(() => {
    const text = t("popup.placingSize", { width: size.width, height: size.height });
    if (announced.current === null) {
      announced.current = text;
      return;
    }
    const timer = setTimeout(() => {
      if (announced.current === text) return;
      announced.current = text;
      toasts?.announce(text);
    }, kSizeAnnounceMs);
    return () => clearTimeout(timer);
  }, [size, t, toasts]);

  const send = useCallback(() => {
    frame.current = null;
    if (inFlight.current) return;
    const step = nextResizeStep(sizeRef.current, pending.current);
    pending.current = { width: 0, height: 0 };
    if (!step) return;
    inFlight.current = true;
    bridge
      .invoke("popup_placing_resize", step)
      .then(
        (answer) => {
          const next = sizeOf(answer);
          if (next) {
            sizeRef.current = next;
            setSize(next);
          }
        },
        () => undefined,
      )
      .finally(() => {
        inFlight.current = false;
        if (pending.current.width !== 0 || pending.current.height !== 0) frame.current ??= requestAnimationFrame(send);
      });
  }, [bridge]);

  // The arrows resize before the controls see them; with Shift inside a group they move there.
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const arrow = kArrows[e.key];
      if (!arrow || e.ctrlKey || e.altKey || e.metaKey || isSelectOpen()) return;
      const target = e.target as HTMLElement | null;
      if (target?.tagName === "SELECT") return;
      if (e.shiftKey && target?.closest('[role="radiogroup"]')) return;
      e.preventDefault();
      e.stopPropagation();
      pending.current = { width: pending.current.width + arrow[0], height: pending.current.height + arrow[1] };
      if (!inFlight.current) frame.current ??= requestAnimationFrame(send);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    };
  }, [send]);

  const invoke = (command: Parameters<Bridge["invoke"]>[0], args?: Record<string, unknown>) => void bridge.invoke(command, args).catch(() => undefined);

  const popup = state?.popup ?? null;
  const fallback = state?.popupFallback ?? null;
  const pick = (place: Placement) => {
    const chosen = placingChoose(popup ?? "cursor", fallback, place);
    if (chosen) invoke("popup_placing_choose", chosen);
  };
  const monitor = state?.popupMonitor ?? null;
  const custom = popup === "custom" || fallback === "custom";
  const mouse = popup === "cursor" || fallback === "cursor";
  const offerFree = custom || (mouse && monitor?.monitor === "free");
  const monitorOff = !state || popup === "cursor" || fallback === "cursor";
  const title = question.armed ? t("popup.placingResetConfirm") : t("popup.placingTitle");

  return (
    <PlacingFrame
      className="popup-root popup-root--placing popup-placing"
      data-screen="popup"
      source={source}
      question={question}
      takesKeys
      onGripPress={() => invoke("popup_start_drag")}
      edges={kDirections.map((direction) => (
        <div
          key={direction}
          className={`popup-placing__handle popup-placing__handle--${direction}`}
          aria-hidden="true"
          onMouseDown={(e) => {
            if (e.button === 0) invoke("popup_start_resize", { direction });
          }}
        />
      ))}
      head={
        <div className="popup-placing__head" onMouseDownCapture={() => invoke("popup_pointer_down")}>
          <h1 className="popup-placing__title">{title}</h1>
          <span className="popup-placing__size" title={t("popup.placingSizeHint")}>
            {`${size.width} × ${size.height}`}
          </span>
        </div>
      }
    >
      <div className="popup-placing__body" onMouseDownCapture={() => invoke("popup_pointer_down")}>
        <ScreenPlaces label={t("general.popupPlacement")} value={popup} fallback={popup === "focus" ? (fallback ?? "cursor") : null} beside disabled={!state} onPick={pick} />
        {custom && (
          <p className={["popup-placing__custom", popup !== "custom" && "popup-placing__custom--fallback"].filter(Boolean).join(" ")}>{t("general.placement.custom")}</p>
        )}
        <PlacementMonitorSelect
          value={monitor}
          offerFree={offerFree}
          disabled={monitorOff}
          title={state && monitorOff ? t("popup.placingMonitorUnavailable") : undefined}
          onChange={(m, fixedMonitor) => invoke("popup_placing_monitor", { window: "popup", monitor: m, fixedMonitor })}
        />
        <div className="popup-placing__buttons">
          <PlacingResetButton
            question={question}
            disabled={!state}
            onReset={() => {
              bridge.invoke("popup_placing_reset", { window: "popup" }).then(readSize, () => undefined);
            }}
          />
          <span className="popup-placing__spacer" />
          <Button variant="secondary" size={28} onClick={source.cancel}>
            {t("common.cancel")}
          </Button>
          <Button variant="primary" size={28} disabled={!state} onClick={source.save}>
            {t("popup.placingSave")}
          </Button>
        </div>
      </div>
    </PlacingFrame>
  );
}
