import { useId, useState, type ButtonHTMLAttributes, type KeyboardEvent as ReactKeyboardEvent, type Ref } from "react";

import { moveInRadioGroup } from "../components/radio_keys";
import { useTranslator } from "../i18n/translate";
import {
  decidePlacementTile,
  drawingBoxes,
  type Drawing,
  type OwnPosition,
  type PlacementTileChoice,
  type TileChoice,
} from "./placement_model";
import "./placement.css";

// The miniature screens that show where a window goes, the tile that carries one, and the choice
// between the text cursor, the mouse and an own position.

/** A 42 × 24 screen with the popup drawn where the drawing puts it. */
export function PlacementMiniature({ drawing, className }: { drawing: Drawing; className?: string }) {
  const { popup, outlineOnly, queue } = drawingBoxes(drawing);
  return (
    <svg className={["placement-mini", className].filter(Boolean).join(" ")} viewBox="0 0 42 24" width={42} height={24} aria-hidden="true" focusable="false">
      <rect className="placement-mini__screen" x={0.5} y={0.5} width={41} height={23} rx={2} />
      {drawing === "focus" && (
        <>
          <rect className="placement-mini__field" x={3} y={2.5} width={24} height={6} rx={1} />
          <line className="placement-mini__caret" x1={12} y1={4} x2={12} y2={7} />
        </>
      )}
      {drawing === "cursor" && <path className="placement-mini__pointer" d="M12 4.5v7l1.8-1.7 1.3 2.8 1.1-.5-1.3-2.7 2.5-.1z" />}
      <rect
        className={outlineOnly ? "placement-mini__outline" : "placement-mini__popup"}
        x={popup.x}
        y={popup.y}
        width={popup.w}
        height={popup.h}
        rx={1.5}
        strokeDasharray={drawing === "free" ? "2 1.5" : undefined}
      />
      {queue && <rect className="placement-mini__popup" x={queue.x} y={queue.y} width={queue.w} height={queue.h} rx={1} />}
    </svg>
  );
}

export interface PlacementTileProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  drawing: Drawing;
  label: string;
  checked: boolean;
  look?: "active" | "fallback" | null;
  ref?: Ref<HTMLButtonElement>;
}

/** A radio button with a miniature and its label. */
export function PlacementTile({ drawing, label, checked, look, className, ...rest }: PlacementTileProps) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={checked}
      className={["placement-tile", look && `placement-tile--${look}`, className].filter(Boolean).join(" ")}
      {...rest}
    >
      <PlacementMiniature drawing={drawing} />
      <span className="placement-tile__label">{label}</span>
    </button>
  );
}

export interface PlacementChoiceProps {
  value: TileChoice;
  ownPosition: OwnPosition;
  onChange: (choice: TileChoice) => void;
  disabled?: boolean;
  label?: string;
}

const kTiles: readonly PlacementTileChoice[] = ["focus", "cursor", "own"];

/** The three placement tiles: a pick of the text cursor keeps the other choice as its fallback;
 * while the popup follows the text cursor, a pick of another tile moves the fallback, a second
 * pick of the fallback places the popup there. */
export function PlacementChoice({ value, ownPosition, onChange, disabled = false, label }: PlacementChoiceProps) {
  const t = useTranslator();
  const describe = useId();
  const [said, setSaid] = useState("");
  const focusMode = value.placement === "focus";
  const pick = (tile: PlacementTileChoice) => {
    const next = decidePlacementTile(value, tile);
    if (!next) return;
    if (next.placement === "focus" && focusMode && next.fallback !== value.fallback)
      setSaid(t("general.placement.fallbackMoved", { name: tileName(tile) }));
    onChange(next);
  };
  const tileName = (tile: PlacementTileChoice) => t(`general.placement.${tile}`);
  const checkedTile = kTiles.find((tile) => tile === value.placement) ?? "own";
  return (
    <div className="placement-choice" role="radiogroup" aria-label={label ?? t("general.popupPlacement")} onKeyDown={(e: ReactKeyboardEvent<HTMLElement>) => moveInRadioGroup(e)}>
      {kTiles.map((tile) => {
        const fallback = focusMode && tile === value.fallback;
        return (
          <PlacementTile
            key={tile}
            drawing={tile === "own" ? ownPosition : tile}
            label={tileName(tile)}
            checked={tile === checkedTile}
            look={tile === checkedTile ? "active" : fallback ? "fallback" : null}
            tabIndex={tile === checkedTile ? 0 : -1}
            disabled={disabled}
            data-search-id={`general.placement.${tile}`}
            title={fallback ? t("general.placement.fallbackTitle") : undefined}
            aria-describedby={fallback ? describe : undefined}
            onClick={() => pick(tile)}
          />
        );
      })}
      <span id={describe} className="sr-only">
        {t("general.placement.fallbackDescription")}
      </span>
      <span className="sr-only" role="status" aria-live="polite">
        {said}
      </span>
    </div>
  );
}
