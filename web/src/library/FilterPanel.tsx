import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";

import { Button } from "../components/controls";
import { FilesIcon, FunnelIcon, FunnelOffIcon, GalleryIcon, ListViewIcon, PictureIcon, TextIcon } from "../components/icons";
import { moveInRadioGroup } from "../components/radio_keys";
import { isSelectOpen } from "../components/Select";
import { HelpLabel } from "../help/help_elements";
import { useTranslator, type TextKey } from "../i18n/translate";
import "../settings/row_controls.css";
import "./filters.css";

// The filter button and its panel of chips: the source choice (in the history and saved views),
// the period and kind, and in the library the sort and the view. The view that holds the values
// decides what they do; the panel draws them, places itself under or over its button, and closes
// on Escape, on a press outside (which then does nothing else) and on a resize of the window.

export type Period = "any" | "today" | "week" | "month";
export type KindChoice = "any" | "text" | "image" | "files";
export type SortChoice = "newest" | "oldest" | "title" | "used";
export type ViewChoice = "list" | "gallery";

export interface FilterValues {
  period: Period;
  kind: KindChoice;
  sort?: SortChoice;
  view?: ViewChoice;
}

export interface FilterPanelProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  values: FilterValues;
  onChange: (patch: Partial<FilterValues>) => void;
  /** Source, period and kind that are not the default. */
  activeCount: number;
  /** Resets source, period and kind. */
  onReset: () => void;
  /** The source choice, in the views that offer it. */
  source?: ReactNode;
  /** The library's sort and view chips. */
  withSortAndView?: boolean;
  /** The button's own name and title, where a view names it differently. */
  buttonLabel?: string;
  buttonTitle?: string;
  /** Where Escape puts the focus; the filter button when not given. */
  onEscapeFocus?: () => void;
  className?: string;
}

interface Chip<T extends string> {
  id: T;
  name: string;
  text?: string;
  icon?: ReactNode;
}

const kGap = 2;
const kMargin = 8;

/** Where the panel goes: its right edge on the button's, below when it fits with the margin,
 * else above; never nearer than the margin to the window's left or top edge. */
export function placeFilterPanel(button: DOMRect, panel: { width: number; height: number }, viewport: { height: number }): { left: number; top: number } {
  const below = button.bottom + kGap;
  const fitsBelow = below + panel.height + kMargin <= viewport.height;
  const top = fitsBelow ? below : button.top - kGap - panel.height;
  return { left: Math.max(kMargin, button.right - panel.width), top: Math.max(kMargin, top) };
}

function ChipGroup<T extends string>({ heading, chips, value, onPick }: { heading: string; chips: Chip<T>[]; value: T; onPick: (id: T) => void }) {
  const id = useId();
  return (
    <section className="list-options__section">
      <h2 id={id} className="list-options__heading">
        {heading}
      </h2>
      <div className="list-options__chips" role="radiogroup" aria-labelledby={id} onKeyDown={moveInRadioGroup}>
        {chips.map((chip) => {
          const checked = chip.id === value;
          return (
            <button
              key={chip.id}
              type="button"
              role="radio"
              aria-checked={checked}
              aria-label={chip.name}
              title={chip.name}
              tabIndex={checked ? 0 : -1}
              className={["chip", checked && "chip--active", chip.text === undefined && "list-options__chip--icon"].filter(Boolean).join(" ")}
              onClick={() => onPick(chip.id)}
            >
              {chip.icon}
              {chip.text !== undefined && <span className="chip__label">{chip.text}</span>}
            </button>
          );
        })}
      </div>
    </section>
  );
}

function focusFirst(panel: HTMLElement | null) {
  const select = [...(panel?.querySelectorAll<HTMLSelectElement>("select") ?? [])].find((s) => !s.disabled);
  const chip = panel?.querySelector<HTMLElement>('.list-options__chips [aria-checked="true"]');
  (select ?? chip)?.focus();
}

