import { describe, expect, it } from "vitest";

import { placeFilterPanel } from "./FilterPanel";

const button = (left: number, top: number, width = 32, height = 32) => ({ left, top, right: left + width, bottom: top + height, width, height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;

describe("the filter panel's place", () => {
  it.each([
    ["below, right edges together", button(300, 10), { width: 200, height: 100 }, 400, { left: 132, top: 44 }],
    ["above when below lacks the margin", button(300, 300), { width: 200, height: 100 }, 430, { left: 132, top: 198 }],
    ["below when it fits with exactly the margin", button(300, 300), { width: 200, height: 90 }, 432, { left: 132, top: 334 }],
    ["kept off the left edge", button(20, 10), { width: 200, height: 100 }, 400, { left: 8, top: 44 }],
    ["kept off the top edge when above has no room", button(300, 40), { width: 200, height: 380 }, 400, { left: 132, top: 8 }],
  ])("%s", (_, b, panel, height, expected) => {
    expect(placeFilterPanel(b, panel, { height })).toEqual(expected);
  });
});
