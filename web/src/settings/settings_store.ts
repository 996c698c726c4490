import type { BackendBridge } from "../bridge";
import type { SettingsPayload, SettingsRecord } from "./settings_context";

// One window's copy of the settings view. Loads wait for pending saves; saves run one after the
// other, each from the view the previous one brought back; a generation number lets the latest
// event, load or save win over answers that arrive late. Changes show at once and spring back
// when their save fails. While the program has not put the settings into effect yet, the view is
// asked for again after 50, 100, 200 ms ... (nine tries).

export type SettingsError = "load" | "save" | null;

export const kRetryDelaysMs = [50, 100, 200, 400, 800, 1600, 3200, 6400, 12_800] as const;

interface PendingChange {
  apply(settings: SettingsRecord): SettingsRecord;
  /** The keys the change names; none: the keys whose values it changed. */
  keys?: readonly string[];
}

export interface StoreClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
}

const kPageClock: StoreClock = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

export interface SettingsSnapshot {
  view: SettingsPayload | null;
  error: SettingsError;
  saving: boolean;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** The keys whose values differ between two records. */
export function changedKeys(before: SettingsRecord, after: SettingsRecord): string[] {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  return [...keys].filter((key) => !same(before[key], after[key]));
}

export class SettingsStore {
  private received: SettingsPayload | null = null;
  private snapshot: SettingsSnapshot = { view: null, error: null, saving: false };
  private generation = 0;
  private chain: Promise<unknown> = Promise.resolve();
  private readonly pending: PendingChange[] = [];
  private readonly listeners = new Set<() => void>();
  private retryStep: number | null = null;
  private retryTimer: unknown = null;
  private retriesUsed = false;
  private closed = false;

  constructor(
    private readonly bridge: Pick<BackendBridge, "invoke">,
    private readonly clock: StoreClock = kPageClock,
  ) {}

  state(): SettingsSnapshot {
    return this.snapshot;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  /** Asks for the view once every pending save is done. */
  async load(): Promise<void> {
    await this.chain.catch(() => undefined);
    const mine = ++this.generation;
    try {
      const view = await this.bridge.invoke<SettingsPayload>("get_settings");
      if (mine !== this.generation) return;
      if (!isPayload(view)) throw new Error("no settings view");
      this.take(view);
      this.snapshot = { ...this.snapshot, error: null };
      this.recompute();
    } catch {
      if (mine !== this.generation) return;
      this.snapshot = { ...this.snapshot, error: "load" };
      this.changed();
    }
  }

  /** A view the program sent by event. */
  receive(view: SettingsPayload) {
    if (!isPayload(view)) return;
    this.retriesUsed = false;
    this.take(view);
    this.recompute();
  }

  save(settings: SettingsRecord): Promise<SettingsPayload | null> {
    return this.change({ apply: () => settings });
  }

  update(partial: SettingsRecord): Promise<SettingsPayload | null> {
    return this.change({ apply: (settings) => ({ ...settings, ...partial }), keys: Object.keys(partial) });
  }

  isManaged(policy: string): boolean {
    return this.snapshot.view?.managed?.includes(policy) === true;
  }

  close() {
    this.closed = true;
    this.stopRetry();
  }

  private change(change: PendingChange): Promise<SettingsPayload | null> {
    if (!this.received) return Promise.resolve(null);
    this.pending.push(change);
    this.snapshot = { ...this.snapshot, error: null, saving: true };
    this.recompute();
    const run = async (): Promise<SettingsPayload | null> => {
      let result: SettingsPayload | null = null;
      try {
        const base = this.received!.settings;
        const settings = change.apply(base);
        const keys = new Set([...(change.keys ?? []), ...changedKeys(base, settings)]);
        const mine = ++this.generation;
        const view = await this.bridge.invoke<SettingsPayload>("save_settings", { settings, changed: [...keys] });
        if (mine === this.generation && isPayload(view)) this.take(view);
        result = isPayload(view) ? view : null;
      } catch {
        this.snapshot = { ...this.snapshot, error: "save" };
      }
      this.pending.splice(this.pending.indexOf(change), 1);
      this.snapshot = { ...this.snapshot, saving: this.pending.length > 0, error: result ? null : this.snapshot.error };
      this.recompute();
      return result;
    };
    const done = this.chain.then(run, run);
    this.chain = done;
    return done;
  }

  private take(view: SettingsPayload) {
    this.received = view;
    this.generation++;
  }

  private recompute() {
    const base = this.received;
    const view = base && { ...base, settings: this.pending.reduce((settings, change) => change.apply(settings), base.settings) };
    this.snapshot = { ...this.snapshot, view };
    this.followApplied();
    this.changed();
  }

  /** Starts the retry ladder for a view not yet in effect; stops it once one is. */
  private followApplied() {
    const view = this.snapshot.view;
    if (!view || this.closed) return;
    if (view.applied !== false) {
      this.stopRetry();
      return;
    }
    if (this.retryStep === null && !this.retriesUsed) this.scheduleRetry(0);
  }

  private scheduleRetry(step: number) {
    if (step >= kRetryDelaysMs.length) {
      this.retryStep = null;
      this.retriesUsed = true;
      return;
    }
    this.retryStep = step;
    this.retryTimer = this.clock.setTimeout(async () => {
      this.retryTimer = null;
      if (this.received?.applied !== false || this.closed) {
        this.retryStep = null;
        return;
      }
      await this.load();
      if (this.retryStep !== step) return;
      if (this.received?.applied !== false) {
        this.retryStep = null;
        return;
      }
      this.scheduleRetry(step + 1);
    }, kRetryDelaysMs[step]);
  }

  private stopRetry() {
    if (this.retryTimer !== null) this.clock.clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.retryStep = null;
  }

  private changed() {
    for (const listener of [...this.listeners]) listener();
  }
}

function isPayload(value: unknown): value is SettingsPayload {
  return typeof value === "object" && value !== null && typeof (value as SettingsPayload).settings === "object" && (value as SettingsPayload).settings !== null;
}
