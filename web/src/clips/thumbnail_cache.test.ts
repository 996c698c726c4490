import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { FakeBridge } from "../testing/fake_bridge";
import { ThumbnailCache } from "./thumbnail_cache";

// The page's thumbnails: one request per task for the ids first asked for, ids let go are
// forgotten, a change of the clips asks again, and a paused cache only goes stale.

let bridge: FakeBridge;
let cache: ThumbnailCache;
const settle = () => vi.advanceTimersByTimeAsync(0);
const requests = () => bridge.log.filter((e) => e.command === "clip_thumbnails").map((e) => e.args.ids);

beforeEach(() => {
  vi.useFakeTimers();
  bridge = new FakeBridge("popup");
  bridge.answer("clip_thumbnails", (args) => Object.fromEntries((args.ids as string[]).filter((id) => id !== "none").map((id) => [id, `data:image/png;base64,${id}`])));
  cache = new ThumbnailCache();
  cache.bind(bridge);
});
afterEach(() => vi.useRealTimers());

describe("the thumbnail cache", () => {
  it("rows drawn together ask in one request, and each id only once", async () => {
    cache.acquire("a");
    cache.acquire("b");
    cache.acquire("none");
    cache.acquire("a");
    await settle();
    expect(requests()).toEqual([["a", "b", "none"]]);
    expect([cache.get("a"), cache.get("none")]).toEqual(["data:image/png;base64,a", undefined]);
    cache.acquire("b");
    await settle();
    expect(requests()).toHaveLength(1);
  });

  it("an id let go and not taken again in the same task is forgotten", async () => {
    cache.acquire("a");
    cache.acquire("b");
    await settle();
    cache.release("a");
    cache.release("b");
    cache.acquire("b");
    await settle();
    expect([cache.get("a"), cache.get("b")]).toEqual([undefined, "data:image/png;base64,b"]);
    cache.acquire("a");
    await settle();
    expect(requests()).toEqual([["a", "b"], ["a"]]);
  });

  it("a change of the clips asks again for every held id; an answer from before it is dropped", async () => {
    cache.acquire("a");
    await settle();
    bridge.hold("clip_thumbnails");
    cache.acquire("b");
    await settle();
    bridge.emit("clips:changed", null);
    await settle();
    bridge.answer("clip_thumbnails", { value: { a: "new-a" } });
    bridge.release("clip_thumbnails");
    await settle();
    expect(requests()).toEqual([["a"], ["b"], ["a", "b"]]);
    expect([cache.get("a"), cache.get("b")]).toEqual(["new-a", undefined]);
  });

  it("paused, a change only marks it stale; un-paused it asks again", async () => {
    cache.acquire("a");
    await settle();
    cache.setPaused(true);
    bridge.emit("clips:changed", null);
    await settle();
    expect(cache.get("a")).toBeUndefined();
    expect(requests()).toHaveLength(1);
    cache.setPaused(false);
    await settle();
    expect(requests()).toEqual([["a"], ["a"]]);
    expect(cache.get("a")).toBe("data:image/png;base64,a");
  });

  it("a failed request forgets the ids, so the next reader asks again", async () => {
    bridge.answer("clip_thumbnails", { error: "task failed" });
    cache.acquire("a");
    await settle();
    cache.release("a");
    await settle();
    bridge.answer("clip_thumbnails", { value: { a: "x" } });
    cache.acquire("a");
    await settle();
    expect(requests()).toEqual([["a"], ["a"]]);
    expect(cache.get("a")).toBe("x");
  });
});
