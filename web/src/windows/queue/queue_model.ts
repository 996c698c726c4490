import type { ClipKind, MaskedBy } from "../../clips/clip_item";

// The queue window without the page: its data, the drag that reorders it (target by the nearest
// centre, the "more" line as the end, the edge zones that scroll), and where the monitor list of
// the placing card opens within the room the card has.

export interface QueueRow {
  type: "plain" | "masked";
  entry: number;
  position: number;
  id?: string;
  kind?: ClipKind;
  preview?: string;
  isCode?: boolean;
  imageSize?: [number, number] | null;
  fileCount?: number;
  title?: string | null;
  maskedBy?: MaskedBy | null;
  formField?: { number: number; count: number } | null;
}

export interface QueueWindowData {
  rows: QueueRow[];
  visible?: number;
  more: number;
  total: number;
  marked: number | null;
  pinned: boolean;
  moved: boolean;
  placing: boolean;
  listMargin: number;
}

/** The drag only moves once the pointer went this far. */
export const kDragThreshold = 4;
const kEdgeZone = 28;
const kScrollStep = 14;

export interface Span {
  top: number;
  height: number;
}

export interface DragStart {
  entry: number;
  from: number;
  startY: number;
  rows: readonly Span[];
  more: Span | null;
  listTop: number;
  listBottom: number;
  scrollStart: number;
}

/** The index the pointer points at: the end (the number of rows) on or under the "more" line,
 * else the row whose centre, moved with the scrolling since the start, is nearest. */
export function dragTarget(d: DragStart, y: number, scroll: number): number {
  if (d.more && y >= d.more.top) return d.rows.length;
  const at = Math.min(Math.max(y, d.listTop), d.listBottom - 1);
  const shift = scroll - d.scrollStart;
  let best = d.from;
  let bestDistance = Infinity;
  d.rows.forEach((row, i) => {
    const distance = Math.abs(row.top - shift + row.height / 2 - at);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  });
  return best;
}

/** How far a row is drawn off its place while the drag moves: the dragged row by the rows it
 * passed, the passed ones one dragged row the other way. */
export function rowOffset(index: number, from: number, over: number, rows: readonly Span[]): number {
  const target = Math.min(over, rows.length - 1);
  const height = rows[from]?.height ?? 0;
  if (index === from) return (target - from) * height;
  if (target > from && index > from && index <= target) return -height;
  if (target < from && index >= target && index < from) return height;
  return 0;
}

/** The scroll of one frame: up in the top zone by its depth, down under the list (unless the
 * "more" line is there) and in the bottom zone by its depth; 0 elsewhere. */
export function autoScrollStep(y: number, listTop: number, listBottom: number, hasMore: boolean): number {
  const zone = Math.min(kEdgeZone, (listBottom - listTop) / 4);
  if (zone <= 0) return 0;
  if (y < listTop + zone) return -Math.min(kScrollStep, (kScrollStep * (listTop + zone - y)) / zone);
  if (y > listBottom) return hasMore ? 0 : kScrollStep;
  if (y > listBottom - zone) return Math.min(kScrollStep, (kScrollStep * (y - (listBottom - zone))) / zone);
  return 0;
}

/** The position a drop sends: after every entry for the end, else the target row's. */
export function dropPosition(rows: readonly QueueRow[], over: number, total: number): number {
  return over >= rows.length ? total : rows[over].position;
}

export type ListSide = "below" | "above" | "over";

export interface ListPlace {
  side: ListSide;
  max: number;
  top?: number;
  left?: number;
  width?: number;
}

const kListGap = 4;

/** Where the monitor list opens: below the drop-down with a gap when it fits in the room, else
 * above, else over it, moved up as far as it must, at most as high as the room. The room reaches
 * `above` px over the card and `below` px under it. */
export function placeMonitorList(
  select: { top: number; bottom: number; left: number; width: number },
  card: { top: number; bottom: number },
  room: { above: number; below: number },
  listHeight: number,
): ListPlace {
  const roomTop = card.top - room.above;
  const roomBottom = card.bottom + room.below;
  const belowSpace = roomBottom - (select.bottom + kListGap);
  const aboveSpace = select.top - kListGap - roomTop;
  if (listHeight <= belowSpace) return { side: "below", max: Math.floor(belowSpace) };
  if (listHeight <= aboveSpace) return { side: "above", max: Math.floor(aboveSpace) };
  const height = Math.min(listHeight, roomBottom - roomTop);
  const top = Math.max(roomTop, Math.min(select.bottom + kListGap, roomBottom - height));
  return { side: "over", max: Math.floor(height), top: Math.floor(top * 100) / 100, left: Math.floor(select.left), width: Math.floor(select.width) };
}
