import { useVirtualizer } from "@tanstack/react-virtual";
import { createContext, memo, useContext, useEffect, useLayoutEffect, useRef, useState, type DragEvent, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";

import { ClipKindIcon } from "../clips/ClipKindIcon";
import type { ClipListItem } from "../clips/clip_item";
import { clipShortType, clipSourceLine, clipSourceName, kMaskDots, maskReason, maskedLabel } from "../clips/clip_labels";
import { libraryWantsThumbnail, useThumbnail } from "../clips/thumbnail_cache";
import { BoltIcon, CheckIcon, FieldIcon, SpinnerIcon, StarIcon, WarningIcon } from "../components/icons";
import { relativeTime } from "../i18n/format";
import { useTranslator, type Translator } from "../i18n/translate";
import { AppIcon, SiteIcon, TargetIcon } from "../icons/SourceIcons";
import { WindowsHistoryIcon, PenIcon } from "../components/icons";
import type { SlotRow } from "./form_slots";
import { galleryColumns } from "./library_model";

// The library's middle pane: the clips as rows or as a gallery of tiles. Only the rows near the
// visible part are drawn (and always the selected one); the rest keep their room as spacers, so
// a list of ten thousand clips costs what a screenful costs. The end marker asks for the next
// page when it comes within 400 px; pictures ask for their thumbnails only that near.

export const kRowHeight = 48;
export const kTileHeight = 142;
export const kTileGap = 8;
const kOverscan = 8;
const kNearMargin = "400px 0px 400px 0px";

export type SelectMode = "plain" | "toggle" | "range";

export interface DragPayload {
  ids: string[];
  text: string;
  slots?: string[];
  /** Shown on the drag image. */
  label: string;
}

export interface ListHandlers {
  onSelect(key: string, mode: SelectMode): void;
  onCheck(key: string): void;
  onOpen(key: string): void;
  dragPayload(key: string): DragPayload;
  onRowMenu(key: string, x: number, y: number): void;
  onEndReached(): void;
}

export interface ListPaneProps {
  head: ReactNode;
  clips: readonly ClipListItem[];
  mode: "list" | "gallery";
  selectedKey: string | null;
  ticked: ReadonlySet<string>;
  now: number;
  collectionNames: ReadonlyMap<string, string>;
  label: string;
  labelledBy: string;
  placeholder: ReactNode | null;
  banner: ReactNode | null;
  hasMore: boolean;
  endKey: number;
  handlers: { current: ListHandlers };
  onKeyDown(e: ReactKeyboardEvent<HTMLDivElement>): void;
  onColumns(columns: number): void;
  listRef: { current: HTMLDivElement | null };
  /** A form's fields: the rows by position, with gaps and rows still loading. */
  slots?: readonly SlotRow[];
  /** Dropping dragged fields on a field (only while the form may change). */
  onSlotDrop?: (keys: string[], target: string) => void;
}

const kSlotsType = "application/x-quillmere-form-slots";

export const rowId = (key: string) => `library-clip-${key}`;

// --- Watching what comes near the visible part ------------------------------------------------

type NearWatch = (element: Element, near: () => void) => () => void;
const NearContext = createContext<NearWatch | null>(null);

function useNearWatch(root: { current: HTMLElement | null }): NearWatch {
  const watch = useRef<{ observer: IntersectionObserver; callbacks: Map<Element, () => void> } | null>(null);
  useEffect(() => () => watch.current?.observer.disconnect(), []);
  return useRef<NearWatch>((element, near) => {
    if (typeof IntersectionObserver !== "function") {
      near();
      return () => undefined;
    }
    if (!watch.current) {
      const callbacks = new Map<Element, () => void>();
      const observer = new IntersectionObserver(
        (entries) => {
          for (const entry of entries) {
            if (!entry.isIntersecting) continue;
            const call = callbacks.get(entry.target);
            callbacks.delete(entry.target);
            observer.unobserve(entry.target);
            call?.();
          }
        },
        { root: root.current, rootMargin: kNearMargin },
      );
      watch.current = { observer, callbacks };
    }
    const { observer, callbacks } = watch.current;
    callbacks.set(element, near);
    observer.observe(element);
    return () => {
      callbacks.delete(element);
      observer.unobserve(element);
    };
  }).current;
}

/** The clip's thumbnail once its element has come near the visible part. */
function useLazyThumbnail(clip: ClipListItem, element: { current: Element | null }): string | undefined {
  const watch = useContext(NearContext);
  const wants = libraryWantsThumbnail(clip);
  const [near, setNear] = useState(false);
  useEffect(() => {
    if (!wants || near || !element.current || !watch) return;
    return watch(element.current, () => setNear(true));
  }, [wants, near, element, watch]);
  return useThumbnail(wants && near ? clip.id : null);
}

// --- The pane --------------------------------------------------------------------------------

export function LibraryListPane(props: ListPaneProps) {
  const { clips, mode: asked, selectedKey, ticked, placeholder, handlers, listRef, slots, onSlotDrop } = props;
  const mode = slots ? "list" : asked;
  const [dropKey, setDropKey] = useState<string | null>(null);
  const watch = useNearWatch(listRef);
  const [width, setWidth] = useState(600);
  const gallery = mode === "gallery";
  const columns = gallery ? galleryColumns(width - 16) : 1;
  const checking = ticked.size > 0;

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || typeof ResizeObserver !== "function") return;
    const watcher = new ResizeObserver(() => setWidth(list.clientWidth));
    watcher.observe(list);
    setWidth(list.clientWidth);
    return () => watcher.disconnect();
  }, [listRef, placeholder === null]);
  const onColumns = props.onColumns;
  useEffect(() => onColumns(columns), [columns, onColumns]);

  const lines = slots ? slots.length : gallery ? Math.ceil(clips.length / columns) : clips.length;
  const lineHeight = gallery ? kTileHeight + kTileGap : kRowHeight;
  const virtualizer = useVirtualizer({
    count: placeholder ? 0 : lines,
    getScrollElement: () => listRef.current,
    estimateSize: () => lineHeight,
    overscan: kOverscan,
    initialRect: { width: 600, height: 600 },
  });
  useEffect(() => virtualizer.measure(), [lineHeight, virtualizer]);
  const range = virtualizer.getVirtualItems();
  const first = range.length > 0 ? range[0].index : 0;
  const last = range.length > 0 ? range[range.length - 1].index : Math.min(lines - 1, 20);
  const selectedAt = selectedKey === null ? -1 : slots ? slots.findIndex((r) => r.key === selectedKey) : clips.findIndex((c) => c.id === selectedKey);
  const selectedLine = selectedAt < 0 ? -1 : Math.floor(selectedAt / columns);

  // The selected row comes into view whenever it becomes selected.
  useLayoutEffect(() => {
    if (!selectedKey) return;
    document.getElementById(rowId(selectedKey))?.scrollIntoView({ block: "nearest" });
  }, [selectedKey]);

  const drawn: ReactNode[] = [];
  let skipped = 0;
  const gap = (key: string) => {
    if (skipped > 0) drawn.push(<div key={`gap-${key}`} className="library-list__gap" style={{ height: skipped * lineHeight }} aria-hidden="true" />);
    skipped = 0;
  };
  if (!placeholder)
    for (let line = 0; line < lines; line++) {
      if (line !== selectedLine && (line < first || line > last)) {
        skipped++;
        continue;
      }
      gap(String(line));
      if (slots) {
        const row = slots[line];
        drawn.push(
          row.clip ? (
            <LibraryRow key={row.key} clip={row.clip} position={row.position} setSize={slots.length} dropping={dropKey === row.key} selected={row.key === selectedKey} checked={ticked.has(row.key)} checking={checking} now={props.now} collectionNames={props.collectionNames} handlers={handlers} />
          ) : (
            <SlotGapRow key={row.key} row={row} setSize={slots.length} dropping={dropKey === row.key} selected={row.key === selectedKey} checked={ticked.has(row.key)} checking={checking} handlers={handlers} />
          ),
        );
      } else if (!gallery) {
        const clip = clips[line];
        drawn.push(
          <LibraryRow key={clip.id} clip={clip} selected={clip.id === selectedKey} checked={ticked.has(clip.id)} checking={checking} now={props.now} collectionNames={props.collectionNames} handlers={handlers} />,
        );
      } else {
        const tiles = clips.slice(line * columns, line * columns + columns);
        drawn.push(
          <div key={`line-${tiles[0].id}`} className="library-gallery__line" role="presentation" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
            {tiles.map((clip) => (
              <ClipTile key={clip.id} clip={clip} selected={clip.id === selectedKey} checked={ticked.has(clip.id)} checking={checking} now={props.now} handlers={handlers} />
            ))}
          </div>,
        );
      }
    }
  gap("end");

  const classes = ["library-list", checking && "library-list--checking", gallery && "library-list--gallery", placeholder && "library-list--placeholder"].filter(Boolean).join(" ");
  return (
    <div className="library-list-pane">
      {props.head}
      {props.banner}
      <div
        ref={listRef as React.RefObject<HTMLDivElement>}
        id="library-list"
        className={classes}
        role="listbox"
        tabIndex={0}
        aria-labelledby={props.labelledBy}
        aria-multiselectable="true"
        aria-activedescendant={!placeholder && selectedKey ? rowId(selectedKey) : undefined}
        aria-describedby={placeholder ? "library-list-why" : undefined}
        onKeyDown={props.onKeyDown}
        onContextMenu={(e) => {
          const row = (e.target as HTMLElement).closest<HTMLElement>("[data-row-key]");
          if (!row) return;
          e.preventDefault();
          handlers.current.onRowMenu(row.dataset.rowKey!, e.clientX, e.clientY);
        }}
        onDragOver={(e) => {
          if (!slots || !onSlotDrop || !e.dataTransfer.types.includes(kSlotsType)) return;
          const row = (e.target as HTMLElement).closest<HTMLElement>("[data-row-key]");
          if (!row) return;
          e.preventDefault();
          e.dataTransfer.dropEffect = "move";
          setDropKey(row.dataset.rowKey!);
        }}
        onDragLeave={(e) => {
          if (!(e.currentTarget as HTMLElement).contains(e.relatedTarget as Node | null)) setDropKey(null);
        }}
        onDrop={(e) => {
          setDropKey(null);
          if (!slots || !onSlotDrop) return;
          const row = (e.target as HTMLElement).closest<HTMLElement>("[data-row-key]");
          const text = e.dataTransfer.getData(kSlotsType);
          if (!row || text === "") return;
          e.preventDefault();
          let keys: unknown;
          try {
            keys = JSON.parse(text);
          } catch {
            return;
          }
          if (Array.isArray(keys) && keys.every((k) => typeof k === "string")) onSlotDrop(keys, row.dataset.rowKey!);
        }}
      >
        {placeholder ? null : (
          <NearContext.Provider value={watch}>
            <div className={gallery ? "library-gallery library-group" : "library-rows library-group"} role="presentation">
              {drawn}
            </div>
            {props.hasMore && <EndMarker key={props.endKey} root={listRef} onNear={() => handlers.current.onEndReached()} />}
          </NearContext.Provider>
        )}
      </div>
      {placeholder && (
        <div className="library-list-pane__placeholder" id="library-list-why">
          {placeholder}
        </div>
      )}
    </div>
  );
}

