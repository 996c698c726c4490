import { pageTranslator, type Translator } from "../i18n/translate";

// Where the popup opens and the queue window stands, without the page: the vocabulary, the
// decisions of the placement choices, the screen grid, and the names of monitors.

export const kScreenPlaces = ["topLeft", "topCenter", "topRight", "middleLeft", "center", "middleRight", "bottomLeft", "bottomCenter", "bottomRight"] as const;
export type ScreenPlace = (typeof kScreenPlaces)[number];
export type OwnPosition = ScreenPlace | "custom";
/** A placement the desktop program reports while placing. */
export type Placement = ScreenPlace | "focus" | "cursor" | "custom";
export type PlacementTileChoice = "focus" | "cursor" | "own";
export type QueueSpot = "above" | "below" | "leftTop" | "leftBottom" | "rightTop" | "rightBottom";
export const kQueueSpots: readonly QueueSpot[] = ["above", "below", "leftTop", "leftBottom", "rightTop", "rightBottom"];

export function isScreenPlace(value: unknown): value is ScreenPlace {
  return typeof value === "string" && (kScreenPlaces as readonly string[]).includes(value);
}

/** What a miniature shows: a placement, a free-floating window, or the queue window at a side of the popup. */
export type Drawing = Placement | "free" | `at:${QueueSpot}`;

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

const kColumn = { Left: 1, Center: 16.5, Right: 32 } as const;
const kRow = { top: 1, middle: 6, bottom: 11 } as const;
const kQueueBar: Record<QueueSpot, [number, number]> = {
  above: [16.5, 1],
  below: [16.5, 19],
  leftTop: [6.5, 6],
  leftBottom: [6.5, 14],
  rightTop: [26.5, 6],
  rightBottom: [26.5, 14],
};

/** Where a miniature (42 × 24 units) draws the popup (9 × 12) and, for a queue side, the queue bar (9 × 4). */
export function drawingBoxes(drawing: Drawing): { popup: Box; outlineOnly: boolean; queue: Box | null } {
  const popup = (x: number, y: number): Box => ({ x, y, w: 9, h: 12 });
  if (drawing.startsWith("at:")) {
    const [x, y] = kQueueBar[drawing.slice(3) as QueueSpot] ?? kQueueBar.above;
    return { popup: popup(16.5, 6), outlineOnly: true, queue: { x, y, w: 9, h: 4 } };
  }
  if (drawing === "focus") return { popup: popup(11, 10.5), outlineOnly: false, queue: null };
  if (drawing === "cursor") return { popup: popup(17, 9), outlineOnly: false, queue: null };
  if (drawing === "free") return { popup: popup(8, 5), outlineOnly: false, queue: null };
  if (drawing === "custom") return { popup: popup(7, 9), outlineOnly: false, queue: null };
  if (drawing === "center") return { popup: popup(kColumn.Center, kRow.middle), outlineOnly: false, queue: null };
  const row = (["top", "middle", "bottom"] as const).find((r) => drawing.startsWith(r)) ?? "middle";
  const column = (["Left", "Center", "Right"] as const).find((c) => drawing.endsWith(c)) ?? "Center";
  return { popup: popup(kColumn[column], kRow[row]), outlineOnly: false, queue: null };
}

// The three placement tiles and their settings.

export interface TileChoice {
  placement: PlacementTileChoice;
  /** Where a `focus` popup goes without a text cursor. */
  fallback: "cursor" | "own";
}

/** The decision for a picked tile; null when the pick changes nothing. */
export function decidePlacementTile(current: TileChoice, picked: PlacementTileChoice): TileChoice | null {
  if (current.placement !== "focus") {
    if (picked === "focus") return { placement: "focus", fallback: current.placement === "cursor" ? "cursor" : "own" };
    return { placement: picked, fallback: current.fallback };
  }
  if (picked === "focus") return null;
  if (picked === current.fallback) return { placement: picked, fallback: current.fallback };
  return { placement: "focus", fallback: picked === "cursor" ? "cursor" : "own" };
}

export interface PlacementSettings {
  popupPlacement?: unknown;
  popupFocusFallback?: unknown;
  popupOwnPosition?: unknown;
}

/** The tiles' view of the stored settings. */
export function placementFromSettings(s: PlacementSettings): TileChoice & { ownPosition: OwnPosition } {
  const stored = s.popupPlacement;
  const placement: PlacementTileChoice = stored === "focus" || stored === "cursor" ? stored : "own";
  const own = s.popupOwnPosition;
  const ownPosition: OwnPosition = own === "custom" || isScreenPlace(own) ? own : "center";
  return { placement, fallback: s.popupFocusFallback === "cursor" ? "cursor" : "own", ownPosition };
}

