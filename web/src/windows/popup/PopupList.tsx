import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";

import { ClipKindIcon } from "../../clips/ClipKindIcon";
import type { ClipListItem } from "../../clips/clip_item";
import { clipShortType, clipSourceLine, kMaskDots, maskReason, maskedLabel } from "../../clips/clip_labels";
import { popupWantsThumbnail, thumbnailCache, useThumbnail } from "../../clips/thumbnail_cache";
import { ChevronIcon, FilesIcon, MinusIcon, PinIcon, PlusIcon, SparklesIcon, WandIcon, WindowsHistoryIcon } from "../../components/icons";
import { relativeTime } from "../../i18n/format";
import { useTranslator, type Translator } from "../../i18n/translate";
import { chordLabel, type KeyBindings } from "../../keys/key_names";
import { AppIcon, SiteIcon, TargetIcon } from "../../icons/SourceIcons";
import { clipRowLabel, rowSourceName } from "./popup_labels";
import { dayGroup, type ClipMarks, type EmptyMessage, type Entry, type HereForm, type PopupList as ListModel, type Row } from "./popup_model";

// The popup's list: the rows for the place in front, pinned clips and the history by day, each
// row 44 px high; the folder bar while a collection is open; the thumbnail tooltip.

export const kRowHeight = 44;
/** A section's label, and the gap and line above every section but the first. */
const kLabelHeight = 22;
const kSectionGap = 9;
/** Rows drawn beyond the visible ones on either side. */
const kOverscan = 6;

export interface ListHandlers {
  press(key: string): void;
  contextMenu(key: string, x: number, y: number): void;
  pin(clip: ClipListItem): void;
  queue(clip: ClipListItem, ctrl: boolean): void;
  queueForm(form: HereForm): void;
  transform(clip: ClipListItem): void;
}

export interface PopupListProps {
  list: ListModel;
  selectedRow: number;
  /** The selection came from a click on the row: no scrolling. */
  clicked: boolean;
  hereNames: string[];
  clipboardClip: string | null;
  pickMode: boolean;
  now: number;
  indexing: boolean;
  empty: EmptyMessage;
  menuOpen: boolean;
  previewToggle: number;
  /** Subscribes to key presses that hide the thumbnail. */
  onKey(listener: () => void): () => void;
  bindings: KeyBindings;
  queueCounts: Map<string, number>;
  ctrlOnly: boolean;
  header: ReactNode;
  handlers: ListHandlers;
  /** The transform view stands in its place: the list keeps its scroll meanwhile. */
  hidden?: boolean;
}

export function rowElementId(row: Row): string {
  if (row.type === "clip") return `popup-clip-${row.clip.id}`;
  if (row.type === "form") return `popup-form-${row.form.id}`;
  return `popup-folder-${row.entry.key}`;
}

interface Section {
  key: string;
  label: string;
  rows: { row: Row; at: number }[];
}

function sections(list: ListModel, hereNames: string[], now: number, t: Translator): Section[] {
  const out: Section[] = [];
  const rows = list.rows.map((row, at) => ({ row, at }));
  const lead = rows.slice(0, list.lead);
  if (lead.length > 0) out.push({ key: "here", label: hereNames.length > 0 ? t("popup.sectionFor", { names: hereNames.join(" · ") }) : t("popup.sectionFolders"), rows: lead });
  const rest = rows.slice(list.lead);
  const pinned = rest.filter(({ row }) => row.type === "clip" && row.section === "pinned");
  if (pinned.length > 0) out.push({ key: "pinned", label: t("popup.sectionPinned"), rows: pinned });
  const days = { today: [] as Section["rows"], yesterday: [] as Section["rows"], older: [] as Section["rows"] };
  for (const item of rest) if (item.row.type === "clip" && item.row.section === "history") days[dayGroup(item.row.clip.createdAt, now)].push(item);
  if (days.today.length > 0) out.push({ key: "today", label: t("popup.sectionToday"), rows: days.today });
  if (days.yesterday.length > 0) out.push({ key: "yesterday", label: t("popup.sectionYesterday"), rows: days.yesterday });
  if (days.older.length > 0) out.push({ key: "older", label: t("popup.sectionOlder"), rows: days.older });
  return out;
}

