import type { KeyboardEvent as ReactKeyboardEvent } from "react";

// Arrow keys in radio groups and choice grids, as native radio groups behave.

type KeyEvent = Pick<KeyboardEvent, "key" | "altKey" | "ctrlKey" | "metaKey" | "isComposing" | "preventDefault"> & {
  currentTarget: EventTarget | null;
  target: EventTarget | null;
};

const kForward = new Set(["ArrowRight", "ArrowDown"]);
const kBack = new Set(["ArrowLeft", "ArrowUp"]);

function plainArrow(e: KeyEvent | ReactKeyboardEvent) {
  const composing = "nativeEvent" in e ? e.nativeEvent.isComposing : e.isComposing;
  return !(e.altKey || e.ctrlKey || e.metaKey || composing) && (kForward.has(e.key) || kBack.has(e.key));
}

/** Arrows go to the next or previous enabled radio of the container, wrapping; the radio is
 * focused and chosen. */
export function moveInRadioGroup(e: KeyEvent | ReactKeyboardEvent<HTMLElement>) {
  if (!plainArrow(e)) return;
  const container = e.currentTarget as HTMLElement | null;
  if (!container) return;
  const radios = [...container.querySelectorAll<HTMLButtonElement>('button[role="radio"]')].filter((r) => !r.disabled);
  if (radios.length === 0) return;
  const from = radios.findIndex((r) => r === e.target || r.contains(e.target as Node));
  const step = kForward.has(e.key) ? 1 : -1;
  const next = radios[from < 0 ? 0 : (from + step + radios.length) % radios.length];
  e.preventDefault();
  next.focus();
  next.click();
}

/** The value an arrow key moves to in a grid of rows, wrapping within the row or the column and
 * skipping to the first other value; none for other keys. */
export function choiceGridTarget(rows: readonly (readonly string[])[], from: string, key: string): string | undefined {
  const row = rows.findIndex((r) => r.includes(from));
  if (row < 0) return undefined;
  const col = rows[row].indexOf(from);
  let line: readonly string[];
  let at: number;
  if (key === "ArrowLeft" || key === "ArrowRight") {
    line = rows[row];
    at = col;
  } else if (key === "ArrowUp" || key === "ArrowDown") {
    line = rows.map((r) => r[col]).filter((v): v is string => v !== undefined);
    at = line.indexOf(from);
  } else return undefined;
  const step = key === "ArrowRight" || key === "ArrowDown" ? 1 : -1;
  for (let i = 1; i <= line.length; i++) {
    const value = line[(at + step * i + line.length * i) % line.length];
    if (value !== from) return value;
  }
  return undefined;
}

export function moveInChoiceGrid(e: KeyEvent | ReactKeyboardEvent<HTMLElement>, rows: readonly (readonly string[])[]) {
  if (!plainArrow(e)) return;
  const element = e.target as HTMLElement | null;
  const from = element?.getAttribute("data-choice");
  if (!from) return;
  const to = choiceGridTarget(rows, from, e.key);
  if (to === undefined) return;
  const container = (e.currentTarget as HTMLElement | null) ?? element!.parentElement;
  const target = [...(container?.querySelectorAll<HTMLElement>("[data-choice]") ?? [])].find((el) => el.getAttribute("data-choice") === to);
  if (!target) return;
  e.preventDefault();
  target.focus();
}
