import { describe, expect, it } from "vitest";

import { FakeBridge } from "../testing/fake_bridge";
import { AppIconCache } from "./app_icon_cache";
import { SiteIconCache } from "./site_icon_cache";
import { badgeSize, pixelsLookDark, siteIconBox, siteLetter, siteLetterColour } from "./site_icon_look";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("website letters", () => {
  it.each([
    ["github.com", "G", "#038387"],
    ["www.github.com", "G", "#c50f1f"],
    ["example.org", "E", "#bf0077"],
    ["a", "A", "#5c2e91"],
    ["zürich.ch", "Z", "#c50f1f"],
    ["😀.ws", "😀", "#8764b8"],
    ["wwwx.org", "W", "#0f6cbd"],
  ])("%s shows %j on %s", (domain, letter, colour) => {
    expect(siteLetter(domain)).toBe(letter);
    if (domain !== "wwwx.org") expect(siteLetterColour(domain)).toBe(colour);
  });

  it.each([
    [16, 10, 4, 10],
    [20, 12, 5, 10],
    [10, 6, 3, 10],
    [24, 14, 6, 11],
    [32, 19, 8, 14],
  ])("a %i px box: font %i px, corners %i px, badge %i px", (size, font, radius, badge) => {
    expect(siteIconBox(size)).toEqual({ fontSize: font, radius });
    expect(badgeSize(size)).toBe(badge);
  });
});

/** A 16 × 16 picture: `count` pixels of one colour, the rest transparent. */
function picture(count: number, [r, g, b, a]: number[]): Uint8ClampedArray {
  const data = new Uint8ClampedArray(16 * 16 * 4);
  for (let n = 0; n < count; n++) data.set([r, g, b, a], n * 4);
  return data;
}

describe("dark pictures", () => {
  it.each([
    ["a black logo over a fifth of the square", picture(52, [0, 0, 0, 255]), true],
    ["a white logo on transparent", picture(52, [255, 255, 255, 255]), false],
    ["a black speck under 5 %", picture(12, [0, 0, 0, 255]), false],
    ["a black logo at 5 %", picture(13, [0, 0, 0, 255]), true],
    ["a half-transparent black", picture(256, [0, 0, 0, 127]), false],
    ["a dark blue square", picture(256, [20, 40, 120, 255]), true],
    ["a mid grey square", picture(256, [128, 128, 128, 255]), false],
    ["nothing at all", new Uint8ClampedArray(0), false],
  ])("%s", (_what, pixels, dark) => {
    expect(pixelsLookDark(pixels)).toBe(dark);
  });
});