const kEmptyTexts = {
  folderEmpty: "popup.folderEmpty",
  reviewEmpty: "popup.reviewEmpty",
  noResults: "popup.noResults",
} as const;

export function PopupList(props: PopupListProps) {
  const { list, selectedRow, clicked, hereNames, now, empty, handlers } = props;
  const t = useTranslator();
  const scroller = useRef<HTMLDivElement>(null);
  const [tip, setTip] = useTooltip(scroller, props);
  const groups = sections(list, hereNames, now, t);
  const digitStart = list.reminded.length + list.hereRest.length;

  // The selected row scrolls into view unless it was clicked.
  const selected = list.rows[selectedRow];
  const selectedId = selected ? rowElementId(selected) : null;
  useLayoutEffect(() => {
    if (!selectedId || clicked) return;
    document.getElementById(selectedId)?.scrollIntoView({ block: "nearest" });
  }, [selectedId, clicked]);
  useKeepSelectedInView(scroller, selectedId);

  // Only the rows near the visible part are drawn, and always the selected row and the rows
  // with digits; runs of rows left out keep their room as one spacer each.
  const flat: number[] = [];
  groups.forEach((group, g) => {
    flat.push(kLabelHeight + (g > 0 ? kSectionGap : 0));
    for (let n = 0; n < group.rows.length; n++) flat.push(kRowHeight);
  });
  const virtualizer = useVirtualizer({
    count: flat.length,
    getScrollElement: () => scroller.current,
    estimateSize: (index) => flat[index],
    overscan: kOverscan,
    initialRect: { width: 400, height: 480 },
  });
  const range = virtualizer.getVirtualItems();
  const first = range.length > 0 ? range[0].index : 0;
  const last = range.length > 0 ? range[range.length - 1].index : Math.min(flat.length - 1, 20);
  let flatIndex = 0;

  return (
    <div className={props.pickMode ? "popup-list popup-list--pick" : "popup-list"} hidden={props.hidden} onPointerLeave={() => setTip(null)}>
      {props.header}
      {props.indexing && <div className="popup-indexing">{t("popup.indexing")}</div>}
      <div className="popup-list__scroll" ref={scroller} tabIndex={0} onScroll={() => setTip(null)}>
        <div id="popup-clips" role="listbox" aria-label={t("popup.clipList")} className="popup-list__box">
          {groups.map((group) => {
            flatIndex++;
            const drawn: ReactNode[] = [];
            let skipped = 0;
            const flush = (key: string) => {
              if (skipped > 0) drawn.push(<div key={`gap-${key}`} className="popup-list__gap" style={{ height: skipped * kRowHeight }} aria-hidden="true" />);
              skipped = 0;
            };
            for (const { row, at } of group.rows) {
              const index = flatIndex++;
              const isSelected = at === selectedRow;
              const digitIndex = row.type === "clip" ? row.index - digitStart : -1;
              const digit = row.type === "clip" && row.section !== "here" && digitIndex >= 0 && digitIndex < 9 ? digitIndex + 1 : null;
              if (!isSelected && digit === null && (index < first || index > last)) {
                skipped++;
                continue;
              }
              flush(row.key);
              if (row.type === "clip")
                drawn.push(
                  <PopupClipRow
                    key={row.key}
                    rowKey={row.key}
                    position={[at + 1, list.rows.length]}
                    clip={row.clip}
                    selected={isSelected}
                    now={now}
                    digit={digit}
                    marks={row.marks}
                    hereNames={hereNames}
                    onClipboard={props.clipboardClip === row.clip.id}
                    bindings={props.bindings}
                    queued={props.queueCounts.get(row.clip.id) ?? 0}
                    removeMode={props.ctrlOnly}
                    handlers={handlers}
                    onPicture={setTip}
                  />,
                );
              else if (row.type === "form") drawn.push(<PopupFormRow key={row.key} rowKey={row.key} position={[at + 1, list.rows.length]} form={row.form} selected={isSelected} bindings={props.bindings} handlers={handlers} />);
              else drawn.push(<PopupFolderRow key={row.key} rowKey={row.key} position={[at + 1, list.rows.length]} entry={row.entry} selected={isSelected} handlers={handlers} />);
            }
            flush("end");
            return (
              <div key={group.key} role="group" aria-label={group.label} className="popup-group">
                <div className="popup-group__label" aria-hidden="true">
                  {group.label}
                </div>
                {drawn}
              </div>
            );
          })}
        </div>
        {empty && (
          <div className="popup-empty">
            {empty.kind === "emptyHistory" ? (
              <>
                <div className="popup-empty__title">{t("popup.emptyHistory")}</div>
                <div className="popup-empty__hint">{t("popup.emptyHistoryHint")}</div>
              </>
            ) : (
              <div className="popup-empty__title">{t(kEmptyTexts[empty.kind])}</div>
            )}
          </div>
        )}
      </div>
      {tip && <ClipTooltip tip={tip} />}
    </div>
  );
}

