import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { FakeBridge } from "../testing/fake_bridge";
import type { SettingsPayload, SettingsRecord } from "./settings_context";
import { changedKeys, kRetryDelaysMs, SettingsStore } from "./settings_store";

const view = (settings: SettingsRecord, applied = true): SettingsPayload => ({ applied, settings, managed: ["disableExport"] });

// The program's side of a save: it takes only the keys the page names and keeps the rest as
// stored, and answers the new view.
function program(stored: SettingsRecord) {
  const bridge = new FakeBridge();
  bridge.answer("get_settings", () => view({ ...stored }));
  bridge.answer("save_settings", (args) => {
    const sent = args.settings as SettingsRecord;
    for (const key of args.changed as string[]) stored[key] = sent[key];
    return view({ ...stored });
  });
  return bridge;
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("loading and events", () => {
  it("a settings:changed that arrives while get_settings is in flight wins; the late answer is dropped", async () => {
    const bridge = new FakeBridge().hold("get_settings").answer("get_settings", { value: view({ language: "de" }) });
    const store = new SettingsStore(bridge);
    const loading = store.load();
    await settle();
    store.receive(view({ language: "en" }));
    bridge.release("get_settings");
    await loading;
    expect(store.state().view?.settings.language).toBe("en");
  });

  it("a failed load sets the error and keeps the view; a later load clears it", async () => {
    const bridge = new FakeBridge().answer("get_settings", { value: view({ theme: "dark" }) });
    const store = new SettingsStore(bridge);
    await store.load();
    bridge.answer("get_settings", { error: "settings could not be read" });
    await store.load();
    expect(store.state()).toMatchObject({ error: "load", view: { settings: { theme: "dark" } } });
    bridge.answer("get_settings", { value: view({ theme: "light" }) });
    await store.load();
    expect(store.state()).toMatchObject({ error: null, view: { settings: { theme: "light" } } });
  });

  it("isManaged reads the view's managed names, false without a view", async () => {
    const store = new SettingsStore(program({}));
    expect(store.isManaged("disableExport")).toBe(false);
    await store.load();
    expect(store.isManaged("disableExport")).toBe(true);
    expect(store.isManaged("disableSync")).toBe(false);
  });
});

describe("saving", () => {
  it("two quick updates on different keys are both visible at once and both stick", async () => {
    const stored: SettingsRecord = { theme: "system", language: "de", accent: "quillmere" };
    const bridge = program(stored);
    const store = new SettingsStore(bridge);
    await store.load();
    const first = store.update({ theme: "dark" });
    const second = store.update({ language: "en" });
    expect(store.state()).toMatchObject({ saving: true, view: { settings: { theme: "dark", language: "en" } } });
    await Promise.all([first, second]);
    expect(stored).toEqual({ theme: "dark", language: "en", accent: "quillmere" });
    expect(store.state()).toMatchObject({ saving: false, view: { settings: { theme: "dark", language: "en" } } });
    const saves = bridge.log.filter((c) => c.command === "save_settings").map((c) => c.args);
    expect(saves).toEqual([
      { settings: { theme: "dark", language: "de", accent: "quillmere" }, changed: ["theme"] },
      { settings: { theme: "dark", language: "en", accent: "quillmere" }, changed: ["language"] },
    ]);
  });

  it("a save names only the keys it changed, so what another command wrote meanwhile stays", async () => {
    const stored: SettingsRecord = { theme: "system", hotkey: "Win+V" };
    const bridge = program(stored);
    const store = new SettingsStore(bridge);
    await store.load();
    stored.hotkey = "Ctrl+Alt+V"; // a recorded hotkey, whose settings:changed has not arrived yet
    await store.save({ ...store.state().view!.settings, theme: "dark" });
    expect(stored).toEqual({ theme: "dark", hotkey: "Ctrl+Alt+V" });
    expect(bridge.log.at(-1)?.args.changed).toEqual(["theme"]);
  });

  it("a failed save springs the control back and sets the error; the next success clears it", async () => {
    const bridge = program({ theme: "system" });
    const store = new SettingsStore(bridge);
    await store.load();
    bridge.answer("save_settings", { error: "settings.json could not be written" });
    const result = store.update({ theme: "dark" });
    expect(store.state().view?.settings.theme).toBe("dark");
    expect(await result).toBeNull();
    expect(store.state()).toMatchObject({ error: "save", saving: false, view: { settings: { theme: "system" } } });
    bridge.answer("save_settings", (args) => view(args.settings as SettingsRecord));
    await store.update({ theme: "light" });
    expect(store.state()).toMatchObject({ error: null, view: { settings: { theme: "light" } } });
  });

  it("without a view nothing is sent", async () => {
    const bridge = program({});
    const store = new SettingsStore(bridge);
    expect(await store.update({ theme: "dark" })).toBeNull();
    expect(bridge.commands()).toEqual([]);
  });

  it("a load waits for the pending saves", async () => {
    const bridge = program({ theme: "system" }).hold("save_settings");
    const store = new SettingsStore(bridge);
    await store.load();
    const saving = store.update({ theme: "dark" });
    const loading = store.load();
    await settle();
    expect(bridge.commands()).toEqual(["get_settings", "save_settings"]);
    bridge.release("save_settings");
    await Promise.all([saving, loading]);
    expect(bridge.commands()).toEqual(["get_settings", "save_settings", "get_settings"]);
  });

  it.each([
    ["a changed value", { a: 1, b: [1] }, { a: 1, b: [2] }, ["b"]],
    ["a new key", { a: 1 }, { a: 1, c: null }, ["c"]],
    ["a removed key", { a: 1, d: "x" }, { a: 1 }, ["d"]],
    ["nothing", { a: { x: 1 } }, { a: { x: 1 } }, []],
  ])("changed keys: %s", (_, before, after, keys) => {
    expect(changedKeys(before, after)).toEqual(keys);
  });
});

describe("the settings not yet in effect", () => {
  it("asks again after 50, 100, 200 ms ... and stops once a view in effect arrives by event", async () => {
    const bridge = new FakeBridge().answer("get_settings", { value: view({}, false) });
    const store = new SettingsStore(bridge);
    await store.load();
    const loads = () => bridge.commands().filter((c) => c === "get_settings").length;
    for (const [i, delay] of kRetryDelaysMs.slice(0, 3).entries()) {
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(loads()).toBe(1 + i);
      await vi.advanceTimersByTimeAsync(1);
      expect(loads()).toBe(2 + i);
    }
    store.receive(view({}, true));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(loads()).toBe(4);
  });

  it("gives up after nine tries and waits for the event", async () => {
    const bridge = new FakeBridge().answer("get_settings", { value: view({}, false) });
    const store = new SettingsStore(bridge);
    await store.load();
    await vi.advanceTimersByTimeAsync(kRetryDelaysMs.reduce((a: number, b: number) => a + b, 0) + 60_000);
    expect(bridge.commands().filter((c) => c === "get_settings")).toHaveLength(10);
  });
});
