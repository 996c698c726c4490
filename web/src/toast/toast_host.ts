// The toast host's rules without the page: one toast at a time, its duration and status, the
// hold while the pointer rests on it or the keyboard is in it, and the live-region counter.

export type ToastStatus = "info" | "warning" | "error";

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface ToastOptions {
  ms?: number;
  status?: ToastStatus;
  action?: ToastAction;
  help?: string;
}

export interface Toast {
  id: number;
  text: string;
  status: ToastStatus;
  action?: ToastAction;
  help?: string;
  closable: boolean;
}

export interface Announcement {
  text: string;
  count: number;
}

export const kToastMs = 2000;
export const kHelpToastMs = 6000;
export const kActionToastMs = 8000;
/** After the pointer or the focus leaves a held toast it stays at least this long. */
export const kAfterHoldMs = 2000;

export interface HostClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
}

const kPageClock: HostClock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

export class ToastHost {
  private nextId = 1;
  private current: Toast | null = null;
  private announced: Announcement = { text: "", count: 0 };
  private hovered = false;
  private focused = false;
  private lastText: string | null = null;
  private deadline = 0;
  private timer: unknown = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly clock: HostClock = kPageClock) {}

  toast(): Toast | null {
    return this.current;
  }

  announcement(): Announcement {
    return this.announced;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  show(text: string, options: ToastOptions = {}): number {
    const id = this.nextId++;
    const ms = options.ms ?? (options.help ? kHelpToastMs : kToastMs);
    // The same text again keeps a hold in progress; another text starts free.
    if (text !== this.lastText) {
      this.hovered = false;
      this.focused = false;
    }
    this.lastText = text;
    this.deadline = this.clock.now() + ms;
    const status = options.status ?? (options.help ? "error" : "info");
    this.current = { id, text, status, action: options.action, help: options.help, closable: !options.action && ms > kToastMs };
    this.announced = { text, count: this.announced.count + 1 };
    this.stopTimer();
    if (!this.held()) this.startTimer(ms);
    this.changed();
    return id;
  }

  announce(text: string) {
    this.announced = { text, count: this.announced.count + 1 };
    this.changed();
  }

  /** Removes the current toast when it is the latest one shown. */
  dismiss(id: number) {
    if (this.current?.id === id) this.remove();
  }

  remove() {
    this.stopTimer();
    this.lastText = null;
    this.hovered = false;
    this.focused = false;
    if (this.current === null) return;
    this.current = null;
    this.changed();
  }

  reportHover(hovered: boolean) {
    this.hovered = hovered;
    this.holdChanged();
  }

  reportFocus(focused: boolean) {
    this.focused = focused;
    this.holdChanged();
  }

  /** Ends the pending timer, as the host's view goes. */
  stop() {
    this.stopTimer();
  }

  private held() {
    return this.hovered || this.focused;
  }

  private holdChanged() {
    this.stopTimer();
    if (this.current === null || this.held()) return;
    this.startTimer(Math.max(kAfterHoldMs, this.deadline - this.clock.now()));
  }

  private startTimer(ms: number) {
    this.timer = this.clock.setTimeout(() => {
      this.timer = null;
      this.remove();
    }, ms);
  }

  private stopTimer() {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  private changed() {
    for (const listener of [...this.listeners]) listener();
  }
}