/** When the list gets shorter (the toast line shows), a selected row that was wholly visible and
 * is now cut off at the bottom is scrolled up by the cut-off amount. */
function useKeepSelectedInView(scroller: React.RefObject<HTMLDivElement | null>, selectedId: string | null) {
  const last = useRef({ height: 0, visible: false });
  useEffect(() => {
    const box = scroller.current;
    if (!box || typeof ResizeObserver !== "function") return;
    const check = () => {
      const row = selectedId ? document.getElementById(selectedId) : null;
      const height = box.clientHeight;
      if (row) {
        const top = row.offsetTop - box.scrollTop;
        const bottom = top + row.offsetHeight;
        const cut = bottom - height;
        if (height < last.current.height && last.current.visible && cut > 0) box.scrollTop += cut;
        const nowTop = row.offsetTop - box.scrollTop;
        last.current = { height, visible: nowTop >= 0 && nowTop + row.offsetHeight <= height };
      } else last.current = { height, visible: false };
    };
    check();
    const watch = new ResizeObserver(check);
    watch.observe(box);
    box.addEventListener("scroll", check, { passive: true });
    return () => {
      watch.disconnect();
      box.removeEventListener("scroll", check);
    };
  }, [scroller, selectedId]);
}

// Rows.

/** Text that is shown but is not part of the row's spoken label (digits, times, marks): drawn
 * from an attribute, so what a voice user reads on screen stays within the label. */
export function Drawn({ text, className }: { text: string; className?: string }) {
  return <span className={className ? `drawn ${className}` : "drawn"} data-text={text} aria-hidden="true" />;
}

const keepFocus = (e: ReactMouseEvent) => {
  e.preventDefault();
  e.stopPropagation();
};

/** A row's place in the whole list, as not every row is drawn. */
type Position = [number, number];

interface ClipRowProps {
  rowKey: string;
  position: Position;
  clip: ClipListItem;
  selected: boolean;
  now: number;
  digit: number | null;
  marks: ClipMarks | null;
  hereNames: string[];
  onClipboard: boolean;
  bindings: KeyBindings;
  queued: number;
  removeMode: boolean;
  handlers: ListHandlers;
  onPicture(tip: TipRequest | null): void;
}

/** The icon of the first assignment whose app or site is among the here names. */
function hereAssignment(clip: ClipListItem, names: readonly string[]) {
  const wanted = new Set(names.map((name) => name.trim().toLowerCase()));
  if (wanted.size === 0) return null;
  return (
    clip.assignments.find((a) => {
      const name = a.target.kind === "app" ? a.target.name : a.target.kind === "site" ? a.target.domain : null;
      return name !== null && wanted.has(name.trim().toLowerCase());
    }) ?? null
  );
}