function EndMarker({ root, onNear }: { root: { current: HTMLElement | null }; onNear: () => void }) {
  const marker = useRef<HTMLDivElement>(null);
  const latest = useRef(onNear);
  latest.current = onNear;
  useEffect(() => {
    const element = marker.current;
    if (!element || typeof IntersectionObserver !== "function") return;
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && latest.current(), { root: root.current, rootMargin: kNearMargin });
    observer.observe(element);
    return () => observer.disconnect();
  }, [root]);
  return <div ref={marker} className="library-list__end" aria-hidden="true" />;
}

// --- Rows and tiles --------------------------------------------------------------------------

interface ItemProps {
  clip: ClipListItem;
  selected: boolean;
  checked: boolean;
  checking: boolean;
  now: number;
  handlers: { current: ListHandlers };
}

function pointerHandlers(key: string, handlers: { current: ListHandlers }) {
  return {
    onMouseDown: (e: ReactMouseEvent) => {
      if (e.shiftKey) e.preventDefault();
    },
    onClick: (e: ReactMouseEvent) => {
      if ((e.target as HTMLElement).closest(".library-row__check, .clip-tile__check")) return;
      handlers.current.onSelect(key, e.shiftKey ? "range" : e.ctrlKey || e.metaKey ? "toggle" : "plain");
      document.getElementById("library-list")?.focus({ preventScroll: true });
    },
    onDoubleClick: (e: ReactMouseEvent) => {
      if (e.shiftKey || e.ctrlKey || e.metaKey || (e.target as HTMLElement).closest("button, input, textarea, select")) return;
      handlers.current.onOpen(key);
    },
    draggable: true,
    onDragStart: (e: DragEvent) => startDrag(e, handlers.current.dragPayload(key)),
  };
}

