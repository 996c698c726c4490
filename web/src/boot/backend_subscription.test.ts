import { expect, it } from "vitest";

import type { BackendBridge, Unlisten } from "../bridge";
import { FakeBridge } from "../testing/fake_bridge";
import { subscribeBackendEvent } from "./backend_subscription";

const settle = () => new Promise((r) => setTimeout(r, 0));

it("calls the latest handler without subscribing again", async () => {
  const bridge = new FakeBridge();
  const seen: string[] = [];
  const current = { handler: (n: number) => seen.push(`first ${n}`) };
  subscribeBackendEvent(bridge, "clips:changed", current);
  await settle();
  bridge.emit("clips:changed", 1);
  current.handler = (n) => seen.push(`second ${n}`);
  bridge.emit("clips:changed", 2);
  expect(seen).toEqual(["first 1", "second 2"]);
  expect(bridge.listening("clips:changed")).toBe(1);
});

it("ends the subscription when the view goes", async () => {
  const bridge = new FakeBridge();
  const stop = subscribeBackendEvent(bridge, "toast", { handler: () => undefined });
  await settle();
  stop();
  expect(bridge.listening("toast")).toBe(0);
});

it("a view removed before listen resolved unsubscribes as soon as it does", async () => {
  let resolveListen: (stop: Unlisten) => void = () => undefined;
  let stopped = 0;
  const bridge = {
    listen: () => new Promise<Unlisten>((resolve) => (resolveListen = resolve)),
  } as unknown as BackendBridge;
  const stop = subscribeBackendEvent(bridge, "toast", { handler: () => undefined });
  stop();
  resolveListen(() => stopped++);
  await settle();
  expect(stopped).toBe(1);
});
