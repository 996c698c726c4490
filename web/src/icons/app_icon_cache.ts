import type { BackendBridge } from "../bridge";
import { subscribeBackendEvent } from "../boot/backend_subscription";

// Every program icon the program knows, in one answer of `app_icons`, shared by all views of a
// window: keyed by icon id and by the program's lower-cased name. New clips may bring new
// programs, so `clips:changed` loads again, unless the window is hidden (paused): then the load
// waits for the window to show.

export class AppIconCache {
  private icons = new Map<string, string>();
  private bridge: BackendBridge | null = null;
  private stopListening: (() => void) | null = null;
  private inFlight: Promise<void> | null = null;
  private loadAgain = false;
  private paused = false;
  private refreshWaiting = false;
  private version = 0;
  private readonly listeners = new Set<() => void>();

  /** Binds to the window's bridge on first use (or a new bridge): starts empty and loads. */
  bind(bridge: BackendBridge) {
    if (bridge === this.bridge) return;
    this.stopListening?.();
    this.bridge = bridge;
    this.inFlight = null;
    this.loadAgain = false;
    if (this.icons.size > 0) {
      this.icons = new Map();
      this.notify();
    }
    void this.load();
    this.stopListening = subscribeBackendEvent<unknown>(bridge, "clips:changed", {
      handler: () => {
        if (this.paused) this.refreshWaiting = true;
        else void this.load();
      },
    });
  }

  boundTo(bridge: BackendBridge): boolean {
    return this.bridge === bridge;
  }

  /** One load at a time; asked for while one runs, it runs once more after it. */
  load(): Promise<void> {
    const bridge = this.bridge;
    if (!bridge) return Promise.resolve();
    if (this.inFlight) {
      this.loadAgain = true;
      return this.inFlight;
    }
    const run: Promise<void> = this.fetch(bridge).then(() => {
      if (this.inFlight === run) this.inFlight = null;
      if (!this.loadAgain || bridge !== this.bridge) return;
      this.loadAgain = false;
      return this.load();
    });
    this.inFlight = run;
    return run;
  }

  private async fetch(bridge: BackendBridge) {
    try {
      const answer = await bridge.invoke<Record<string, unknown> | null>("app_icons");
      if (bridge !== this.bridge) return;
      const icons = new Map<string, string>();
      for (const [key, source] of Object.entries(answer ?? {})) if (typeof source === "string") icons.set(key, source);
      this.icons = icons;
      this.notify();
    } catch {
      // The icons shown stay.
    }
  }

  /** A view that learned of new programs (suggestions, for example) asks for a load. */
  refresh(): Promise<void> {
    return this.load();
  }

  setPaused(paused: boolean) {
    this.paused = paused;
    if (paused || !this.refreshWaiting) return;
    this.refreshWaiting = false;
    void this.load();
  }

  lookup(iconId?: string | null, name?: string | null): string | undefined {
    if (iconId) {
      const byId = this.icons.get(iconId);
      if (byId !== undefined) return byId;
    }
    return name ? this.icons.get(name.trim().toLowerCase()) : undefined;
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  snapshot = () => this.version;

  private notify() {
    this.version++;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The window's one cache. */
export const appIconCache = new AppIconCache();
