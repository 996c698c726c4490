import { describe, expect, it } from "vitest";

import { joinErrorKey, readSyncView, shownDeviceName } from "./sync_model";

describe("sync view", () => {
  it.each([
    ["pairing failed: codeInvalid", "sync.codeInvalid"],
    ["sync.alreadyPaired", "sync.alreadyPaired"],
    ["codeNoDevice", "sync.codeNoDevice"],
    ["codeUsed", "sync.codeUsed"],
    ["deviceUnreachable after 5 s", "sync.codeUnreachable"],
    ["anything else", "sync.codeNotAccepted"],
  ])("a join failing with %s says %s", (error, key) => expect(joinErrorKey(error)).toBe(key));

  it("labels an unnamed device by its id's first 8 characters", () => {
    expect(shownDeviceName({ id: "abcdef0123456789", name: "  " })).toBe("abcdef01");
    expect(shownDeviceName({ id: "abcdef0123456789", name: "Laptop" })).toBe("Laptop");
  });

  it("reads only a view with a device list", () => {
    expect(readSyncView(null)).toBeNull();
    expect(readSyncView({ devices: "x" })).toBeNull();
    const view = readSyncView({ devices: [{ id: "a", name: "A", status: "connected", path: "direct" }, { name: "no id" }], pairing: { code: "123456" }, historyDayChoices: [1, "7"] });
    expect(view?.devices).toEqual([{ id: "a", name: "A", kind: "", os: "", status: "connected", path: "direct" }]);
    expect(view?.pairing).toEqual({ code: "123456", codeState: "active", qr: null });
    expect(view?.historyDayChoices).toEqual([1]);
  });
});