function RowSourceIcon({ clip, hereNames, t }: { clip: ClipListItem; hereNames: string[]; t: Translator }) {
  const assigned = hereAssignment(clip, hereNames);
  if (assigned) {
    const name = assigned.target.kind === "app" ? assigned.target.name : assigned.target.kind === "site" ? assigned.target.domain : "";
    return (
      <span className="clip-row__source" title={t("popup.assignedTo", { name })}>
        <TargetIcon target={assigned.target} size={14} />
      </span>
    );
  }
  if (clip.windowsHistory)
    return (
      <span className="clip-row__source" title={rowSourceName(clip, t)}>
        <WindowsHistoryIcon size={14} />
      </span>
    );
  if (clip.sourceSite)
    return (
      <span className="clip-row__source" title={clipSourceLine(clip) ?? clip.sourceSite}>
        <SiteIcon domain={clip.sourceSite} size={14} />
      </span>
    );
  return (
    <span className="clip-row__source" title={clip.sourceApp || undefined}>
      <AppIcon iconId={clip.sourceIconId} name={clip.sourceApp} size={14} />
    </span>
  );
}

function pictureAspect(clip: Pick<ClipListItem, "imageSize">): string | undefined {
  const size = clip.imageSize as { width?: number; height?: number } | null;
  return size && Number(size.width) > 0 && Number(size.height) > 0 ? `${size.width} / ${size.height}` : undefined;
}

/** What a clip row shows of the clip: the kind's icon and the body (picture, preview, masked
 * reason). The popup's rows and the queue window's rows share it. */
export type RowClip = Pick<ClipListItem, "id" | "kind" | "masked" | "maskedBy" | "title" | "preview" | "isCode" | "imageSize" | "fileCount" | "imageLabel" | "text">;

export function ClipIconBody({ clip, onPicture, spoken = false }: { clip: RowClip; onPicture?: (box: DOMRect | null) => void; spoken?: boolean }) {
  const t = useTranslator();
  const thumb = useThumbnail(popupWantsThumbnail(clip) ? clip.id : null, thumbnailCache);
  const picture = !clip.masked && (clip.kind === "image" || (clip.kind === "files" && thumb !== undefined));
  const kindTitle = clip.masked ? maskedLabel(clip, t) : clipShortType(clip, t);
  // A row named by its own label draws the masked texts; a row without one (the queue window's)
  // lets them be read.
  const text = (value: string, className: string) => (spoken ? <span className={className}>{value}</span> : <Drawn className={className} text={value} />);
  return (
    <>
      <span className="clip-row__icon" title={kindTitle} aria-hidden="true">
        <ClipKindIcon clip={clip} size={16} />
      </span>
      <span className="clip-row__body">
        {picture && (
          <span
            className="clip-row__picture"
            style={{ aspectRatio: pictureAspect(clip) }}
            onPointerEnter={(e) => clip.kind === "image" && onPicture?.(e.currentTarget.getBoundingClientRect())}
            onPointerLeave={() => onPicture?.(null)}
          >
            {thumb && <img src={thumb} alt="" draggable={false} />}
          </span>
        )}
        <span className={clip.isCode && !clip.masked ? "clip-row__preview clip-row__preview--code" : "clip-row__preview"} title={clip.kind === "files" && clip.text ? clip.text : undefined}>
          {clip.masked ? (
            <>
              {clip.title && <span className="clip-row__title">{clip.title}</span>}
              {text(kMaskDots, "clip-row__dots")} {text(maskReason(clip.maskedBy, t), "clip-row__reason")}
            </>
          ) : (
            clip.preview
          )}
        </span>
      </span>
    </>
  );
}

