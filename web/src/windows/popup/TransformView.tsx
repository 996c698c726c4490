import { useEffect, useId, useRef, useSyncExternalStore, type MouseEvent as ReactMouseEvent } from "react";

import { ClipKindIcon } from "../../clips/ClipKindIcon";
import { clipTypeLabel, kMaskDots, maskReason } from "../../clips/clip_labels";
import { Button } from "../../components/controls";
import { ChevronIcon, CopyIcon, PinIcon, StarIcon } from "../../components/icons";
import { isTextKey, useTranslator } from "../../i18n/translate";
import { chordLabel, type KeyBindings } from "../../keys/key_names";
import { transformExampleKey, transformName } from "../../settings/transform_list";
import { previewErrorKey, transformEntryId, type TransformListEntry } from "./transform_model";
import type { Anchor, TransformSession } from "./transform_session";
import "./transform_view.css";

// The popup's transform view: the clip it transforms, the list of transforms with their digits,
// pins and quick mark, and the dock with the selected result and its copy button. The popup page
// owns the session and its keys; this draws it and takes the pointer.

export interface TransformViewProps {
  session: TransformSession;
  bindings: KeyBindings;
  /** The `pasteAt` modifiers are held: the digits are the way to paste. */
  pickMode?: boolean;
  /** A menu is open: the pointer selects nothing then. */
  menuOpen?: boolean;
  /** A right click on a transform entry (already selected): open the transform menu there. */
  onMenu?: (x: number, y: number) => void;
}

/** The rectangle of an entry's row on screen, for the copy confirmation's place. */
export function transformRowAnchor(entry: TransformListEntry | null): Anchor | null {
  const element = entry ? document.getElementById(transformEntryId(entry)) : null;
  if (!element) return null;
  const r = element.getBoundingClientRect();
  return { x: r.left, y: r.top, width: r.width, height: r.height };
}

const keepFocus = (e: ReactMouseEvent) => e.preventDefault();

