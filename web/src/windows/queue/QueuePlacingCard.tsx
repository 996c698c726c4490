import { useEffect, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent } from "react";

import type { Bridge } from "../../bridge";
import { useBackendEvent } from "../../boot/BackendProvider";
import { Button } from "../../components/controls";
import { ChevronIcon } from "../../components/icons";
import { moveInChoiceGrid } from "../../components/radio_keys";
import { useTranslator } from "../../i18n/translate";
import { PlacementMonitorSelect } from "../../placement/PlacementMonitorSelect";
import { isScreenPlace, kQueueSpotRows, kQueueSpots, type Drawing, type Placement, type QueueSpot } from "../../placement/placement_model";
import { PlacementTile } from "../../placement/PlacementTile";
import { PlacingFrame, PlacingResetButton, useResetQuestion, type PlacingSource } from "../../placement/PlacingFrame";
import { ScreenPlaces } from "../../placement/ScreenPlaces";
import { ToggleSwitch } from "../../settings/row_controls";
import { placeMonitorList } from "./queue_model";

// The queue window while the user places the windows: where it stands (beside the popup or on
// the screen), its monitor and its reset; a picker of the place opens from the tile or the button.

const kListPadding = 10;

function isSpot(value: unknown): value is QueueSpot {
  return typeof value === "string" && (kQueueSpots as readonly string[]).includes(value);
}

