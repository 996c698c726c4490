import { useRef, useState, type KeyboardEvent } from "react";

import { HelpLabel } from "../help/help_elements";
import { useTranslator } from "../i18n/translate";
import { useSettingsView } from "../settings/SettingsProvider";
import { applyPickedAccent, isPresetAccent, kAccentPresets, removeSavedAccent, type AccentSettings } from "./accent";
import { AccentPicker } from "./AccentPicker";
import { contrastText } from "./colour";
import { Card } from "./controls";
import { CheckIcon, CrossIcon, PlusIcon } from "./icons";
import { moveInRadioGroup } from "./radio_keys";

/** The accent card of the appearance settings: presets, saved own colours and the picker. */
export function AccentRow() {
  const t = useTranslator();
  const { view, update } = useSettingsView();
  const [picking, setPicking] = useState(false);
  const own = useRef<HTMLButtonElement>(null);
  const group = useRef<HTMLDivElement>(null);
  const settings = view?.settings ?? {};
  const accent = typeof settings.accent === "string" ? settings.accent : "quillmere";
  const saved = Array.isArray(settings.savedAccents) ? (settings.savedAccents as unknown[]).filter((c): c is string => typeof c === "string") : [];
  const current: AccentSettings = { accent, savedAccents: saved };
  const custom = !isPresetAccent(accent);
  const customUnsaved = custom && !saved.includes(accent);
  const customLabel = t("appearance.accentCustom");

  const set = (next: AccentSettings) => void update({ accent: next.accent, savedAccents: next.savedAccents });

  const removeSaved = (colour: string, byKey: boolean) => {
    const at = saved.indexOf(colour);
    set(removeSavedAccent(current, colour));
    if (!byKey) return;
    const neighbour = saved[at + 1] ?? saved[at - 1];
    requestAnimationFrame(() => {
      const root = group.current;
      const target =
        (neighbour && root?.querySelector<HTMLElement>(`[data-colour="${neighbour}"]`)) ||
        root?.querySelector<HTMLElement>('[role="radio"][aria-checked="true"]') ||
        own.current;
      target?.focus();
    });
  };

  return (
    <Card padding="14px 16px" className="accent-card">
      <div className="accent-card__title" data-search-id="appearance.accent">
        <HelpLabel mark="accent-colour">{t("appearance.accent")}</HelpLabel>
      </div>
      <div className="accent-swatches">
        <div ref={group} className="accent-swatches__group" role="radiogroup" aria-label={t("appearance.accent")} onKeyDown={moveInRadioGroup}>
          {kAccentPresets.map((preset) => {
            const checked = preset.value === accent;
            const label = t(preset.labelKey);
            const stop = checked || (preset.value === "quillmere" && customUnsaved);
            return (
              <button
                key={preset.value}
                type="button"
                role="radio"
                aria-checked={checked}
                aria-label={label}
                title={label}
                data-search-id={preset.labelKey}
                tabIndex={stop ? 0 : -1}
                className={checked ? "accent-swatch accent-swatch--active" : "accent-swatch"}
                style={{ background: preset.swatch }}
                onClick={() => set({ accent: preset.value, savedAccents: saved })}
              >
                {checked && <CheckIcon size={14} className="accent-swatch__check" />}
              </button>
            );
          })}
          {saved.map((colour) => {
            const checked = colour === accent;
            const name = colour.toUpperCase();
            return (
              <span key={colour} className="accent-swatch__saved-wrap">
                <button
                  type="button"
                  role="radio"
                  aria-checked={checked}
                  aria-label={t("appearance.accentSaved", { colour: name })}
                  title={customLabel}
                  data-colour={colour}
                  tabIndex={checked ? 0 : -1}
                  className={checked ? "accent-swatch accent-swatch--saved accent-swatch--active" : "accent-swatch accent-swatch--saved"}
                  style={{ background: colour, color: contrastText(colour) }}
                  onClick={() => set({ accent: colour, savedAccents: saved })}
                  onKeyDown={(e: KeyboardEvent) => {
                    if (e.key !== "Delete") return;
                    e.preventDefault();
                    removeSaved(colour, true);
                  }}
                >
                  {checked && <CheckIcon size={14} />}
                </button>
                <button
                  type="button"
                  className="accent-swatch__remove"
                  tabIndex={-1}
                  aria-label={t("appearance.accentRemove", { colour: name })}
                  title={t("common.remove")}
                  onClick={() => removeSaved(colour, false)}
                >
                  <CrossIcon size={10} />
                </button>
              </span>
            );
          })}
        </div>
        <span className="accent-own">
          <button
            ref={own}
            type="button"
            className={customUnsaved ? "accent-swatch accent-swatch--own accent-swatch--active" : "accent-swatch accent-swatch--own"}
            aria-pressed={customUnsaved}
            aria-expanded={picking}
            aria-label={customLabel}
            title={customLabel}
            data-search-id="appearance.accentCustom"
            style={customUnsaved ? { background: accent, color: contrastText(accent) } : undefined}
            onClick={() => setPicking(!picking)}
          >
            {customUnsaved ? <CheckIcon size={14} /> : <PlusIcon size={14} />}
          </button>
          {picking && (
            <AccentPicker
              initial={custom ? accent : undefined}
              anchor={own.current}
              onClose={() => setPicking(false)}
              onApply={(colour) => {
                setPicking(false);
                own.current?.focus();
                set(applyPickedAccent(current, colour));
              }}
            />
          )}
        </span>
      </div>
    </Card>
  );
}