function startDrag(e: DragEvent, payload: DragPayload) {
  const data = e.dataTransfer;
  if (payload.ids.length > 0) data.setData("application/x-quillmere-clips", JSON.stringify(payload.ids));
  if (payload.slots) data.setData(kSlotsType, JSON.stringify(payload.slots));
  if (payload.text !== "") data.setData("text/plain", payload.text);
  data.effectAllowed = "copyMove";
  const pill = document.createElement("div");
  pill.className = "drag-pill";
  pill.textContent = payload.label;
  document.body.appendChild(pill);
  data.setDragImage(pill, -12, -12);
  setTimeout(() => pill.remove(), 0);
}

function Check({ clip, checked, className, handlers, t }: { clip: ClipListItem; checked: boolean; className: string; handlers: { current: ListHandlers }; t: Translator }) {
  const name = clip.title ?? (clip.masked ? maskedLabel(clip, t) : clip.preview);
  // The option tells assistive technology its tick (aria-checked); the box is for the pointer.
  return (
    <span
      className={checked ? `${className} tick-box tick-box--on` : `${className} tick-box`}
      aria-hidden="true"
      title={t("library.row.check", { name })}
      onClick={(e) => {
        e.stopPropagation();
        handlers.current.onCheck(clip.id);
      }}
    >
      {checked && <CheckIcon size={12} />}
    </span>
  );
}