/** The settings a tile decision writes: the own tile stores the own position's name. */
export function placementSettings(choice: TileChoice, ownPosition: OwnPosition): { popupPlacement: string; popupFocusFallback: string } {
  return {
    popupPlacement: choice.placement === "own" ? ownPosition : choice.placement,
    popupFocusFallback: choice.fallback === "cursor" ? "cursor" : ownPosition,
  };
}

// The placing panel's places.

/** What `popup_placing_choose` is sent for a pick; null when the pick changes nothing. */
export function placingChoose(current: Placement, fallback: Placement | null, picked: Placement): { placement: Placement; fallback: Placement | "own" | null } | null {
  if (current !== "focus") {
    if (picked === "focus") return { placement: "focus", fallback: current ?? "own" };
    return { placement: picked, fallback: null };
  }
  if (picked === "focus") return null;
  if (picked === fallback) return { placement: picked, fallback: null };
  return { placement: "focus", fallback: picked };
}

/** The rows the arrow keys walk: with the extra choices the text cursor stands beside the top
 * and middle rows, the mouse beside the bottom row. */
export function screenPlaceRows(beside: boolean): string[][] {
  const rows = [kScreenPlaces.slice(0, 3), kScreenPlaces.slice(3, 6), kScreenPlaces.slice(6, 9)].map((r) => [...r] as string[]);
  if (!beside) return rows;
  rows[0].push("focus");
  rows[1].push("focus");
  rows[2].push("cursor");
  return rows;
}

export const kQueueSpotRows: readonly (readonly QueueSpot[])[] = [
  ["leftTop", "above", "rightTop"],
  ["leftBottom", "below", "rightBottom"],
];

// Monitors.

export interface MonitorBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface MonitorEntry {
  id: string;
  name: string;
  internal: boolean;
  primary?: boolean;
  bounds: MonitorBounds;
}

export interface SavedMonitor {
  id: string;
  name: string;
  internal: boolean;
}

export type MonitorChoice = "activeWindow" | "cursor" | "primary" | "fixed" | "free";

export interface MonitorSelection {
  monitor: MonitorChoice;
  fixedMonitor: SavedMonitor | null;
}

function plainName(m: Pick<MonitorEntry, "name" | "internal">, t: Translator): string {
  const name = (m.name ?? "").trim();
  if (name !== "") return name;
  return m.internal ? t("general.monitor.builtIn") : t("general.monitor.unnamed");
}

/** The shown name of every monitor, by id: names that several share get a position ("left" and
 * "right", "top" and "bottom" for two; numbers from left to right, then top to bottom, for more). */
export function monitorNames(monitors: readonly MonitorEntry[], t: Translator = pageTranslator): Map<string, string> {
  const names = new Map<string, string>();
  const groups = new Map<string, MonitorEntry[]>();
  for (const m of monitors) {
    const name = plainName(m, t);
    groups.set(name, [...(groups.get(name) ?? []), m]);
  }
  const centre = (m: MonitorEntry) => ({ x: m.bounds.x + m.bounds.width / 2, y: m.bounds.y + m.bounds.height / 2 });
  for (const [name, group] of groups) {
    if (group.length === 1) {
      names.set(group[0].id, name);
      continue;
    }
    const positioned = (m: MonitorEntry, position: string) => names.set(m.id, t("general.monitor.positioned", { name, position }));
    if (group.length === 2) {
      const [a, b] = group.map(centre);
      const across = Math.abs(a.x - b.x) >= Math.abs(a.y - b.y);
      const firstIsStart = across ? a.x <= b.x : a.y <= b.y;
      const [start, end] = across ? [t("general.monitor.left"), t("general.monitor.right")] : [t("general.monitor.top"), t("general.monitor.bottom")];
      positioned(group[0], firstIsStart ? start : end);
      positioned(group[1], firstIsStart ? end : start);
      continue;
    }
    [...group]
      .sort((p, q) => centre(p).x - centre(q).x || centre(p).y - centre(q).y)
      .forEach((m, i) => positioned(m, String(i + 1)));
  }
  return names;
}

/** The saved fixed monitor among the connected ones: by id, else by a name exactly one monitor has. */
export function findSavedMonitor(monitors: readonly MonitorEntry[], saved: SavedMonitor | null): MonitorEntry | null {
  if (!saved) return null;
  const byId = monitors.find((m) => m.id === saved.id);
  if (byId) return byId;
  const named = monitors.filter((m) => m.name === saved.name);
  return named.length === 1 ? named[0] : null;
}

/** The value the drop-down shows for a selection. */
export function monitorSelectValue(selection: MonitorSelection, monitors: readonly MonitorEntry[], offerFree: boolean): string {
  if (selection.monitor === "fixed") {
    if (!selection.fixedMonitor) return "activeWindow";
    return `fixed:${findSavedMonitor(monitors, selection.fixedMonitor)?.id ?? selection.fixedMonitor.id}`;
  }
  if (selection.monitor === "free" && !offerFree) return "activeWindow";
  return selection.monitor;
}
