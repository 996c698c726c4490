import { describe, expect, it } from "vitest";

import { nextResizeStep } from "./placing_size";

// The arrow keys' added-up steps while placing: never below 400 × 220, nothing sent for nothing.

describe("the resize step of the arrow keys", () => {
  it.each([
    ["grows as asked", { width: 400, height: 220 }, { width: 3, height: 2 }, { widthBy: 3, heightBy: 2 }],
    ["shrinks as asked above the least size", { width: 450, height: 300 }, { width: -5, height: -5 }, { widthBy: -5, heightBy: -5 }],
    ["shrinks only down to 400 × 220", { width: 402, height: 221 }, { width: -5, height: -5 }, { widthBy: -2, heightBy: -1 }],
    ["keeps one dimension while the other shrinks", { width: 400, height: 300 }, { width: -4, height: -1 }, { widthBy: 0, heightBy: -1 }],
    ["sends nothing at the least size", { width: 400, height: 220 }, { width: -1, height: -1 }, null],
    ["sends nothing for no presses", { width: 500, height: 500 }, { width: 0, height: 0 }, null],
  ])("%s", (_, size, by, step) => {
    expect(nextResizeStep(size, by)).toEqual(step);
  });
});