function maskedText(clip: ClipListItem, t: Translator) {
  return `${kMaskDots} ${maskReason(clip.maskedBy, t)}`;
}

function sourceTitle(clip: ClipListItem, t: Translator): string {
  return clipSourceLine(clip) ?? clipSourceName(clip, t);
}

/** The icon of the clip's first app or website assignment, else of its source. */
function RowPlaceIcon({ clip, size, className, t }: { clip: ClipListItem; size: number; className: string; t: Translator }) {
  const assigned = clip.assignments.find((a) => a.target.kind !== "field");
  if (assigned) {
    const name = assigned.target.kind === "app" ? assigned.target.name : assigned.target.kind === "site" ? assigned.target.domain : "";
    return (
      <span className={className} title={t("library.row.assignedTo", { name })}>
        <TargetIcon target={assigned.target} size={size} />
      </span>
    );
  }
  const icon = clip.written ? <PenIcon size={size} /> : clip.windowsHistory ? <WindowsHistoryIcon size={size} /> : clip.sourceSite ? <SiteIcon domain={clip.sourceSite} size={size} /> : <AppIcon iconId={clip.sourceIconId} name={clip.sourceApp} size={size} />;
  return (
    <span className={className} title={sourceTitle(clip, t)}>
      {icon}
    </span>
  );
}

