import { describe, expect, it } from "vitest";

import { autoScrollStep, dragTarget, dropPosition, placeMonitorList, rowOffset, type DragStart, type QueueRow } from "./queue_model";

// Five rows of 40 px under a list top at 36; the "more" line under them.
const rows = [0, 1, 2, 3, 4].map((i) => ({ top: 36 + 40 * i, height: 40 }));
const drag = (over: Partial<DragStart> = {}): DragStart => ({ entry: 3, from: 2, startY: 136, rows, more: null, listTop: 36, listBottom: 156, scrollStart: 0, ...over });

describe("the queue's drag", () => {
  it.each([
    ["the third row onto the first", drag(), 40, 0, 0],
    ["a point between centres goes to the nearer", drag(), 95, 0, 1],
    ["under the list stays at the last row the list shows", drag(), 400, 0, 2],
    ["on the more line means the end", drag({ more: { top: 236, height: 28 } }), 236, 0, 5],
    ["above the more line is the nearest row", drag({ more: { top: 236, height: 28 }, listBottom: 236 }), 190, 0, 3],
    ["after scrolling 80 px the boxes moved up", drag(), 60, 80, 2],
  ])("%s", (_, d, y, scroll, expected) => {
    expect(dragTarget(d, y, scroll)).toBe(expected);
  });

  it("shifts the dragged row by the rows it passed and those one row the other way", () => {
    expect([0, 1, 2, 3, 4].map((i) => rowOffset(i, 2, 0, rows))).toEqual([40, 40, -80, 0, 0]);
    expect([0, 1, 2, 3, 4].map((i) => rowOffset(i, 1, 5, rows))).toEqual([0, 120, -40, -40, -40]);
  });

  it.each([
    ["deep in the top zone", 36, 156, 36, false, -14],
    ["half into the top zone", 36, 156, 50, false, -7],
    ["above the list", 36, 156, 0, false, -14],
    ["the middle", 36, 156, 96, false, 0],
    ["half into the bottom zone", 36, 156, 142, false, 7],
    ["under the list", 36, 156, 200, false, 14],
    ["under the list with a more line", 36, 156, 200, true, 0],
    ["a short list's zone is a quarter of it", 0, 40, 5, false, -7],
  ])("scrolls %s", (_, top, bottom, y, more, step) => {
    expect(autoScrollStep(y, top, bottom, more)).toBeCloseTo(step);
  });

  it("drops on a row's position, or on the end after every entry", () => {
    const queue = [{ entry: 7, position: 4 }, { entry: 9, position: 5 }] as QueueRow[];
    expect(dropPosition(queue, 0, 12)).toBe(4);
    expect(dropPosition(queue, 2, 12)).toBe(12);
  });
});

describe("the monitor list's room", () => {
  const select = { top: 60, bottom: 92, left: 120.7, width: 180.4 };
  const card = { top: 0, bottom: 118 };
  it.each([
    ["below when it fits", { above: 100, below: 200 }, 150, { side: "below", max: 222 }],
    ["above when only there", { above: 200, below: 0 }, 150, { side: "above", max: 256 }],
    ["over it, moved up to fit", { above: 40, below: 40 }, 150, { side: "over", max: 150, top: 8, left: 120, width: 180 }],
    ["over it, at most the room's height", { above: 10, below: 10 }, 300, { side: "over", max: 138, top: -10, left: 120, width: 180 }],
  ])("%s", (_, room, height, expected) => {
    expect(placeMonitorList(select, card, room, height)).toEqual(expected);
  });
});