export const PopupClipRow = memo(function PopupClipRow(props: ClipRowProps) {
  const { clip, selected, handlers, rowKey, queued, bindings } = props;
  const t = useTranslator();
  const id = `popup-clip-${clip.id}`;
  const classes = ["clip-row", selected && "clip-row--selected", props.onClipboard && "clip-row--clipboard", queued > 0 && "clip-row--queued"].filter(Boolean).join(" ");
  const removing = queued > 0 && props.removeMode;
  const label = clipRowLabel(clip, { marks: props.marks, onClipboard: props.onClipboard, queued }, t);
  return (
    <div
      id={id}
      role="option"
      aria-selected={selected}
      aria-posinset={props.position[0]}
      aria-setsize={props.position[1]}
      aria-label={label}
      aria-describedby={`${id}-time`}
      className={classes}
      data-clip-id={clip.id}
      onMouseDown={(e) => e.button === 0 && e.preventDefault()}
      onClick={() => handlers.press(rowKey)}
      onContextMenu={(e) => {
        e.preventDefault();
        handlers.contextMenu(rowKey, e.clientX, e.clientY);
      }}
    >
      <span className="clip-row__indicator" aria-hidden="true" />
      <Drawn className="clip-row__digit" text={props.digit === null ? "" : String(props.digit)} />
      <ClipIconBody clip={clip} onPicture={(box) => props.onPicture(box ? { clip, box } : null)} />
      <span className="clip-row__meta">
        {props.marks?.reminded ? <Drawn className="clip-row__mark" text={t("popup.reminded")} /> : props.marks?.due ? <Drawn className="clip-row__mark" text={t("popup.due")} /> : null}
        {queued > 0 && (
          <span className="clip-row__queued" aria-hidden="true">
            <PlusIcon size={12} />
            {queued > 1 && <Drawn text={String(queued)} />}
          </span>
        )}
        {clip.pinned && <PinIcon size={12} filled className="clip-row__pin" />}
        <RowSourceIcon clip={clip} hereNames={props.hereNames} t={t} />
        <Drawn className="clip-row__time" text={relativeTime(clip.createdAt, props.now, t)} />
        <span id={`${id}-time`} hidden>
          {relativeTime(clip.createdAt, props.now, t)}
        </span>
      </span>
      <span className="clip-row__actions" aria-hidden="true">
        <button
          type="button"
          tabIndex={-1}
          className={clip.pinned ? "popup-row-btn popup-row-btn--on" : "popup-row-btn"}
          aria-pressed={clip.pinned}
          title={t("popup.withKey", { label: t(clip.pinned ? "popup.unpin" : "popup.pin"), key: chordLabel(bindings.togglePin, t) })}
          onMouseDown={keepFocus}
          onClick={(e) => {
            e.stopPropagation();
            handlers.pin(clip);
          }}
        >
          <PinIcon size={14} filled={clip.pinned} />
        </button>
        <button
          type="button"
          tabIndex={-1}
          className="popup-row-btn"
          title={t("popup.withKey", { label: t("popup.transform"), key: chordLabel(bindings.openTransform, t) })}
          onMouseDown={keepFocus}
          onClick={(e) => {
            e.stopPropagation();
            handlers.transform(clip);
          }}
        >
          <WandIcon size={14} />
        </button>
        <button
          type="button"
          tabIndex={-1}
          className={queued > 0 ? "popup-row-btn popup-row-btn--queued" : "popup-row-btn"}
          title={removing ? t("popup.removeFromQueue") : t("popup.withKey", { label: t("popup.addToQueue"), key: chordLabel(bindings.queueAdd, t) })}
          onMouseDown={keepFocus}
          onClick={(e) => {
            e.stopPropagation();
            handlers.queue(clip, e.ctrlKey);
          }}
        >
          {removing ? <MinusIcon size={14} /> : <PlusIcon size={14} />}
          {queued > 1 && <Drawn className="popup-row-btn__count" text={String(queued)} />}
        </button>
      </span>
    </div>
  );
});

