import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";

import { useBackend } from "../boot/BackendProvider";
import { reportPageError } from "../boot/page_errors";
import { useTranslator } from "../i18n/translate";
import { kDefaultPickerColour, kPickerGrid, pickerGridStep } from "./accent";
import { hexToHsv, hsvToHex, normalizeHex, type Hsv } from "./colour";
import { Button } from "./controls";
import { keepTabInside } from "./focus_trap";
import { ChevronIcon, PipetteIcon } from "./icons";

export interface AccentPickerProps {
  initial?: string;
  anchor: HTMLElement | null;
  onApply: (colour: string) => void;
  onClose: () => void;
}

const clamp = (x: number) => Math.min(1, Math.max(0, x));
const inGrid = (colour: string) => kPickerGrid.includes(colour);

export function AccentPicker({ initial, anchor, onApply, onClose }: AccentPickerProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const start = initial ?? kDefaultPickerColour;
  const [colour, setColour] = useState(start);
  const [hsv, setHsv] = useState<Hsv>(() => hexToHsv(start));
  const [hexText, setHexText] = useState(start.slice(1).toUpperCase());
  const [mode, setMode] = useState<"grid" | "fine">(initial && !inGrid(initial) ? "fine" : "grid");
  const [own, setOwn] = useState<string | null>(initial && !inGrid(initial) ? initial : null);
  const [picking, setPicking] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  const choose = (next: string, nextHsv: Hsv = hexToHsv(next)) => {
    setColour(next);
    setHsv(nextHsv);
    setHexText(next.slice(1).toUpperCase());
    if (!inGrid(next)) setOwn(next);
  };
  const chooseHsv = (next: Hsv) => choose(hsvToHex(next), next);
  const valid = normalizeHex(hexText) !== undefined;

  useLayoutEffect(() => {
    const element = root.current!;
    element.scrollIntoView?.({ block: "nearest" });
    element.querySelector<HTMLElement>('[tabindex="0"]')?.focus({ preventScroll: true });
  }, []);

  useEffect(() => {
    const element = root.current!;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (!element.contains(e.target as Node) && e.target !== element.ownerDocument.body) return;
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        close.current();
      } else if (e.key === "Tab") keepTabInside(e, element);
    };
    const onPress = (e: globalThis.PointerEvent) => {
      const target = e.target as Node;
      if (element.contains(target) || anchor?.contains(target)) return;
      close.current();
      const doc = element.ownerDocument;
      doc.addEventListener(
        "pointerup",
        () => setTimeout(() => {
          if ((doc.activeElement === null || doc.activeElement === doc.body) && anchor?.isConnected) anchor.focus({ preventScroll: true });
        }, 0),
        { once: true, capture: true },
      );
    };
    const view = element.ownerDocument.defaultView!;
    view.addEventListener("keydown", onKey, true);
    element.ownerDocument.addEventListener("pointerdown", onPress, true);
    return () => {
      view.removeEventListener("keydown", onKey, true);
      element.ownerDocument.removeEventListener("pointerdown", onPress, true);
    };
  }, [anchor]);

  const onGridKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const to = pickerGridStep(kPickerGrid.indexOf(colour), e.key);
    if (to === undefined || e.altKey || e.ctrlKey || e.metaKey) return;
    e.preventDefault();
    choose(kPickerGrid[to]);
    root.current?.querySelector<HTMLElement>(`[data-colour="${kPickerGrid[to]}"]`)?.focus();
  };

  const fromPointer = (e: ReactPointerEvent<HTMLDivElement>) => {
    const box = area.current!.getBoundingClientRect();
    chooseHsv({ h: hsv.h, s: clamp((e.clientX - box.left) / box.width), v: 1 - clamp((e.clientY - box.top) / box.height) });
  };
  const onAreaKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const by = e.shiftKey ? 0.1 : 0.01;
    const change = { ArrowRight: [by, 0], ArrowLeft: [-by, 0], ArrowUp: [0, by], ArrowDown: [0, -by] }[e.key];
    if (!change) return;
    e.preventDefault();
    chooseHsv({ h: hsv.h, s: clamp(hsv.s + change[0]), v: clamp(hsv.v + change[1]) });
  };

  const pipette = async () => {
    if (picking) return;
    setPicking(true);
    try {
      const answer = await bridge.invoke<unknown>("pick_screen_colour");
      const picked = typeof answer === "string" ? normalizeHex(answer) : undefined;
      if (picked) choose(picked);
    } catch (error) {
      reportPageError(bridge, "caught", error, "pipette");
    } finally {
      setPicking(false);
    }
  };

  const apply = () => {
    const hex = normalizeHex(hexText);
    if (hex) onApply(hex);
  };

  const checkedInGrid = inGrid(colour);
  return (
    <div ref={root} className="accent-picker" role="dialog" aria-modal="true" aria-label={t("appearance.accentCustom")}>
      {mode === "grid" ? (
        <div className="accent-picker__grid" role="radiogroup" aria-label={t("appearance.pickerGrid")} onKeyDown={onGridKey}>
          {kPickerGrid.map((cell, i) => {
            const checked = cell === colour;
            const label = cell.toUpperCase();
            return (
              <button
                key={cell}
                type="button"
                role="radio"
                aria-checked={checked}
                aria-label={label}
                title={label}
                data-colour={cell}
                className={checked ? "accent-picker__cell accent-picker__cell--active" : "accent-picker__cell"}
                style={{ background: cell }}
                tabIndex={checked || (!checkedInGrid && i === 0) ? 0 : -1}
                onClick={() => choose(cell)}
              />
            );
          })}
        </div>
      ) : (
        <div className="accent-picker__fine">
          <button type="button" className="accent-picker__back" onClick={() => setMode("grid")}>
            <ChevronIcon direction="left" size={12} />
            {t("appearance.pickerBack")}
          </button>
          <div
            ref={area}
            className="accent-picker__area"
            role="slider"
            aria-label={t("appearance.pickerArea")}
            aria-valuetext={colour.toUpperCase()}
            aria-valuenow={Math.round(hsv.s * 100)}
            tabIndex={0}
            style={{ "--hue": `hsl(${hsv.h} 100% 50%)` } as CSSProperties}
            onPointerDown={(e) => {
              e.currentTarget.setPointerCapture(e.pointerId);
              fromPointer(e);
            }}
            onPointerMove={(e) => {
              if (e.buttons & 1) fromPointer(e);
            }}
            onKeyDown={onAreaKey}
          >
            <span className="accent-picker__knob" style={{ left: `${hsv.s * 100}%`, top: `${(1 - hsv.v) * 100}%` }} />
          </div>
          <input
            type="range"
            className="accent-picker__hue"
            aria-label={t("appearance.pickerHue")}
            min={0}
            max={359}
            step={1}
            value={Math.round(hsv.h)}
            onChange={(e) => chooseHsv({ ...hsv, h: Number(e.target.value) })}
          />
        </div>
      )}
      <div className="accent-picker__foot">
        <button
          type="button"
          className="accent-picker__fine-button"
          aria-pressed={mode === "fine"}
          aria-label={t("appearance.pickerFine")}
          title={t("appearance.pickerFine")}
          onClick={() => setMode(mode === "fine" ? "grid" : "fine")}
        >
          {own && <span className="accent-picker__own" style={{ background: own }} />}
        </button>
        <label className={valid ? "accent-picker__hex" : "accent-picker__hex accent-picker__hex--invalid"}>
          <span aria-hidden="true">#</span>
          <input
            aria-label={t("appearance.pickerHex")}
            maxLength={7}
            spellCheck={false}
            aria-invalid={!valid}
            value={hexText}
            onChange={(e) => {
              const text = e.target.value.replace(/^#/, "").toUpperCase();
              setHexText(text);
              const hex = normalizeHex(text);
              if (hex) {
                setColour(hex);
                setHsv(hexToHsv(hex));
                if (!inGrid(hex)) setOwn(hex);
              }
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                apply();
              }
            }}
          />
        </label>
        <button
          type="button"
          className="btn btn--icon accent-picker__pipette"
          aria-pressed={picking}
          aria-label={t("appearance.pickerEyedropper")}
          title={t("appearance.pickerEyedropper")}
          onClick={() => void pipette()}
        >
          <PipetteIcon size={16} filled={picking} />
        </button>
        <Button variant="primary" size={30} disabled={!valid} onClick={apply}>
          {t("appearance.pickerApply")}
        </Button>
      </div>
    </div>
  );
}
