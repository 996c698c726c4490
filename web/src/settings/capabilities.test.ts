import { describe, expect, it } from "vitest";

import { FakeBridge } from "../testing/fake_bridge";
import { availableSection, keptCapabilities, kSettingsSections, refreshCapabilities, sectionAvailable } from "./capabilities";
import { cachedTransformList, loadTransformList } from "./transform_list";

describe("capabilities", () => {
  it.each([
    [{ sync: false }, 7, "general"],
    [{ sync: true }, 8, "sync"],
    [null, 7, "general"],
  ])("with %j the navigation offers %i sections and sync goes to %s", (capabilities, count, sync) => {
    expect(kSettingsSections.filter((s) => sectionAvailable(s, capabilities))).toHaveLength(count);
    expect(availableSection("sync", capabilities)).toBe(sync);
    expect(availableSection("privacy", capabilities)).toBe("privacy");
  });

  it("keeps the last answer per bridge; a failure keeps it", async () => {
    const bridge = new FakeBridge().answer("app_capabilities", { value: { channel: "beta", sync: false } });
    await refreshCapabilities(bridge);
    bridge.answer("app_capabilities", { error: "Command app_capabilities not found" });
    await refreshCapabilities(bridge);
    expect(keptCapabilities(bridge)).toEqual({ channel: "beta", sync: false });
    expect(keptCapabilities(new FakeBridge())).toBeNull();
  });
});

describe("the transform catalogue", () => {
  it("keeps the first answer, and tries again after a failure", async () => {
    const bridge = new FakeBridge().answer("transform_list", { error: "busy" });
    await expect(loadTransformList(bridge)).rejects.toBe("busy");
    expect(cachedTransformList(bridge)).toBeUndefined();
    const entry = { id: "upper", category: "casing", i18nKey: "transform.upper", input: "text", editsText: true };
    bridge.answer("transform_list", { value: [entry] });
    expect(await loadTransformList(bridge)).toEqual([entry]);
    bridge.answer("transform_list", { value: [] });
    expect(await loadTransformList(bridge)).toEqual([entry]);
    expect(cachedTransformList(bridge)).toEqual([entry]);
    expect(bridge.commands()).toEqual(["transform_list", "transform_list"]);
  });
});