export function QueuePlacingCard({ bridge, source, listMargin }: { bridge: Bridge; source: PlacingSource; listMargin: number }) {
  const t = useTranslator();
  const question = useResetQuestion();
  const [picker, setPicker] = useState<null | { keyboard: boolean }>(null);
  const [listKey, setListKey] = useState(0);
  const listOpen = useRef(false);
  const frame = useRef<HTMLDivElement | null>(null);
  const choose = useRef<HTMLButtonElement>(null);
  const keyboard = useRef(false);
  const state = source.state;
  const queue = state?.queue ?? null;
  const atPopup = queue?.atPopup === true;
  const spot = queue?.spot ?? null;
  const invoke = (command: Parameters<Bridge["invoke"]>[0], args?: Record<string, unknown>) => void bridge.invoke(command, args).catch(() => undefined);

  const drawing: Drawing = spot === "custom" || spot === null ? "free" : atPopup && isSpot(spot) ? `at:${spot}` : isScreenPlace(spot) ? spot : "free";
  const name =
    spot === "custom" ? t("general.placement.custom") : atPopup && isSpot(spot) ? t(`queue.place.${spot}`) : isScreenPlace(spot) ? t(`general.placement.${spot}`) : "";

  const open = (e: ReactMouseEvent) => setPicker({ keyboard: e.detail === 0 });
  const close = (keyboard: boolean) => {
    setPicker(null);
    requestAnimationFrame(() => (keyboard ? choose.current : frame.current)?.focus());
  };

  // Opening the picker from the keyboard puts the focus on its choice, from the mouse on the card.
  useEffect(() => {
    if (!picker) return;
    const target = picker.keyboard ? frame.current?.querySelector<HTMLElement>('[role="radiogroup"] [tabindex="0"]') : frame.current;
    target?.focus();
  }, [picker]);

  const closeList = () => {
    if (!listOpen.current) return;
    setListKey((k) => k + 1);
    frame.current?.focus();
  };
  useBackendEvent("queue-window:close-list", closeList);
  useEffect(() => {
    window.addEventListener("blur", closeList);
    return () => window.removeEventListener("blur", closeList);
  });

  const onListOpen = (openNow: boolean, select: HTMLSelectElement) => {
    listOpen.current = openNow;
    invoke("queue_placing_list", { open: openNow });
    if (!openNow) {
      select.removeAttribute("data-list-side");
      if (!document.activeElement || document.activeElement === document.body) frame.current?.focus();
      return;
    }
    const card = frame.current?.getBoundingClientRect();
    const room = state?.queueList ?? { above: 0, below: 0 };
    if (!card) return;
    const r = select.getBoundingClientRect();
    const optionsHeight = [...select.querySelectorAll("option")].reduce((h, o) => h + o.getBoundingClientRect().height, 0);
    const place = placeMonitorList(r, card, room, optionsHeight + kListPadding);
    select.setAttribute("data-list-side", place.side);
    select.style.setProperty("--queue-list-max", `${place.max}px`);
    for (const [prop, value] of [
      ["--queue-list-top", place.top],
      ["--queue-list-left", place.left],
      ["--queue-list-width", place.width],
    ] as const) {
      if (value === undefined) select.style.removeProperty(prop);
      else select.style.setProperty(prop, `${value}px`);
    }
  };

  const monitor = state?.queueMonitor ?? null;
  const offerFree = spot === "custom" || (atPopup && monitor?.monitor === "free");
  const margin = state?.queueList?.margin ?? listMargin;
  const style = { "--queue-list-margin": `${margin}px` } as CSSProperties;
  const off = !state;

  const pickerView = picker && (
    <div className="queue-picker">
      <Button variant="subtle" size={28} className="queue-picker__back" onClick={(e) => close(e.detail === 0)}>
        <ChevronIcon size={12} direction="left" />
        {t("queue.back")}
      </Button>
      {atPopup ? (
        <div className="queue-spots" role="radiogroup" aria-label={t("general.queueWindowPlacement")} onKeyDown={(e) => moveInChoiceGrid(e, kQueueSpotRows)}>
          {kQueueSpotRows.flat().map((s) => (
            <button
              key={s}
              type="button"
              role="radio"
              data-choice={s}
              aria-checked={s === spot}
              aria-label={t(`queue.place.${s}`)}
              title={t(`queue.place.${s}`)}
              tabIndex={s === (isSpot(spot) ? spot : "above") ? 0 : -1}
              className={`queue-spots__spot queue-spots__spot--${s}${s === spot ? " queue-spots__spot--checked" : ""}`}
              onClick={(e) => {
                invoke("popup_placing_queue_place", { place: s });
                close(e.detail === 0);
              }}
            />
          ))}
          <div className="queue-spots__popup" role="img" aria-label={t("queue.popupPicture")} />
        </div>
      ) : (
        <ScreenPlaces
          label={t("general.queueWindowPlacement")}
          value={isScreenPlace(spot) ? spot : null}
          onPick={(place: Placement) => {
            invoke("popup_placing_anchor", { window: "queue", placement: place });
            close(keyboard.current);
          }}
        />
      )}
      <span className="queue-picker__name" role="status" aria-live="polite">
        {name}
      </span>
    </div>
  );

  return (
    <PlacingFrame
      className="queue-win queue-win--placing"
      style={style}
      source={source}
      question={question}
      takesKeys
      grip={picker === null}
      onGripPress={() => invoke("queue_window_drag_start")}
      onEscape={() => {
        if (!picker) return false;
        close(true);
        return true;
      }}
      frameRef={(el) => void (frame.current = el)}
      head={<h1 className="sr-only">{t("popup.placingTitle")}</h1>}
    >
      <div className="queue-card__input" onKeyDownCapture={() => (keyboard.current = true)} onPointerDownCapture={() => (keyboard.current = false)}>
      {pickerView ?? (
        <div className="queue-card">
          <PlacementTile drawing={drawing} label={name} checked look="active" disabled={off} className="queue-card__tile" onClick={open} />
          <label className="queue-card__switch">
            <ToggleSwitch checked={atPopup} disabled={off} aria-label={t("queue.alignToPopup")} onChange={(on) => invoke("popup_placing_queue_at_popup", { atPopup: on })} />
            <span>{t("queue.alignToPopup")}</span>
          </label>
          <div className="queue-card__buttons">
            <Button ref={choose} variant="secondary" size={28} disabled={off} onClick={open}>
              {t("queue.choosePosition")}
            </Button>
          </div>
          <div className="queue-card__bottom">
            <PlacementMonitorSelect
              key={listKey}
              className="queue-card__monitor"
              fitted
              value={monitor}
              offerFree={offerFree}
              disabled={off || atPopup}
              title={atPopup ? t("popup.placingMonitorFollowsPopup") : undefined}
              onOpenChange={onListOpen}
              onChange={(m, fixedMonitor) => invoke("popup_placing_monitor", { window: "queue", monitor: m, fixedMonitor })}
            />
            <PlacingResetButton question={question} disabled={off} onReset={() => invoke("popup_placing_reset", { window: "queue" })} />
          </div>
        </div>
      )}
      </div>
    </PlacingFrame>
  );
}