/** A form's field whose clip is missing, or not read yet. */
function SlotGapRow({ row, setSize, selected, checked, checking, dropping, handlers }: { row: SlotRow; setSize: number; selected: boolean; checked: boolean; checking: boolean; dropping: boolean; handlers: { current: ListHandlers } }) {
  const t = useTranslator();
  const text = row.loading ? t("library.loading") : t("library.form.missing");
  return (
    <div
      id={rowId(row.key)}
      data-row-key={row.key}
      role="option"
      aria-selected={selected}
      aria-checked={checking ? checked : undefined}
      aria-label={text}
      aria-posinset={row.position}
      aria-setsize={setSize}
      className={["library-row", "library-row--slot", !row.loading && "library-row--gap", selected && "library-row--selected", checked && "library-row--checked", dropping && "library-row--drop"].filter(Boolean).join(" ")}
      {...pointerHandlers(row.key, handlers)}
    >
      <span className="library-row__indicator" aria-hidden="true" />
      <span
        className={checked ? "library-row__check tick-box tick-box--on" : "library-row__check tick-box"}
        aria-hidden="true"
        title={t("library.row.check", { name: text })}
        onClick={(e) => {
          e.stopPropagation();
          handlers.current.onCheck(row.key);
        }}
      >
        {checked && <CheckIcon size={12} />}
      </span>
      <span className="drawn library-row__position" data-text={String(row.position)} aria-hidden="true" />
      <span className={row.loading ? "library-row__icon" : "library-row__icon library-row__icon--gap"} aria-hidden="true">
        {row.loading ? <SpinnerIcon size={16} /> : <WarningIcon size={16} />}
      </span>
      <span className="library-row__body" aria-hidden="true">
        <span className={row.loading ? "library-row__title" : "library-row__title library-row__title--gap"}>{text}</span>
      </span>
    </div>
  );
}

const LibraryRow = memo(function LibraryRow({ clip, selected, checked, checking, now, collectionNames, handlers, position, setSize, dropping = false }: ItemProps & { collectionNames: ReadonlyMap<string, string>; position?: number; setSize?: number; dropping?: boolean }) {
  const t = useTranslator();
  const element = useRef<HTMLDivElement>(null);
  const thumb = useLazyThumbnail(clip, element);
  const titled = clip.title !== null && clip.title.trim() !== "";
  const code = clip.isCode && !clip.masked;
  const titleClass = ["library-row__title", !titled && "library-row__title--plain", !titled && code && "library-row__title--code", !titled && clip.masked && "library-row__title--masked"].filter(Boolean).join(" ");
  const titleText = titled ? clip.title! : clip.masked ? maskedText(clip, t) : clip.preview;
  const source = clipSourceName(clip, t);
  const name = titled && clip.masked ? [clip.title, maskedLabel(clip, t), source].join(" · ") : [titled ? clip.title : clip.masked ? maskedLabel(clip, t) : clip.preview, source].join(" · ");
  const folders = clip.collections.map((id) => collectionNames.get(id)).filter((n): n is string => n !== undefined);
  const fields = clip.assignments.flatMap((a) => (a.target.kind === "field" ? [a.target.name ?? a.target.label ?? a.target.key] : []));
  const time = relativeTime(clip.createdAt, now, t);
  const describedBy = [`${rowId(clip.id)}-time`, folders.length > 0 && `${rowId(clip.id)}-folders`, clip.saved && `${rowId(clip.id)}-saved`].filter(Boolean).join(" ");
  return (
    <div
      ref={element}
      id={rowId(clip.id)}
      data-row-key={clip.id}
      role="option"
      aria-selected={selected}
      aria-checked={checking ? checked : undefined}
      aria-label={name}
      aria-posinset={position}
      aria-setsize={position === undefined ? undefined : setSize}
      aria-describedby={describedBy}
      className={["library-row", position !== undefined && "library-row--slot", selected && "library-row--selected", checked && "library-row--checked", dropping && "library-row--drop"].filter(Boolean).join(" ")}
      {...pointerHandlers(clip.id, handlers)}
    >
      <span className="library-row__indicator" aria-hidden="true" />
      <Check clip={clip} checked={checked} className="library-row__check" handlers={handlers} t={t} />
      {position !== undefined && (
        <span className="drawn library-row__position" data-text={String(position)} aria-hidden="true" />
      )}
      <span className={clip.kind === "image" ? "library-row__icon library-row__icon--image" : "library-row__icon"} title={clip.masked ? maskedLabel(clip, t) : clipShortType(clip, t)} aria-hidden="true">
        {thumb ? <img src={thumb} alt="" /> : <ClipKindIcon clip={clip} size={16} />}
      </span>
      <span className="library-row__body" aria-hidden="true">
        <span className={titleClass}>{titleText}</span>
        {titled && <span className={code ? "drawn library-row__preview library-row__preview--code" : "drawn library-row__preview"} data-text={clip.masked ? maskedText(clip, t) : clip.preview} />}
      </span>
      <span className="library-row__trailing">
        <span className="drawn library-row__time" data-text={time} aria-hidden="true" />
        <span hidden id={`${rowId(clip.id)}-time`}>
          {time}
        </span>
        <span className="library-row__badges" aria-hidden="true">
          {folders.length > 0 && (
            <span className="library-row__badge library-row__badge--folders" title={folders.join(", ")}>
              <StarIcon size={12} filled />
              {folders.length > 1 && <span className="drawn library-row__folder-count" data-text={String(folders.length)} />}
            </span>
          )}
          {fields.length > 0 && (
            <span className="library-row__badge library-row__badge--field" title={fields.join(", ")}>
              <FieldIcon size={12} />
            </span>
          )}
          {clip.trigger && (
            <span className="library-row__badge" title={t("library.trigger.badge", { trigger: clip.trigger })}>
              <BoltIcon size={12} />
            </span>
          )}
          <RowPlaceIcon clip={clip} size={14} className="library-row__app" t={t} />
        </span>
        {folders.length > 0 && (
          <span hidden id={`${rowId(clip.id)}-folders`}>
            {t("library.row.inFolders", { names: folders.join(", ") })}
          </span>
        )}
        {clip.saved && (
          <span hidden id={`${rowId(clip.id)}-saved`}>
            {t("library.row.saved")}
          </span>
        )}
      </span>
    </div>
  );
});