export const PopupFolderRow = memo(function PopupFolderRow({ rowKey, position, entry, selected, handlers }: { rowKey: string; position: Position; entry: Entry; selected: boolean; handlers: ListHandlers }) {
  const t = useTranslator();
  const name = entry.kind === "here" ? t("popup.folderHere", { names: entry.names.join(" · ") }) : entry.name;
  const count = entry.count === 1 ? t("popup.folderCountOne") : t("popup.folderCountMany", { count: entry.count });
  return (
    <div
      id={`popup-folder-${entry.key}`}
      role="option"
      aria-selected={selected}
      aria-posinset={position[0]}
      aria-setsize={position[1]}
      aria-label={t("popup.folderLabel", { name, count })}
      className={selected ? "clip-row folder-row clip-row--selected" : "clip-row folder-row"}
      data-folder-key={entry.key}
      onMouseDown={(e) => e.button === 0 && e.preventDefault()}
      onClick={() => handlers.press(rowKey)}
      onContextMenu={(e) => e.preventDefault()}
    >
      <span className="clip-row__indicator" aria-hidden="true" />
      <span className="clip-row__digit" aria-hidden="true" />
      <span className="clip-row__icon" aria-hidden="true">
        {entry.kind === "folder" ? <FilesIcon size={16} /> : entry.target ? <TargetIcon target={entry.target} size={16} /> : <SparklesIcon size={16} />}
      </span>
      <span className="clip-row__body">
        <span className="clip-row__preview">{name}</span>
      </span>
      <span className="clip-row__meta">
        <Drawn className="clip-row__time" text={count} />
        <ChevronIcon size={12} direction="right" />
      </span>
    </div>
  );
});

export const PopupFormRow = memo(function PopupFormRow({ rowKey, position, form, selected, bindings, handlers }: { rowKey: string; position: Position; form: HereForm; selected: boolean; bindings: KeyBindings; handlers: ListHandlers }) {
  const t = useTranslator();
  const missing = form.missing !== null && form.missing !== undefined;
  const fields = form.fields === 1 ? t("popup.formFieldsOne") : t("popup.formFieldsMany", { count: form.fields });
  const id = `popup-form-${form.id}`;
  const missingText = t("popup.formMissing", { position: form.missing ?? 0 });
  const enter = chordLabel(bindings.pasteSelected, t);
  const queue = chordLabel(bindings.queueAdd, t);
  return (
    <div
      id={id}
      role="option"
      aria-selected={selected}
      aria-posinset={position[0]}
      aria-setsize={position[1]}
      aria-label={missing ? t("popup.formNameMissing", { name: form.name, fields, position: form.missing ?? 0 }) : t("popup.formName", { name: form.name, fields })}
      aria-describedby={`${id}-hint`}
      className={["clip-row", "form-row", selected && "clip-row--selected", missing && "form-row--missing"].filter(Boolean).join(" ")}
      data-form-id={form.id}
      onMouseDown={(e) => e.button === 0 && e.preventDefault()}
      onClick={() => handlers.press(rowKey)}
      onContextMenu={(e) => {
        e.preventDefault();
        handlers.contextMenu(rowKey, e.clientX, e.clientY);
      }}
    >
      <span className="clip-row__indicator" aria-hidden="true" />
      <span className="clip-row__digit" aria-hidden="true" />
      <span className="clip-row__icon" aria-hidden="true">
        <FilesIcon size={16} />
      </span>
      <span className="clip-row__body">
        <span className="clip-row__preview">{t("popup.formRow", { name: form.name })}</span>
        <span id={`${id}-hint`} hidden>
          {missing ? t("popup.formHintMissing") : t("popup.formHint", { enter, queue })}
        </span>
      </span>
      <span className="clip-row__meta">
        <Drawn className={missing ? "clip-row__time form-row__missing" : "clip-row__time"} text={missing ? missingText : fields} />
      </span>
      <span className="clip-row__actions" aria-hidden="true">
        <button
          type="button"
          tabIndex={-1}
          className="popup-row-btn"
          aria-disabled={missing}
          title={missing ? missingText : t("popup.withKey", { label: t("popup.addFormToQueue"), key: queue })}
          onMouseDown={keepFocus}
          onClick={(e) => {
            e.stopPropagation();
            if (!missing) handlers.queueForm(form);
          }}
        >
          <PlusIcon size={14} />
        </button>
      </span>
    </div>
  );
});

