import type { BackendBridge } from "../bridge";
import { toastHelpMarks } from "../help/help_marks";
import type { TextArgs, TextKey } from "../i18n/translate";

// Clearing the history and taking a deletion back, shared by the general settings page and the
// library: the command's answer sorted into what the user is told.

export interface DeletionAnswer {
  deleted: number;
  failed: number;
  undoable: number;
  /** Milliseconds since 1970 until which `undo_delete` can restore the clips. */
  undoUntil: number;
}

export type HistoryClear = { kind: "failed" } | { kind: "nothing" } | { kind: "cleared"; answer: DeletionAnswer };

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);

function readDeletion(value: unknown): DeletionAnswer | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  return { deleted: count(v.deleted), failed: count(v.failed), undoable: count(v.undoable), undoUntil: typeof v.undoUntil === "number" ? v.undoUntil : 0 };
}

/** Runs `clear_history_undoable`: no answer, or nothing deleted with failures, is a failure;
 * nothing deleted is nothing to clear. */
export async function runHistoryClear(bridge: Pick<BackendBridge, "invoke">): Promise<HistoryClear> {
  let answer: DeletionAnswer | null;
  try {
    answer = readDeletion(await bridge.invoke("clear_history_undoable"));
  } catch {
    return { kind: "failed" };
  }
  if (!answer || (answer.deleted === 0 && answer.failed > 0)) return { kind: "failed" };
  if (answer.deleted === 0) return { kind: "nothing" };
  return { kind: "cleared", answer };
}

export interface ToastText {
  key: TextKey;
  args?: TextArgs;
  /** The help mark of a key that has a help place; such a toast shows as an error. */
  help?: string;
}

function withHelp(key: TextKey, args?: TextArgs): ToastText {
  const help = toastHelpMarks[key];
  return help ? { key, args, help } : { key, args };
}

/** The toast after a deletion. */
export function deletionToast(answer: Pick<DeletionAnswer, "deleted" | "failed">): ToastText {
  if (answer.failed > 0) return withHelp("toast.deletePartial", { deleted: answer.deleted, failed: answer.failed });
  if (answer.deleted === 1) return withHelp("toast.clipDeleted");
  return withHelp("toast.clipsDeleted", { count: answer.deleted });
}

/** Runs `undo_delete` and tells how it went. */
export async function undoDeletion(bridge: Pick<BackendBridge, "invoke">): Promise<ToastText> {
  let restored = 0;
  let failed = 0;
  try {
    const answer = await bridge.invoke<Record<string, unknown>>("undo_delete");
    if (typeof answer !== "object" || answer === null) throw new Error("no answer");
    restored = count(answer.restored);
    failed = count(answer.failed);
  } catch {
    return withHelp("toast.undoFailed", { restored: 0, failed: 0 });
  }
  if (failed > 0) return restored > 0 ? withHelp("toast.undoPartial", { restored, failed }) : withHelp("toast.undoFailed");
  if (restored === 0) return withHelp("toast.nothingRestored");
  if (restored === 1) return withHelp("toast.clipRestored");
  return withHelp("toast.clipsRestored", { count: restored });
}
