import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode, type Ref } from "react";

import type { BackendBridge } from "../bridge";
import { listenThenAsk } from "../boot/ready_handshake";
import { Button } from "../components/controls";
import { GripIcon, ResetIcon } from "../components/icons";
import { isSelectOpen } from "../components/Select";
import { useTranslator } from "../i18n/translate";
import type { MonitorSelection, Placement, QueueSpot } from "./placement_model";
import "./placement.css";

// What both placing views share: the placing state of the desktop program, the two-step reset,
// and the frame with the grip, the keys (Escape cancels, Enter saves) and the outline.

export interface PlacingState {
  popup: Placement;
  popupFallback: Placement | null;
  queue: { atPopup: boolean; spot: QueueSpot | Placement } | null;
  popupMonitor: MonitorSelection;
  queueMonitor: MonitorSelection | null;
  queueList: { margin: number; above: number; below: number } | null;
}

export interface PlacingSource {
  state: PlacingState | null;
  save: () => void;
  cancel: () => void;
}

/** The placing state: `popup:placing-state` first, then the answer of `popup_placing_state` unless
 * an event came meanwhile. */
export function usePlacingState(bridge: BackendBridge, active = true): PlacingSource {
  const [state, setState] = useState<PlacingState | null>(null);
  useEffect(() => {
    if (!active) {
      setState(null);
      return;
    }
    return listenThenAsk<PlacingState>(bridge, "popup:placing-state", "popup_placing_state", (s) => s && typeof s === "object" && setState(s));
  }, [bridge, active]);
  const known = state !== null;
  return useMemo(
    () => ({
      state,
      save: () => known && void bridge.invoke("popup_save_position").catch(() => undefined),
      cancel: () => void bridge.invoke("popup_cancel_placing").catch(() => undefined),
    }),
    [bridge, state, known],
  );
}

/** The reset asks once: the first press arms it for this long, a press while armed resets. */
export const kResetArmedMs = 4000;

export interface ResetQuestion {
  armed: boolean;
  /** A press of the reset button: true when it is to reset now. */
  press: () => boolean;
  disarm: () => void;
}

export function useResetQuestion(): ResetQuestion {
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const armedRef = useRef(false);
  const disarm = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    armedRef.current = false;
    setArmed(false);
  }, []);
  const press = useCallback(() => {
    if (armedRef.current) {
      disarm();
      return true;
    }
    armedRef.current = true;
    setArmed(true);
    timer.current = setTimeout(disarm, kResetArmedMs);
    return false;
  }, [disarm]);
  useEffect(() => () => void (timer.current !== null && clearTimeout(timer.current)), []);
  return useMemo(() => ({ armed, press, disarm }), [armed, press, disarm]);
}

export function PlacingResetButton({ question, onReset, disabled = false }: { question: ResetQuestion; onReset: () => void; disabled?: boolean }) {
  const t = useTranslator();
  const label = question.armed ? t("popup.placingResetConfirm") : t("popup.placingReset");
  return (
    <Button
      variant="secondary"
      size={28}
      className={["placing-reset", question.armed && "placing-reset--armed"].filter(Boolean).join(" ")}
      data-placing-reset=""
      disabled={disabled}
      onClick={() => question.press() && onReset()}
    >
      <ResetIcon size={14} />
      {label}
    </Button>
  );
}

const kModifiers = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "OS"]);

export interface PlacingFrameProps {
  className?: string;
  style?: CSSProperties;
  source: PlacingSource;
  question: ResetQuestion;
  /** The view takes the keys: the frame takes the focus when it opens. */
  takesKeys?: boolean;
  grip?: boolean;
  onGripPress?: () => void;
  /** Escape for the view before it cancels placing (the queue card leaves its picker); true when taken. */
  onEscape?: () => boolean;
  edges?: ReactNode;
  head?: ReactNode;
  children?: ReactNode;
  frameRef?: Ref<HTMLDivElement>;
  [data: `data-${string}`]: string | undefined;
}

export function PlacingFrame({ className, style, source, question, takesKeys = false, grip = true, onGripPress, onEscape, edges, head, children, frameRef, ...data }: PlacingFrameProps) {
  const t = useTranslator();
  const own = useRef<HTMLDivElement | null>(null);
  const [focused, setFocused] = useState(() => typeof document !== "undefined" && document.hasFocus());
  const latest = useRef({ source, question, onEscape });
  latest.current = { source, question, onEscape };

  useEffect(() => {
    if (takesKeys) own.current?.focus();
  }, [takesKeys]);

  useEffect(() => {
    const on = () => setFocused(true);
    const off = () => setFocused(false);
    window.addEventListener("focus", on);
    window.addEventListener("blur", off);
    return () => {
      window.removeEventListener("focus", on);
      window.removeEventListener("blur", off);
    };
  }, []);

  const setRef = (element: HTMLDivElement | null) => {
    own.current = element;
    if (typeof frameRef === "function") frameRef(element);
    else if (frameRef) frameRef.current = element;
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    const { question, source, onEscape } = latest.current;
    const target = e.target as HTMLElement;
    const onReset = target.closest("[data-placing-reset]") !== null;
    if (e.key === "Escape") {
      if (isSelectOpen()) return;
      e.preventDefault();
      if (question.armed) question.disarm();
      else if (!onEscape?.()) source.cancel();
      return;
    }
    if (!kModifiers.has(e.key) && !(onReset && (e.key === "Enter" || e.key === " "))) question.disarm();
    if (e.key === "Enter" && !e.defaultPrevented && target.tagName !== "BUTTON" && target.tagName !== "SELECT" && !isSelectOpen()) {
      e.preventDefault();
      source.save();
    }
  };

  const onPress = (e: React.MouseEvent<HTMLDivElement>) => {
    if (!(e.target as HTMLElement).closest("[data-placing-reset]")) latest.current.question.disarm();
  };

  return (
    <div
      ref={setRef}
      role="dialog"
      aria-label={t("popup.placingTitle")}
      tabIndex={-1}
      className={["placing-frame", className].filter(Boolean).join(" ")}
      style={style}
      onKeyDown={onKeyDown}
      onMouseDown={onPress}
      onClick={onPress}
      {...data}
    >
      {edges}
      {grip && (
        <div
          className="placing-grip"
          title={t("popup.placingMove")}
          onMouseDown={(e) => {
            if (e.button !== 0 || isSelectOpen()) return;
            e.preventDefault();
            onGripPress?.();
          }}
        >
          <GripIcon size={14} />
        </div>
      )}
      {head}
      <div className="placing-frame__scroll">{children}</div>
      <span className="sr-only" role="status" aria-live="polite">
        {question.armed ? t("popup.placingResetConfirm") : ""}
      </span>
      {focused && <div className="placing-outline" aria-hidden="true" />}
    </div>
  );
}
