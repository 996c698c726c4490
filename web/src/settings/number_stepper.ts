// The number field's rules without the page: clamping, stepping with a pause before the commit,
// repeating while a button is held, and what typing, leaving and Escape do. A burst of steps
// commits once, after the pause, so a setting is not saved for every click.

export const kCommitDelayMs = 600;
export const kHoldDelayMs = 400;
export const kRepeatMs = 80;
export const kPageSteps = 10;

export interface StepperOptions {
  min?: number;
  max?: number;
  step?: number;
  normalise?: (value: number) => number;
}

export interface StepperClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
}

// Looked up at call time, so tests with fake timers drive it.
const kPageClock: StepperClock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (timer) => globalThis.clearTimeout(timer as ReturnType<typeof setTimeout>),
};

export function clampNumber(candidate: number, options: StepperOptions): number {
  let value = candidate;
  if (options.min !== undefined) value = Math.max(options.min, value);
  if (options.max !== undefined) value = Math.min(options.max, value);
  return options.normalise ? options.normalise(value) : value;
}

/** A typed text as a whole number (toward zero); null when it is not a finite number. */
export function readTypedNumber(text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  return Number.isFinite(value) ? Math.trunc(value) : null;
}

export interface StepperView {
  shown: string;
  canDown: boolean;
  canUp: boolean;
  /** A step waits for its commit or the text is not the value: Escape belongs to the field. */
  dirty: boolean;
}

export class NumberStepper {
  private shown: string;
  private pending: number | null = null;
  private commitTimer: unknown = null;
  private holdTimer: unknown = null;
  private repeating = false;
  /** The press became a hold: its closing click adds no step. */
  private held = false;
  private view: StepperView;
  private readonly listeners = new Set<() => void>();

  constructor(
    private value: number,
    private options: StepperOptions,
    private commit: (value: number) => void,
    private readonly clock: StepperClock = kPageClock,
  ) {
    this.shown = String(value);
    this.view = this.makeView();
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  snapshot = () => this.view;

  configure(options: StepperOptions, commit: (value: number) => void) {
    this.options = options;
    this.commit = commit;
  }

  /** The page's value changed: show it, unless a stepped value waits for its commit. */
  setValue(value: number) {
    if (value === this.value) return;
    this.value = value;
    if (this.pending === null) this.shown = String(value);
    this.changed();
  }

  type(text: string) {
    const typed = readTypedNumber(text);
    this.shown = typed === null ? text : String(typed);
    this.changed();
  }

  /** Buttons step and (re)start the commit pause. */
  stepBy(steps: number) {
    const next = this.stepped(steps);
    this.pending = next;
    this.shown = String(next);
    this.restartCommit();
    this.changed();
  }

  /** The keys step too; they restart the pause only when one runs, else the blur commits. */
  keyStep(steps: number) {
    const next = this.stepped(steps);
    this.shown = String(next);
    if (this.commitTimer !== null) {
      this.pending = next;
      this.restartCommit();
    }
    this.changed();
  }

  canStep(direction: 1 | -1): boolean {
    const current = this.current();
    return this.stepped(direction) !== current;
  }

  /** A primary press on a button: after a while it repeats until released or at the bound. */
  pressStart(direction: 1 | -1) {
    this.pressEnd();
    this.held = false;
    this.holdTimer = this.clock.setTimeout(() => {
      this.held = true;
      this.repeating = true;
      this.repeat(direction);
    }, kHoldDelayMs);
  }

  pressEnd() {
    if (this.holdTimer !== null) this.clock.clearTimeout(this.holdTimer);
    this.holdTimer = null;
    this.repeating = false;
  }

  click(direction: 1 | -1) {
    if (this.held) {
      this.held = false;
      return;
    }
    this.stepBy(direction);
  }

  /** Leaving the field: the text decides; a blank or broken text shows the value again. */
  blur() {
    this.dropPending();
    const typed = readTypedNumber(this.shown);
    if (typed === null) {
      this.shown = String(this.value);
      this.changed();
      return;
    }
    const next = clampNumber(typed, this.options);
    this.shown = String(next);
    this.changed();
    if (next !== this.value) this.commit(next);
  }

  /** True when Escape dropped a change (and so belongs to the field). */
  escape(): boolean {
    if (!this.view.dirty) return false;
    this.dropPending();
    this.shown = String(this.value);
    this.changed();
    return true;
  }

  cancel() {
    this.pressEnd();
    this.dropPending();
    this.shown = String(this.value);
    this.changed();
  }

  /** The field goes: a waiting step is committed now. */
  dispose() {
    this.pressEnd();
    const pending = this.pending;
    this.dropPending();
    if (pending !== null && pending !== this.value) this.commit(pending);
  }

  private repeat(direction: 1 | -1) {
    if (!this.repeating) return;
    if (!this.canStep(direction)) {
      this.pressEnd();
      return;
    }
    this.stepBy(direction);
    this.holdTimer = this.clock.setTimeout(() => this.repeat(direction), kRepeatMs);
  }

  private current(): number {
    return readTypedNumber(this.shown) ?? this.value;
  }

  private stepped(steps: number): number {
    return clampNumber(this.current() + steps * (this.options.step ?? 1), this.options);
  }

  private restartCommit() {
    if (this.commitTimer !== null) this.clock.clearTimeout(this.commitTimer);
    this.commitTimer = this.clock.setTimeout(() => {
      this.commitTimer = null;
      const pending = this.pending;
      this.pending = null;
      this.changed();
      if (pending !== null && pending !== this.value) this.commit(pending);
    }, kCommitDelayMs);
  }

  private dropPending() {
    if (this.commitTimer !== null) this.clock.clearTimeout(this.commitTimer);
    this.commitTimer = null;
    this.pending = null;
  }

  private makeView(): StepperView {
    return {
      shown: this.shown,
      canDown: this.canStep(-1),
      canUp: this.canStep(1),
      dirty: this.pending !== null || this.shown !== String(this.value),
    };
  }

  private changed() {
    this.view = this.makeView();
    for (const listener of [...this.listeners]) listener();
  }
}
