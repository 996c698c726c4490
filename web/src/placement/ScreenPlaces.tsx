import { useId, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";

import { moveInChoiceGrid } from "../components/radio_keys";
import { useTranslator } from "../i18n/translate";
import { kScreenPlaces, screenPlaceRows, type Placement } from "./placement_model";
import { PlacementTile } from "./PlacementTile";
import "./placement.css";

// The choice of a place on the screen: nine slots of a small screen and, in the popup's panel,
// the text cursor and the mouse beside it. Arrow keys move the focus; a press picks.

export interface ScreenPlacesProps {
  label: string;
  value: Placement | null;
  /** The place a text-cursor popup falls back to. */
  fallback?: Placement | null;
  beside?: boolean;
  disabled?: boolean;
  onPick: (place: Placement) => void;
  /** Lets the keys go to the grid only with Shift (the popup's panel resizes with the plain arrows). */
  className?: string;
}

export function ScreenPlaces({ label, value, fallback = null, beside = false, disabled = false, onPick }: ScreenPlacesProps) {
  const t = useTranslator();
  const describe = useId();
  const [focused, setFocused] = useState<string | null>(null);
  const [said, setSaid] = useState("");
  const choices: string[] = [...kScreenPlaces, ...(beside ? ["focus", "cursor"] : [])];
  const tabbable = focused && choices.includes(focused) ? focused : value && choices.includes(value) ? value : choices[0];
  const focusMode = value === "focus";
  const name = (place: string) => t(`general.placement.${place as Placement}`);

  const pick = (place: Placement) => {
    if (focusMode && place !== "focus" && place !== fallback) setSaid(t("general.placement.fallbackMoved", { name: name(place) }));
    onPick(place);
  };

  const props = (place: string) => {
    const isFallback = focusMode && place === fallback;
    return {
      "data-choice": place,
      role: "radio" as const,
      "aria-checked": place === value,
      tabIndex: place === tabbable ? 0 : -1,
      disabled,
      "aria-describedby": isFallback ? describe : undefined,
      onFocus: () => setFocused(place),
      onClick: () => pick(place as Placement),
    };
  };

  return (
    <div
      className={["screen-places", beside && "screen-places--beside"].filter(Boolean).join(" ")}
      role="radiogroup"
      aria-label={label}
      onKeyDown={(e: ReactKeyboardEvent<HTMLElement>) => moveInChoiceGrid(e, screenPlaceRows(beside))}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocused(null);
      }}
    >
      <div className="screen-places__screen">
        {kScreenPlaces.map((place) => {
          const isFallback = focusMode && place === fallback;
          return (
            <button
              key={place}
              type="button"
              title={name(place)}
              aria-label={name(place)}
              className={["screen-places__slot", place === value && "screen-places__slot--checked", isFallback && "screen-places__slot--fallback"].filter(Boolean).join(" ")}
              {...props(place)}
            />
          );
        })}
      </div>
      {beside && (
        <div className="screen-places__beside">
          {(["focus", "cursor"] as const).map((place) => (
            <PlacementTile
              key={place}
              drawing={place}
              label={name(place)}
              checked={place === value}
              look={place === value ? "active" : focusMode && place === fallback ? "fallback" : null}
              className={focusMode && place === fallback ? "screen-places__choice--fallback" : undefined}
              {...props(place)}
            />
          ))}
        </div>
      )}
      <span id={describe} className="sr-only">
        {t("general.placement.fallbackDescription")}
      </span>
      <span className="sr-only" role="status" aria-live="polite">
        {said}
      </span>
    </div>
  );
}