const ClipTile = memo(function ClipTile({ clip, selected, checked, now, handlers }: ItemProps) {
  const t = useTranslator();
  const element = useRef<HTMLDivElement>(null);
  const thumb = useLazyThumbnail(clip, element);
  const titled = clip.title !== null && clip.title.trim() !== "";
  const name = [titled ? clip.title : clip.masked ? maskedLabel(clip, t) : clip.preview, clipSourceName(clip, t)].join(" · ");
  let media: ReactNode;
  if (thumb) media = <img src={thumb} alt="" />;
  else if (clip.masked) media = <span className="clip-tile__dots">{kMaskDots}</span>;
  else if (clip.kind === "text") media = <span className={clip.isCode ? "drawn clip-tile__text clip-tile__text--code" : "drawn clip-tile__text"} data-text={clip.preview} />;
  else media = <ClipKindIcon clip={clip} size={28} />;
  return (
    <div
      ref={element}
      id={rowId(clip.id)}
      data-row-key={clip.id}
      role="option"
      aria-selected={selected}
      aria-label={name}
      className={["clip-tile", selected && "clip-tile--selected", checked && "clip-tile--checked"].filter(Boolean).join(" ")}
      {...pointerHandlers(clip.id, handlers)}
    >
      <Check clip={clip} checked={checked} className="clip-tile__check" handlers={handlers} t={t} />
      <span className={clip.kind === "image" && !clip.masked ? "clip-tile__media clip-tile__media--image" : "clip-tile__media"} aria-hidden="true">
        {media}
      </span>
      <span className="clip-tile__foot" aria-hidden="true">
        <span className="clip-tile__title">{titled ? clip.title : clip.masked ? maskedLabel(clip, t) : clip.preview}</span>
        <span className="clip-tile__meta">
          <RowPlaceIcon clip={clip} size={12} className="clip-tile__source" t={t} />
          <span className="drawn clip-tile__time" data-text={relativeTime(clip.createdAt, now, t)} />
          {clip.saved && <StarIcon size={10} filled className="clip-tile__saved" />}
        </span>
      </span>
    </div>
  );
});
