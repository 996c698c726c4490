import type { ClipListItem } from "../clips/clip_item";

// A form's fields in the library: the order shown (slots), the order the program last confirmed,
// and the chain of writes between them. Every change shows at once; each write, when its turn
// comes, sends the order as it is then against the confirmed one, so quick changes end in few
// writes and a change made elsewhere is noticed by the program and wins.

export type Entry = string | null;

export interface SlotRow {
  key: string;
  position: number;
  entry: Entry;
  clip: ClipListItem | null;
  loading: boolean;
}

export const sameOrder = (a: readonly Entry[], b: readonly Entry[]) => a.length === b.length && a.every((entry, i) => entry === b[i]);

/** The rows of an order: gaps for missing clips, loading rows for clips not read yet. */
export function slotRows(slots: readonly Entry[], clips: ReadonlyMap<string, ClipListItem>, missing: ReadonlySet<string>): SlotRow[] {
  return slots.map((entry, i) => {
    const position = i + 1;
    if (entry === null || missing.has(entry)) return { key: `gap:${position}`, position, entry, clip: null, loading: false };
    const clip = clips.get(entry);
    return clip ? { key: entry, position, entry, clip, loading: false } : { key: entry, position, entry, clip: null, loading: true };
  });
}

/** The key a position of a new order will have: its entry's key when that is a row key now. */
export function rowKeyIn(order: readonly Entry[], index: number, currentKeys: ReadonlySet<string>): string {
  const entry = order[index];
  return entry !== null && currentKeys.has(entry) ? entry : `gap:${index + 1}`;
}

/** Moves the fields at the given indexes one place; null when the first is at the top (up) or
 * the last at the bottom (down). */
export function moveByOne(slots: readonly Entry[], indexes: readonly number[], direction: -1 | 1): { order: Entry[]; moved: number[] } | null {
  const sorted = [...new Set(indexes)].sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  if (direction < 0 ? sorted[0] <= 0 : sorted[sorted.length - 1] >= slots.length - 1) return null;
  const order = [...slots];
  const walk = direction < 0 ? sorted : [...sorted].reverse();
  for (const i of walk) [order[i], order[i + direction]] = [order[i + direction], order[i]];
  return { order, moved: sorted.map((i) => i + direction) };
}

/** Drops the dragged fields, in their order, at the target's former index counted in what
 * remains. Null when the target is among them. */
export function dropOn(slots: readonly Entry[], dragged: readonly number[], target: number): { order: Entry[]; first: number } | null {
  const going = new Set(dragged);
  if (going.has(target) || going.size === 0) return null;
  const moving = [...going].sort((a, b) => a - b).map((i) => slots[i]);
  const rest = slots.filter((_, i) => !going.has(i));
  const at = Math.min(target, rest.length);
  rest.splice(at, 0, ...moving);
  return { order: rest, first: at };
}

export interface SetFieldsAnswer {
  applied: boolean;
  form: { fields: Entry[] };
}

export interface FormSlotsEvents {
  /** Something shown changed. */
  changed(): void;
  /** The program's order replaced ours. */
  replaced(): void;
  failed(): void;
}

export class FormSlots {
  slots: Entry[] = [];
  confirmed: Entry[] = [];
  visit = 0;
  staleCount = 0;
  private pending = 0;
  private queue: Promise<void> = Promise.resolve();
  private formId: string | null = null;

  constructor(
    private readonly send: (id: string, expected: Entry[], fields: Entry[]) => Promise<SetFieldsAnswer | null>,
    private readonly events: FormSlotsEvents,
  ) {}

  /** A new visit of a form: earlier writes are forgotten. */
  open(id: string, fields: readonly Entry[]) {
    this.visit++;
    this.formId = id;
    this.pending = 0;
    this.slots = [...fields];
    this.confirmed = [...fields];
    this.events.changed();
  }

  /** The program's fields of the open form; taken while no write is pending. */
  receive(fields: readonly Entry[]) {
    if (this.pending > 0 || sameOrder(fields, this.confirmed)) return;
    this.slots = [...fields];
    this.confirmed = [...fields];
    this.events.changed();
  }

  /** Shows a new order at once and writes it in its turn. */
  change(order: readonly Entry[]) {
    this.slots = [...order];
    this.events.changed();
    this.enqueue();
  }

  /** Takes a change back while nothing changed after it. */
  restore(before: readonly Entry[], after: readonly Entry[]) {
    if (!sameOrder(this.slots, after)) return;
    this.slots = [...before];
    this.events.changed();
    if (!sameOrder(this.confirmed, before)) this.enqueue();
  }

  /** Waits for the writes and tells whether the order shown is the stored one, reached without
   * another visit or a replacement meanwhile. */
  async settled(): Promise<boolean> {
    const visit = this.visit;
    const stale = this.staleCount;
    let queue: Promise<void>;
    do {
      queue = this.queue;
      await queue;
    } while (queue !== this.queue);
    return visit === this.visit && stale === this.staleCount && sameOrder(this.slots, this.confirmed);
  }

  private enqueue() {
    const visit = this.visit;
    const id = this.formId;
    this.pending++;
    this.queue = this.queue.then(async () => {
      try {
        if (visit !== this.visit || id === null || sameOrder(this.confirmed, this.slots)) return;
        let answer: SetFieldsAnswer | null;
        try {
          answer = await this.send(id, [...this.confirmed], [...this.slots]);
        } catch {
          if (visit !== this.visit) return;
          this.slots = [...this.confirmed];
          this.staleCount++;
          this.events.changed();
          this.events.failed();
          return;
        }
        if (visit !== this.visit || !answer) return;
        const fields = Array.isArray(answer.form?.fields) ? answer.form.fields : this.confirmed;
        if (answer.applied) this.confirmed = [...fields];
        else {
          this.confirmed = [...fields];
          this.slots = [...fields];
          this.staleCount++;
          this.events.changed();
          this.events.replaced();
        }
      } finally {
        if (visit === this.visit) this.pending--;
      }
    });
  }
}
