import { describe, expect, it } from "vitest";

import { FakeBridge } from "../testing/fake_bridge";
import { deletionToast, runHistoryClear, undoDeletion } from "./history_clear";

describe("clearing the history", () => {
  it.each([
    ["an answer with deletions", { value: { deleted: 3, failed: 0, undoable: 3, undoUntil: 99 } }, { kind: "cleared", answer: { deleted: 3, failed: 0, undoable: 3, undoUntil: 99 } }],
    ["nothing deleted", { value: { deleted: 0, failed: 0, undoable: 0, undoUntil: 0 } }, { kind: "nothing" }],
    ["nothing deleted, some failed", { value: { deleted: 0, failed: 2, undoable: 0, undoUntil: 0 } }, { kind: "failed" }],
    ["a failed command", { error: "database is locked" }, { kind: "failed" }],
    ["no answer", { value: null }, { kind: "failed" }],
  ] as const)("%s", async (_, canned, expected) => {
    const bridge = new FakeBridge().answer("clear_history_undoable", canned);
    expect(await runHistoryClear(bridge)).toEqual(expected);
  });

  it.each([
    [{ deleted: 1, failed: 0 }, { key: "toast.clipDeleted" }],
    [{ deleted: 7, failed: 0 }, { key: "toast.clipsDeleted", args: { count: 7 } }],
    [{ deleted: 5, failed: 2 }, { key: "toast.deletePartial", args: { deleted: 5, failed: 2 }, help: "undo-delete" }],
  ])("the toast after %o", (answer, toast) => {
    expect(deletionToast(answer)).toEqual(toast);
  });
});

describe("taking a deletion back", () => {
  it.each([
    ["one", { value: { restored: 1, failed: 0 } }, { key: "toast.clipRestored" }],
    ["several", { value: { restored: 4, failed: 0 } }, { key: "toast.clipsRestored", args: { count: 4 } }],
    ["none", { value: { restored: 0, failed: 0 } }, { key: "toast.nothingRestored" }],
    ["some", { value: { restored: 2, failed: 1 } }, { key: "toast.undoPartial", args: { restored: 2, failed: 1 }, help: "undo-delete" }],
    ["none of the failed", { value: { restored: 0, failed: 3 } }, { key: "toast.undoFailed", help: "undo-delete" }],
    ["a failed command", { error: "gone" }, { key: "toast.undoFailed", args: { restored: 0, failed: 0 }, help: "undo-delete" }],
  ] as const)("%s", async (_, canned, expected) => {
    const bridge = new FakeBridge().answer("undo_delete", canned);
    expect(await undoDeletion(bridge)).toEqual(expected);
  });
});