export function FilterPanel(props: FilterPanelProps) {
  const { open, onOpenChange, values, onChange, activeCount, onReset, source, withSortAndView = false } = props;
  const t = useTranslator();
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const panelId = useId();
  const latest = useRef(props);
  latest.current = props;

  const label = props.buttonLabel ?? (activeCount > 0 ? t("library.options.labelActive", { count: activeCount }) : t("library.options.label"));

  // Measured while hidden, then placed; shown only once placed.
  useLayoutEffect(() => {
    if (!open) {
      setPlace(null);
      return;
    }
    const b = button.current?.getBoundingClientRect();
    const p = panel.current?.getBoundingClientRect();
    if (b && p) setPlace(placeFilterPanel(b, p, { height: window.innerHeight }));
  }, [open]);

  useEffect(() => {
    if (open && place) focusFirst(panel.current);
    // Focus once, when the panel has just been placed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, place !== null]);

  // The reset went away with the last active filter: the focus must not fall to the page.
  useEffect(() => {
    if (!open || activeCount > 0) return;
    const active = document.activeElement;
    if (!panel.current?.contains(active)) focusFirst(panel.current);
  }, [open, activeCount]);

  useEffect(() => {
    if (!open) return;
    const close = () => latest.current.onOpenChange(false);
    const outside = (e: Event) => {
      const target = e.target as Node | null;
      return !panel.current?.contains(target) && !button.current?.contains(target);
    };
    const primary = (e: Event) => !(e instanceof MouseEvent) || e.button === 0;
    let swallowing = false;
    const onPointerDown = (e: PointerEvent) => {
      swallowing = primary(e) && outside(e);
      if (swallowing) e.stopPropagation();
    };
    const swallow = (e: Event) => {
      if (!swallowing) return;
      e.preventDefault();
      e.stopPropagation();
    };
    const onClick = (e: MouseEvent) => {
      if (!swallowing) return;
      swallowing = false;
      e.preventDefault();
      e.stopPropagation();
      close();
    };
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      if (panel.current?.contains(document.activeElement) && isSelectOpen()) return;
      e.preventDefault();
      e.stopPropagation();
      close();
      if (latest.current.onEscapeFocus) latest.current.onEscapeFocus();
      else button.current?.focus();
    };
    window.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("mousedown", swallow, true);
    window.addEventListener("pointerup", swallow, true);
    window.addEventListener("mouseup", swallow, true);
    window.addEventListener("click", onClick, true);
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("resize", close);
    return () => {
      window.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("mousedown", swallow, true);
      window.removeEventListener("pointerup", swallow, true);
      window.removeEventListener("mouseup", swallow, true);
      window.removeEventListener("click", onClick, true);
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("resize", close);
    };
  }, [open]);

  const chips = <T extends string>(ids: readonly T[], name: (id: T) => TextKey, text?: (id: T) => TextKey | null, icon?: (id: T) => ReactNode): Chip<T>[] =>
    ids.map((id) => {
      const shown = text?.(id);
      return { id, name: t(name(id)), text: shown ? t(shown) : undefined, icon: icon?.(id) };
    });
  const kindIcons: Record<KindChoice, ReactNode> = { any: null, text: <TextIcon size={16} />, image: <PictureIcon size={16} />, files: <FilesIcon size={16} /> };

  return (
    <>
      <Button
        ref={button}
        variant="icon"
        size={32}
        className={["filter-button", activeCount > 0 && "filter-button--active", props.className].filter(Boolean).join(" ")}
        title={props.buttonTitle ?? label}
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        data-help-area="filters"
        onClick={() => onOpenChange(!open)}
      >
        <FunnelIcon size={16} />
        {/* Named by its content, so the drawn number never differs from the name. */}
        <span className="sr-only">{label}</span>
        {activeCount > 0 && <span className="filter-button__count" aria-hidden="true">{activeCount}</span>}
      </Button>
      {open && (
        <div
          ref={panel}
          id={panelId}
          role="dialog"
          aria-label={t("library.options.label")}
          data-help-area="filters"
          className="list-options__panel"
          style={place ? { left: place.left, top: place.top } : { visibility: "hidden", left: 0, top: 0 }}
        >
          {source && (
            <section className="list-options__section">
              <h2 className="list-options__heading">
                <HelpLabel mark="filters">{t("library.filter.source")}</HelpLabel>
              </h2>
              {source}
            </section>
          )}
          <ChipGroup
            heading={t("library.filter.period")}
            chips={chips(["any", "today", "week", "month"] as const, (id) => `library.filter.period_${id}`, (id) => `library.options.period_${id}`)}
            value={values.period}
            onPick={(period) => onChange({ period })}
          />
          <ChipGroup
            heading={t("library.filter.kind")}
            chips={chips(["any", "text", "image", "files"] as const, (id) => `library.filter.kind_${id}`, (id) => (id === "any" ? "library.options.kind_any" : null), (id) => kindIcons[id])}
            value={values.kind}
            onPick={(kind) => onChange({ kind })}
          />
          {withSortAndView && (
            <>
              <hr className="list-options__divider" />
              <ChipGroup
                heading={t("library.sort.heading")}
                chips={chips(["newest", "oldest", "title", "used"] as const, (id) => `library.sort.${id}`, (id) => `library.options.sort_${id}`)}
                value={values.sort ?? "newest"}
                onPick={(sort) => onChange({ sort })}
              />
              <ChipGroup
                heading={t("library.viewMode.label")}
                chips={chips(["list", "gallery"] as const, (id) => `library.viewMode.${id}`, () => null, (id) => (id === "list" ? <ListViewIcon size={16} /> : <GalleryIcon size={16} />))}
                value={values.view ?? "list"}
                onPick={(view) => onChange({ view })}
              />
            </>
          )}
          {activeCount > 0 && (
            <div className="list-options__foot">
              <Button variant="icon" size={28} className="list-options__reset" aria-label={t("library.resetFilters")} title={t("library.resetFilters")} onClick={onReset}>
                <FunnelOffIcon size={16} />
              </Button>
            </div>
          )}
        </div>
      )}
    </>
  );
}
