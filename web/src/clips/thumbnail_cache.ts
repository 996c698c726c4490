import { useEffect, useSyncExternalStore } from "react";

import type { BackendBridge } from "../bridge";
import { subscribeBackendEvent } from "../boot/backend_subscription";
import { useBackend } from "../boot/BackendProvider";
import type { ClipListItem } from "./clip_item";

// The page's small pictures of clips, shared by every list of the window: readers hold an id
// while they show it; every id first asked for while one list draws goes out in one
// `clip_thumbnails` at the end of the task; an id nobody holds any more is forgotten at the end
// of the task it was let go in. A change of the clips asks again for every id still held, unless
// the cache is paused (the library while hidden), which only marks it stale.

export class ThumbnailCache {
  private thumbnails = new Map<string, string>();
  private readonly counts = new Map<string, number>();
  private requested = new Set<string>();
  private waiting = new Set<string>();
  private flushScheduled = false;
  private generation = 0;
  private paused = false;
  private stale = false;
  private bridge: BackendBridge | null = null;
  private stopListening: (() => void) | null = null;
  private version = 0;
  private readonly listeners = new Set<() => void>();

  bind(bridge: BackendBridge) {
    if (bridge === this.bridge) return;
    this.stopListening?.();
    this.bridge = bridge;
    this.generation++;
    this.requested = new Set();
    this.waiting = new Set();
    this.stale = false;
    if (this.thumbnails.size > 0) {
      this.thumbnails = new Map();
      this.notify();
    }
    this.stopListening = subscribeBackendEvent<unknown>(bridge, "clips:changed", { handler: () => this.clipsChanged() });
  }

  boundTo(bridge: BackendBridge): boolean {
    return this.bridge === bridge;
  }

  get(id: string): string | undefined {
    return this.thumbnails.get(id);
  }

  acquire(id: string) {
    this.counts.set(id, (this.counts.get(id) ?? 0) + 1);
    if (this.requested.has(id)) return;
    this.requested.add(id);
    this.enqueue(id);
  }

  release(id: string) {
    const count = (this.counts.get(id) ?? 0) - 1;
    if (count > 0) {
      this.counts.set(id, count);
      return;
    }
    this.counts.set(id, 0);
    queueMicrotask(() => {
      if ((this.counts.get(id) ?? 0) > 0) return;
      this.counts.delete(id);
      this.requested.delete(id);
      this.waiting.delete(id);
      if (this.thumbnails.delete(id)) this.notify();
    });
  }

  /** While paused a change of the clips only marks the cache stale; un-pausing asks again. */
  setPaused(paused: boolean) {
    if (paused === this.paused) return;
    this.paused = paused;
    if (!paused && this.stale) {
      this.stale = false;
      this.requestAllHeld();
    }
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  snapshot = () => this.version;

  private held(): string[] {
    return [...this.counts].filter(([, count]) => count > 0).map(([id]) => id);
  }

  private clipsChanged() {
    this.generation++;
    if (this.paused) {
      this.stale = true;
      this.requested = new Set();
      this.waiting = new Set();
      if (this.thumbnails.size > 0) {
        this.thumbnails = new Map();
        this.notify();
      }
      return;
    }
    this.requestAllHeld();
  }

  private requestAllHeld() {
    this.requested = new Set();
    this.waiting = new Set();
    for (const id of this.held()) {
      this.requested.add(id);
      this.enqueue(id);
    }
  }

  private enqueue(id: string) {
    this.waiting.add(id);
    if (this.flushScheduled) return;
    this.flushScheduled = true;
    queueMicrotask(() => this.flush());
  }

  private flush() {
    this.flushScheduled = false;
    const bridge = this.bridge;
    if (!bridge || this.waiting.size === 0) return;
    const ids = [...this.waiting];
    this.waiting = new Set();
    const generation = this.generation;
    bridge.invoke<Record<string, unknown> | null>("clip_thumbnails", { ids }).then(
      (answer) => {
        if (generation !== this.generation || bridge !== this.bridge) return;
        let changed = false;
        for (const id of ids) {
          if (!this.requested.has(id) || (this.counts.get(id) ?? 0) === 0) continue;
          const source = answer?.[id];
          if (typeof source === "string") {
            if (this.thumbnails.get(id) === source) continue;
            this.thumbnails.set(id, source);
            changed = true;
          } else if (this.thumbnails.delete(id)) changed = true;
        }
        if (changed) this.notify();
      },
      () => {
        if (generation !== this.generation || bridge !== this.bridge) return;
        let changed = false;
        for (const id of ids) {
          this.requested.delete(id);
          if (this.thumbnails.delete(id)) changed = true;
        }
        if (changed) this.notify();
      },
    );
  }

  private notify() {
    this.version++;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The window's one cache. */
export const thumbnailCache = new ThumbnailCache();

/** Clips the library's lists show a thumbnail for. */
export function libraryWantsThumbnail(clip: Pick<ClipListItem, "kind" | "masked">): boolean {
  return clip.kind === "image" && !clip.masked;
}

/** The popup's rows also show the thumbnail of a file clip when it has one. */
export function popupWantsThumbnail(clip: Pick<ClipListItem, "kind" | "masked">): boolean {
  return (clip.kind === "image" || clip.kind === "files") && !clip.masked;
}

/** The thumbnail of a clip while the caller shows it; `id` null asks for nothing. */
export function useThumbnail(id: string | null, cache: ThumbnailCache = thumbnailCache): string | undefined {
  const bridge = useBackend();
  useEffect(() => cache.bind(bridge), [bridge, cache]);
  useEffect(() => {
    if (!id) return;
    cache.bind(bridge);
    cache.acquire(id);
    return () => cache.release(id);
  }, [bridge, cache, id]);
  useSyncExternalStore(cache.subscribe, cache.snapshot);
  return id && cache.boundTo(bridge) ? cache.get(id) : undefined;
}
