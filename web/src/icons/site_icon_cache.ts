import type { BackendBridge } from "../bridge";
import { subscribeBackendEvent } from "../boot/backend_subscription";

// Website icons, asked for per domain and sent for in batches: every domain asked for while one
// list draws goes out in one `site_icons` (which may fetch missing icons) or `site_icons_kept`
// (stored icons only) at the end of the task. A domain is asked for once per mode; when the
// program says icons changed, the domains still without one are asked for again.

export type SiteIconMode = "ask" | "kept";

interface ModeState {
  requested: Set<string>;
  queued: Set<string>;
  scheduled: boolean;
}

const kCommands = { ask: "site_icons", kept: "site_icons_kept" } as const;

export class SiteIconCache {
  private icons = new Map<string, string>();
  private modes: Record<SiteIconMode, ModeState> = { ask: this.freshMode(), kept: this.freshMode() };
  private bridge: BackendBridge | null = null;
  private stopListening: (() => void) | null = null;
  private version = 0;
  private readonly listeners = new Set<() => void>();

  bind(bridge: BackendBridge) {
    if (bridge === this.bridge) return;
    this.stopListening?.();
    this.bridge = bridge;
    if (this.icons.size > 0) {
      this.icons = new Map();
      this.notify();
    }
    this.modes = { ask: this.freshMode(), kept: this.freshMode() };
    this.stopListening = subscribeBackendEvent<unknown>(bridge, "site-icons:changed", {
      handler: (payload) => {
        if (payload === true && this.icons.size > 0) {
          this.icons = new Map();
          this.notify();
        }
        for (const mode of ["ask", "kept"] as const) {
          for (const domain of this.modes[mode].requested) if (!this.icons.has(domain)) this.enqueue(mode, domain);
        }
      },
    });
  }

  boundTo(bridge: BackendBridge): boolean {
    return this.bridge === bridge;
  }

  request(domain: string, mode: SiteIconMode = "ask") {
    const state = this.modes[mode];
    if (state.requested.has(domain)) return;
    state.requested.add(domain);
    this.enqueue(mode, domain);
  }

  get(domain: string): string | undefined {
    return this.icons.get(domain);
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  snapshot = () => this.version;

  private enqueue(mode: SiteIconMode, domain: string) {
    const state = this.modes[mode];
    state.queued.add(domain);
    if (state.scheduled) return;
    state.scheduled = true;
    queueMicrotask(() => this.send(mode, state));
  }

  private send(mode: SiteIconMode, state: ModeState) {
    state.scheduled = false;
    const bridge = this.bridge;
    if (!bridge || state !== this.modes[mode] || state.queued.size === 0) return;
    const domains = [...state.queued];
    state.queued.clear();
    bridge.invoke<Record<string, unknown> | null>(kCommands[mode], { domains }).then(
      (answer) => {
        if (bridge !== this.bridge) return;
        let changed = false;
        for (const [domain, source] of Object.entries(answer ?? {})) {
          if (typeof source !== "string" || this.icons.get(domain) === source) continue;
          this.icons.set(domain, source);
          changed = true;
        }
        if (changed) this.notify();
      },
      () => undefined,
    );
  }

  private freshMode(): ModeState {
    return { requested: new Set(), queued: new Set(), scheduled: false };
  }

  private notify() {
    this.version++;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The window's one cache. */
export const siteIconCache = new SiteIconCache();
