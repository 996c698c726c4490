import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { kCommitDelayMs, kHoldDelayMs, kRepeatMs, NumberStepper, readTypedNumber, type StepperOptions } from "./number_stepper";

function make(value: number, options: StepperOptions = {}) {
  const commits: number[] = [];
  const stepper = new NumberStepper(value, options, (next) => commits.push(next));
  return { stepper, commits, shown: () => stepper.snapshot().shown };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("typing and leaving", () => {
  it.each([
    ["7.9", { min: 0, max: 100 }, "7", [7]],
    ["250", { min: 0, max: 5 }, "5", [5]],
    ["-3.7", {}, "-3", [-3]],
    ["", { min: 0, max: 100 }, "20", []],
    ["abc", {}, "20", []],
    ["20", {}, "20", []],
  ])("typing %j (%j) and leaving shows %j and commits %j", (text, options, shown, commits) => {
    const field = make(20, options);
    field.stepper.type(text);
    field.stepper.blur();
    expect(field.shown()).toBe(shown);
    expect(field.commits).toEqual(commits);
  });

  it("reads only finite numbers, toward zero", () => {
    expect([readTypedNumber("4.99"), readTypedNumber("-0.5"), readTypedNumber(" "), readTypedNumber("Infinity"), readTypedNumber("1e3")]).toEqual([4, -0, null, null, 1000]);
  });
});

describe("stepping", () => {
  it("five clicks within the pause commit once, five steps higher", () => {
    const field = make(10, { max: 100 });
    for (let i = 0; i < 5; i++) {
      field.stepper.click(1);
      vi.advanceTimersByTime(100);
    }
    expect(field.shown()).toBe("15");
    expect(field.commits).toEqual([]);
    vi.advanceTimersByTime(kCommitDelayMs - 100);
    expect(field.commits).toEqual([15]);
    vi.advanceTimersByTime(5000);
    expect(field.commits).toEqual([15]);
  });

  it("steps from the typed text, clamped and normalised; a step that changes nothing is not offered", () => {
    const field = make(10, { min: 0, max: 30, step: 5, normalise: (n) => Math.round(n / 5) * 5 });
    field.stepper.type("27");
    field.stepper.click(1);
    expect(field.shown()).toBe("30");
    expect(field.stepper.snapshot().canUp).toBe(false);
    expect(field.stepper.snapshot().canDown).toBe(true);
    vi.advanceTimersByTime(kCommitDelayMs);
    expect(field.commits).toEqual([30]);
  });

  it("a key step without a running pause waits for the blur; with one it restarts the pause", () => {
    const field = make(3);
    field.stepper.keyStep(10);
    vi.advanceTimersByTime(5000);
    expect(field.commits).toEqual([]);
    field.stepper.blur();
    expect(field.commits).toEqual([13]);

    const again = make(3);
    again.stepper.click(1);
    vi.advanceTimersByTime(500);
    again.stepper.keyStep(1);
    vi.advanceTimersByTime(500);
    expect(again.commits).toEqual([]);
    vi.advanceTimersByTime(100);
    expect(again.commits).toEqual([5]);
  });

  it("the page's value shows unless a step waits; a commit equal to the value is not sent", () => {
    const field = make(3);
    field.stepper.setValue(8);
    expect(field.shown()).toBe("8");
    field.stepper.click(1);
    field.stepper.setValue(1);
    expect(field.shown()).toBe("9");
    field.stepper.click(-1);
    field.stepper.setValue(8);
    vi.advanceTimersByTime(kCommitDelayMs);
    expect(field.commits).toEqual([]);
  });
});

describe("holding a button", () => {
  it("repeats after 400 ms every 80 ms, and the closing click adds nothing", () => {
    const field = make(0, { max: 100 });
    field.stepper.pressStart(1);
    vi.advanceTimersByTime(kHoldDelayMs - 1);
    expect(field.shown()).toBe("0");
    vi.advanceTimersByTime(1);
    expect(field.shown()).toBe("1");
    vi.advanceTimersByTime(kRepeatMs * 3);
    expect(field.shown()).toBe("4");
    field.stepper.pressEnd();
    field.stepper.click(1);
    vi.advanceTimersByTime(kRepeatMs * 3);
    expect(field.shown()).toBe("4");
    vi.advanceTimersByTime(kCommitDelayMs);
    expect(field.commits).toEqual([4]);
    // A short press is a click: one step.
    field.stepper.pressStart(1);
    field.stepper.pressEnd();
    field.stepper.click(1);
    expect(field.shown()).toBe("5");
  });

  it("stops by itself at the bound", () => {
    const field = make(3, { min: 0 });
    field.stepper.pressStart(-1);
    vi.advanceTimersByTime(kHoldDelayMs + kRepeatMs * 10);
    expect(field.shown()).toBe("0");
    expect(field.commits).toEqual([0]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("Escape, cancel and going away", () => {
  it("Escape drops a waiting step and belongs to the field only then", () => {
    const field = make(4);
    expect(field.stepper.escape()).toBe(false);
    field.stepper.click(1);
    expect(field.stepper.escape()).toBe(true);
    expect(field.shown()).toBe("4");
    vi.advanceTimersByTime(kCommitDelayMs);
    expect(field.commits).toEqual([]);
    field.stepper.type("9");
    expect(field.stepper.escape()).toBe(true);
    expect(field.shown()).toBe("4");
  });

  it("cancel drops the step and stops a hold; going away commits a waiting step at once", () => {
    const field = make(4);
    field.stepper.pressStart(1);
    vi.advanceTimersByTime(kHoldDelayMs);
    field.stepper.cancel();
    vi.advanceTimersByTime(kRepeatMs * 5 + kCommitDelayMs);
    expect([field.shown(), field.commits]).toEqual(["4", []]);
    field.stepper.click(1); // the release that ends the hold
    expect(field.shown()).toBe("4");
    field.stepper.click(1);
    field.stepper.dispose();
    expect(field.commits).toEqual([5]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