// The thumbnail tooltip.

interface TipRequest {
  clip: ClipListItem;
  box: DOMRect;
}

interface Tip extends TipRequest {
  instant: boolean;
}

const kTipDelayMs = 350;
const kTipGraceMs = 300;
const kTipBox = { width: 192, height: 108 };

export function tooltipSize(size: unknown): { width: number; height: number } {
  const s = size as { width?: number; height?: number } | null;
  const w = Number(s?.width);
  const h = Number(s?.height);
  if (!(w > 0) || !(h > 0)) return kTipBox;
  const scale = Math.min(1, kTipBox.width / w, kTipBox.height / h);
  return { width: Math.round(w * scale), height: Math.round(h * scale) };
}

function useTooltip(scroller: React.RefObject<HTMLDivElement | null>, props: PopupListProps): [Tip | null, (request: TipRequest | null) => void] {
  const [tip, setTip] = useState<Tip | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const hiddenAt = useRef(0);
  const shown = useRef(false);
  shown.current = tip !== null;
  const request = useRef((next: TipRequest | null) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (!next) {
      if (shown.current) hiddenAt.current = performance.now();
      setTip(null);
      return;
    }
    if (shown.current || performance.now() - hiddenAt.current < kTipGraceMs) {
      setTip({ ...next, instant: true });
      return;
    }
    timer.current = setTimeout(() => setTip({ ...next, instant: false }), kTipDelayMs);
  }).current;

  // Any other key, a menu and a right click hide it.
  const { onKey, menuOpen, previewToggle } = props;
  useEffect(() => onKey(() => request(null)), [onKey, request]);
  useEffect(() => {
    if (menuOpen) request(null);
  }, [menuOpen, request]);
  useEffect(() => {
    const hide = () => request(null);
    window.addEventListener("contextmenu", hide, true);
    return () => window.removeEventListener("contextmenu", hide, true);
  }, [request]);
  // The preview key: hides a shown tooltip, or shows the selected row's picture at once.
  const first = useRef(true);
  const latest = useRef(props);
  latest.current = props;
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    if (shown.current) {
      request(null);
      return;
    }
    const row = latest.current.list.rows[latest.current.selectedRow];
    if (row?.type !== "clip" || row.clip.kind !== "image" || row.clip.masked) return;
    const box = document.getElementById(`popup-clip-${row.clip.id}`)?.querySelector(".clip-row__picture")?.getBoundingClientRect();
    if (box) setTip({ clip: row.clip, box, instant: true });
  }, [previewToggle, request]);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  void scroller;
  return [tip, request];
}

function ClipTooltip({ tip }: { tip: Tip }) {
  const source = thumbnailCache.get(tip.clip.id);
  const size = tooltipSize(tip.clip.imageSize);
  if (!source) return null;
  const below = window.innerHeight - tip.box.bottom;
  const above = below < size.height + 12 && tip.box.top > below;
  const top = above ? tip.box.top - 6 - size.height : tip.box.bottom + 6;
  const left = Math.max(6, Math.min(tip.box.left, window.innerWidth - 6 - size.width));
  const classes = ["clip-tooltip", tip.instant && "clip-tooltip--instant", above && "clip-tooltip--above"].filter(Boolean).join(" ");
  return (
    <div className={classes} style={{ top, left, width: size.width, height: size.height }} aria-hidden="true">
      <img src={source} alt="" width={size.width} height={size.height} />
    </div>
  );
}
