import { describe, expect, it } from "vitest";

import { clipItem } from "../testing/clip_fixture";
import { dropOn, FormSlots, moveByOne, rowKeyIn, slotRows, type Entry, type SetFieldsAnswer } from "./form_slots";

describe("the rows of a form", () => {
  it("gaps for null and missing entries, loading rows for clips not read yet", () => {
    const clips = new Map([["a", clipItem({ id: "a" })]]);
    const rows = slotRows(["a", null, "gone", "later"], clips, new Set(["gone"]));
    expect(rows.map((r) => [r.key, r.position, r.clip?.id ?? null, r.loading])).toEqual([
      ["a", 1, "a", false],
      ["gap:2", 2, null, false],
      ["gap:3", 3, null, false],
      ["later", 4, null, true],
    ]);
    expect(rowKeyIn([null, "a"], 0, new Set(["a"]))).toBe("gap:1");
    expect(rowKeyIn([null, "a"], 1, new Set(["a"]))).toBe("a");
  });
});

describe("moving fields", () => {
  it.each([
    ["the first one up", [0], -1, null],
    ["the last one down", [2], 1, null],
    ["one up", [1], -1, { order: ["b", "a", "c"], moved: [0] }],
    ["two down together", [1, 0], 1, { order: ["c", "a", "b"], moved: [1, 2] }],
    ["two apart up", [1, 2], -1, { order: ["b", "c", "a"], moved: [0, 1] }],
  ] as const)("%s", (_, indexes, direction, outcome) => {
    expect(moveByOne(["a", "b", "c"], indexes, direction)).toEqual(outcome);
  });

  it("fields 1 and 2 dropped on field 5 of five land after the former 3 and 4", () => {
    expect(dropOn(["1", "2", "3", "4", "5"], [0, 1], 4)).toEqual({ order: ["3", "4", "5", "1", "2"], first: 3 });
    expect(dropOn(["1", "2", "3", "4", "5"], [3], 1)).toEqual({ order: ["1", "4", "2", "3", "5"], first: 1 });
    expect(dropOn(["1", "2", "3"], [0, 1], 1)).toBeNull();
  });
});

/** A program that stores the fields and applies a write only against its current order. */
function fakeProgram(initial: Entry[]) {
  const state = { stored: [...initial], sent: [] as { expected: Entry[]; fields: Entry[] }[], fail: false, hold: [] as (() => void)[], holding: false };
  const send = (_: string, expected: Entry[], fields: Entry[]) =>
    new Promise<SetFieldsAnswer | null>((resolve, reject) => {
      const answer = () => {
        state.sent.push({ expected, fields });
        if (state.fail) return reject(new Error("down"));
        const applied = expected.length === state.stored.length && expected.every((e, i) => e === state.stored[i]);
        if (applied) state.stored = [...fields];
        resolve({ applied, form: { fields: [...state.stored] } });
      };
      if (state.holding) state.hold.push(answer);
      else answer();
    });
  return { state, send };
}

function slotsWith(initial: Entry[]) {
  const program = fakeProgram(initial);
  const told = { replaced: 0, failed: 0 };
  const slots = new FormSlots(program.send, { changed: () => undefined, replaced: () => told.replaced++, failed: () => told.failed++ });
  slots.open("f", initial);
  return { slots, program, told };
}

describe("writing a form's order", () => {
  it("three quick moves send at most three writes, each against the order confirmed so far", async () => {
    const { slots, program } = slotsWith(["a", "b", "c", "d"]);
    program.state.holding = true;
    slots.change(moveByOne(slots.slots, [3], -1)!.order);
    slots.change(moveByOne(slots.slots, [2], -1)!.order);
    slots.change(moveByOne(slots.slots, [1], -1)!.order);
    await Promise.resolve();
    program.state.holding = false;
    while (program.state.hold.length > 0) {
      program.state.hold.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    }
    expect(await slots.settled()).toBe(true);
    expect(program.state.sent.length).toBeLessThanOrEqual(3);
    expect(program.state.sent[0].expected).toEqual(["a", "b", "c", "d"]);
    for (let i = 1; i < program.state.sent.length; i++) expect(program.state.sent[i].expected).toEqual(program.state.sent[i - 1].fields);
    expect(program.state.stored).toEqual(["d", "a", "b", "c"]);
  });

  it("a change made elsewhere wins: the stored order shows, and the form is not settled", async () => {
    const { slots, program, told } = slotsWith(["a", "b", "c"]);
    program.state.stored = ["c", "b", "a"];
    slots.change(["b", "a", "c"]);
    expect(await slots.settled()).toBe(false);
    expect(slots.slots).toEqual(["c", "b", "a"]);
    expect(told.replaced).toBe(1);
    expect(await slots.settled()).toBe(true);
  });

  it("a failed write puts the confirmed order back and tells once", async () => {
    const { slots, program, told } = slotsWith(["a", "b"]);
    program.state.fail = true;
    slots.change(["b", "a"]);
    expect(await slots.settled()).toBe(false);
    expect(slots.slots).toEqual(["a", "b"]);
    expect(told.failed).toBe(1);
  });

  it("undo of a removed gap writes the earlier order back; undo after a later change does nothing", async () => {
    const { slots, program } = slotsWith(["a", null, "b"]);
    const before = [...slots.slots];
    const after = ["a", "b"];
    slots.change(after);
    await slots.settled();
    slots.restore(before, after);
    expect(await slots.settled()).toBe(true);
    expect(program.state.stored).toEqual(["a", null, "b"]);
    slots.change(["b", null, "a"]);
    slots.restore(["x"], after);
    expect(slots.slots).toEqual(["b", null, "a"]);
  });

  it("after another form opens, the earlier visit's queued write sends nothing and its answer changes nothing", async () => {
    const { slots, program } = slotsWith(["a", "b"]);
    program.state.holding = true;
    slots.change(["b", "a"]);
    await new Promise((r) => setTimeout(r, 0));
    slots.change(["a", "b", "b"]);
    slots.open("g", ["x"]);
    program.state.holding = false;
    program.state.hold.splice(0).forEach((go) => go());
    await slots.settled();
    expect(program.state.sent.length).toBe(1);
    expect(slots.slots).toEqual(["x"]);
  });
});