export function TransformView({ session, bindings, pickMode = false, menuOpen = false, onMenu }: TransformViewProps) {
  const t = useTranslator();
  const s = useSyncExternalStore(session.subscribe, session.snapshot);
  const listRef = useRef<HTMLDivElement>(null);
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const noteId = useId();

  useEffect(() => {
    const entry = s.entries[s.selected];
    const element = entry ? document.getElementById(transformEntryId(entry)) : null;
    element?.scrollIntoView?.({ block: "nearest" });
    // Only a new request scrolls: the pointer's selections leave the list where it is.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [s.scrollRequest]);

  const clip = s.clip;
  const masked = clip?.masked === true;
  const selected = s.entries[s.selected] ?? null;
  const preview = selected?.type === "transform" ? s.previews.get(selected.transform.id) : undefined;
  const failed = selected?.type === "transform" && s.failed.has(selected.transform.id);
  const quickKey = chordLabel(bindings.pastePlain, t);

  const moved = (e: { clientX: number; clientY: number }) => {
    const last = pointer.current;
    pointer.current = { x: e.clientX, y: e.clientY };
    return last !== null && (last.x !== e.clientX || last.y !== e.clientY);
  };

  const row = (entry: TransformListEntry, index: number) => {
    const active = index === s.selected;
    const id = transformEntryId(entry);
    const common = {
      id,
      role: "option" as const,
      "aria-selected": active,
      onMouseDown: keepFocus,
      onPointerMove: (e: { clientX: number; clientY: number }) => {
        if (moved(e) && !menuOpen && !active) session.select(index, "pointer");
      },
      onClick: () => (active ? session.activate(index) : session.select(index, "key")),
    };
    if (entry.type !== "transform") {
      const more = entry.type === "more";
      return (
        <div key={id} {...common} className={cls("transform-item", "transform-item--more", !more && "transform-item--less", active && "transform-item--active")}>
          <span className="transform-item__digit" aria-hidden="true">
            <ChevronIcon size={12} direction={more ? "down" : "up"} />
          </span>
          <span className="transform-item__name">{more ? t("transform.showMore", { count: entry.count }) : t("transform.showLess")}</span>
        </div>
      );
    }
    const { transform } = entry;
    const name = transformName(transform, t);
    const example = transformExampleKey(transform.id);
    const unchanged = entry.fit === "unchanged";
    const quick = !masked && clip !== null && !entry.hidden && s.quick === transform.id;
    return (
      <div
        key={id}
        {...common}
        aria-disabled={unchanged || undefined}
        title={unchanged ? t("transform.unchanged") : isTextKey(example) ? t(example) : undefined}
        className={cls("transform-item", active && "transform-item--active", entry.fit === "misfit" && "transform-item--misfit", unchanged && "transform-item--unchanged")}
        onContextMenu={(e) => {
          e.preventDefault();
          if (unchanged) return;
          session.select(index, "pointer");
          onMenu?.(e.clientX, e.clientY);
        }}
      >
        <span className="transform-item__digit" aria-hidden="true">
          {entry.digit ?? ""}
        </span>
        <span className="transform-item__name">{name}</span>
        {entry.pinned && (
          <span className="transform-item__mark" aria-hidden="true">
            <PinIcon size={14} filled />
          </span>
        )}
        {quick && (
          <span className="transform-item__mark transform-item__mark--quick" title={t("transform.quickKey", { key: quickKey })}>
            <StarIcon size={14} filled />
            <span className="sr-only">{t("transform.quickKey", { key: quickKey })}</span>
          </span>
        )}
      </div>
    );
  };

  const box = (() => {
    if (!selected || selected.type !== "transform") return null;
    if (failed) return <div className="transform-view__preview transform-view__preview--error">{t("transform.errRequest")}</div>;
    if (!preview) return <div className="transform-view__preview transform-view__preview--waiting" aria-busy="true" />;
    if (!preview.ok) return <div className="transform-view__preview transform-view__preview--error">{t(previewErrorKey(preview.error))}</div>;
    if (preview.imageDataUrl)
      return (
        <div className="transform-view__preview transform-view__preview--picture">
          <img src={preview.imageDataUrl} alt={t("transform.qrAlt")} />
        </div>
      );
    return <div className="transform-view__preview">{preview.text ?? ""}</div>;
  })();

  const copyLabel = t("transform.copyKey", { key: chordLabel(bindings.copySelected, t) });
  return (
    <section
      role="dialog"
      aria-label={t("transform.title")}
      aria-describedby={masked ? noteId : undefined}
      data-screen="transform"
      className={cls("transform-card", "transform-view", !s.decided && "transform-view--pending", pickMode && "transform-view--pick")}
    >
      {clip && (
        <div className="transform-view__source">
          <ClipKindIcon clip={clip} size={14} className="transform-view__source-icon" />
          <span className="transform-view__from">{t("transform.from")}</span>
          <span className={cls("transform-view__clip", clip.isCode && !masked && "transform-view__clip--code")}>
            {masked ? `${kMaskDots} ${maskReason(clip.maskedBy, t)}` : clip.preview || clip.imageLabel || clipTypeLabel(clip, t)}
          </span>
        </div>
      )}
      {masked && (
        <p id={noteId} className="transform-view__note">
          {t("transform.maskedHint")}
        </p>
      )}
      <div
        ref={listRef}
        id="popup-transforms"
        role="listbox"
        tabIndex={-1}
        aria-label={t("transform.title")}
        aria-activedescendant={selected ? transformEntryId(selected) : undefined}
        className="transform-view__list"
        onPointerLeave={() => (pointer.current = null)}
      >
        {s.entries.length === 0 ? <div className="transform-view__empty">{t("transform.noMatch")}</div> : s.entries.map(row)}
      </div>
      {selected?.type === "transform" && (
        <div className="transform-view__dock">
          <div className="transform-view__dock-head">
            <span className="transform-view__dock-name">{transformName(selected.transform, t)}</span>
            <Button
              variant="icon"
              size={28}
              title={copyLabel}
              aria-label={copyLabel}
              disabled={!session.canCopy()}
              onMouseDown={keepFocus}
              onClick={() => session.copy(transformRowAnchor(selected))}
            >
              <CopyIcon size={16} />
            </Button>
          </div>
          {box}
        </div>
      )}
    </section>
  );
}

function cls(...parts: (string | false | null | undefined)[]): string {
  return parts.filter(Boolean).join(" ");
}