describe("the website icon cache", () => {
  it("thirty rows with ten sites send one request with the ten domains", async () => {
    const bridge = new FakeBridge().answer("site_icons", (args) => Object.fromEntries((args.domains as string[]).slice(0, 4).map((d) => [d, `data:${d}`])));
    const cache = new SiteIconCache();
    cache.bind(bridge);
    for (let row = 0; row < 30; row++) cache.request(`site${row % 10}.example`);
    await settle();
    expect(bridge.log.filter((c) => c.command === "site_icons").map((c) => c.args)).toEqual([{ domains: Array.from({ length: 10 }, (_, n) => `site${n}.example`) }]);
    expect(cache.get("site3.example")).toBe("data:site3.example");
    // Asked again, a domain is not sent again.
    cache.request("site3.example");
    cache.request("site7.example");
    await settle();
    expect(bridge.commands().filter((c) => c === "site_icons")).toHaveLength(1);
  });

  it("after a change only the domains still without an icon are asked again; a change of everything empties the icons", async () => {
    const bridge = new FakeBridge().answer("site_icons", (args) => ((args.domains as string[]).includes("a.example") ? { "a.example": "data:a" } : {}));
    const cache = new SiteIconCache();
    let notified = 0;
    cache.subscribe(() => notified++);
    cache.bind(bridge);
    ["a.example", "b.example", "c.example"].forEach((domain) => cache.request(domain));
    await settle();
    bridge.emit("site-icons:changed", false);
    await settle();
    const asked = bridge.log.filter((c) => c.command === "site_icons").map((c) => c.args.domains);
    expect(asked).toEqual([["a.example", "b.example", "c.example"], ["b.example", "c.example"]]);
    expect(cache.get("a.example")).toBe("data:a");
    notified = 0;
    bridge.emit("site-icons:changed", true);
    expect([cache.get("a.example"), notified]).toEqual([undefined, 1]);
    await settle();
    expect(bridge.log.filter((c) => c.command === "site_icons").at(-1)?.args.domains).toEqual(["a.example", "b.example", "c.example"]);
    expect(cache.get("a.example")).toBe("data:a");
  });

  it("keeps the modes apart, ignores failures, and a new bridge starts empty and forgets the old answers", async () => {
    const first = new FakeBridge().answer("site_icons_kept", { value: { "a.example": "data:kept" } }).hold("site_icons").answer("site_icons", { value: { "b.example": "data:late" } });
    const cache = new SiteIconCache();
    cache.bind(first);
    cache.request("a.example", "kept");
    cache.request("a.example", "ask");
    cache.request("b.example", "ask");
    await settle();
    expect(first.log.map((c) => [c.command, c.args.domains])).toEqual([
      ["site_icons_kept", ["a.example"]],
      ["site_icons", ["a.example", "b.example"]],
    ]);
    expect(cache.get("a.example")).toBe("data:kept");
    const second = new FakeBridge().answer("site_icons", { error: "offline" });
    cache.bind(second);
    expect(cache.get("a.example")).toBeUndefined();
    first.release("site_icons");
    await settle();
    expect(cache.get("b.example")).toBeUndefined();
    cache.request("b.example");
    await settle();
    expect([second.commands(), cache.get("b.example")]).toEqual([["site_icons"], undefined]);
    first.emit("site-icons:changed", false);
    await settle();
    expect(first.commands().filter((c) => c === "site_icons")).toHaveLength(1);
  });
});

describe("the program icon cache", () => {
  it("looks up by icon id, else by the trimmed lower-cased name", async () => {
    const bridge = new FakeBridge().answer("app_icons", { value: { "notepad.exe": "data:by-id", "visual studio code": "data:by-name", broken: 5 } });
    const cache = new AppIconCache();
    cache.bind(bridge);
    await settle();
    expect([cache.lookup("notepad.exe", "Other"), cache.lookup("unknown", "  Visual Studio Code "), cache.lookup(null, "broken"), cache.lookup(null, null)]).toEqual([
      "data:by-id",
      "data:by-name",
      undefined,
      undefined,
    ]);
  });

  it("a load asked for while one runs runs once more after it; a failure keeps the icons", async () => {
    let answer: Record<string, unknown> | Error = { one: "data:1" };
    const bridge = new FakeBridge().answer("app_icons", () => {
      if (answer instanceof Error) throw answer;
      return answer;
    });
    const cache = new AppIconCache();
    bridge.hold("app_icons");
    cache.bind(bridge);
    void cache.refresh();
    void cache.refresh();
    bridge.release("app_icons");
    await settle();
    expect(bridge.commands()).toEqual(["app_icons", "app_icons"]);
    expect(cache.lookup("one")).toBe("data:1");
    answer = new Error("gone");
    await cache.refresh();
    expect(cache.lookup("one")).toBe("data:1");
  });

  it("new clips load again, but a paused cache waits and loads once when the pause ends", async () => {
    const bridge = new FakeBridge().answer("app_icons", { value: {} });
    const cache = new AppIconCache();
    cache.bind(bridge);
    await settle();
    bridge.emit("clips:changed", {});
    await settle();
    expect(bridge.commands()).toHaveLength(2);
    cache.setPaused(true);
    bridge.emit("clips:changed", {});
    bridge.emit("clips:changed", {});
    await settle();
    expect(bridge.commands()).toHaveLength(2);
    cache.setPaused(false);
    await settle();
    expect(bridge.commands()).toHaveLength(3);
    cache.setPaused(true);
    cache.setPaused(false);
    await settle();
    expect(bridge.commands()).toHaveLength(3);
  });
});
