// The popup's transform view, filter panel and placing panel in headless Chromium, each alone in a
// popup window of the parts sheet, against a scripted program giving the commands' documented
// answers: by keyboard and pointer, in both themes and languages, screenshotted and checked.

import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { kTransformCatalogue } from "../../web/src/testing/transform_catalogue";
import type { FakeProgram } from "./fake_program";
import { openWindow, qrLikePng, shotView, type WindowOptions } from "./page_fixtures";
import { axe, kTestPages, launchSheetBrowser, shot } from "./sheet_harness";

let browser: Browser;

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
});

const kLooks: [string, WindowOptions][] = [
  ["light-en", { language: "en" }],
  ["dark-de", { language: "de", dark: true }],
  ["light-de", { language: "de" }],
  ["dark-en", { language: "en", dark: true }],
];

const kQr = qrLikePng();

/** The program's answers for the transform view: the catalogue, fits and a preview per transform. */
function transforms(program: FakeProgram, over: { fits?: Record<string, string>; failing?: readonly string[]; catalogue?: typeof kTransformCatalogue } = {}) {
  program
    .answer("transform_list", { value: over.catalogue ?? kTransformCatalogue })
    .answer("transform_fits", { value: over.fits ?? {} })
    .answer("transform_preview", (args) => {
      const id = String(args.transform);
      if (over.failing?.includes(id)) throw new Error("the clip is gone");
      if (id === "qrEncode") return { ok: true, text: "", error: null, imageDataUrl: kQr };
      if (id === "ocrText") return { ok: false, text: "", error: "ocrUnavailable" };
      if (id === "newGuid") return { ok: true, text: "3f2b8c1e-5d4a-4c3b-9a8e-1f2d3c4b5a69", error: null };
      return { ok: true, text: `${id}: hello world`, error: null };
    });
}

async function transformView(path: string, options: WindowOptions = {}, script?: (p: FakeProgram) => void) {
  const opened = await openWindow(browser, kTestPages, "popup", `test-pages/popup_parts.html?part=transform&${path}`, options, script);
  await opened.page.locator(".transform-view:not(.transform-view--pending)").waitFor();
  return opened;
}

const entries = (page: Page) => page.locator("#popup-transforms [role=option]").allTextContents();

describe("the transform view", () => {
  it.each([
    ["text", "clip=text&pinned=jsonPretty&quick=plainText", "", {}],
    ["picture", "clip=picture", "", {}],
    ["masked", "clip=masked", "", {}],
    ["failed", "clip=code", "", { failing: ["upper"] }],
    ["qr", "clip=text", "qr", {}],
  ] as const)("looks right for a %s clip in both themes and languages", async (name, path, filter, over) => {
    const looks = name === "text" ? kLooks : kLooks.slice(0, 2);
    for (const [look, options] of looks) {
      const { page, close } = await transformView(path, options, (p) => transforms(p, over));
      if (filter) {
        await page.locator(".parts__search").fill(filter);
        await page.keyboard.press("ArrowDown");
      }
      await page.locator(".transform-view__preview:not(.transform-view__preview--waiting)").waitFor();
      await shot(page, `transform-${name}-${look}`);
      await axe(page, `transform ${name} ${look}`);
      await close();
    }
  });

  it.each([
    [10, ["1UPPERCASE", "2lowercase", "3camelCase", "4PascalCase", "5snake_case", "6kebab-case", "7Without formatting", "8Trim lines", "9Remove duplicate lines", "Sort lines"]],
    [11, ["1UPPERCASE", "2lowercase", "3camelCase", "4PascalCase", "5snake_case", "6kebab-case", "7Without formatting", "8Trim lines", "9Remove duplicate lines", "Show all (2)"]],
  ])("with %i transforms that fit shows them as the rule says", async (count, expected) => {
    const catalogue = kTransformCatalogue.filter((e) => e.input === "text").slice(0, count);
    const { page, close } = await transformView("clip=text", {}, (p) => transforms(p, { catalogue }));
    expect(await entries(page)).toEqual(expected);
    await close();
  });

  it("puts a pinned transform that fits first and leaves a pinned misfit in the tail", async () => {
    const { page, close } = await transformView("clip=text&pinned=sha256,base64Decode,jsonPretty", {}, (p) => transforms(p, { fits: { sha256: "misfit", base64Decode: "suited", lower: "suited" } }));
    const shown = await entries(page);
    expect(shown.slice(0, 3)).toEqual(["1Decode Base64", "2Format JSON", "3lowercase"]);
    expect(shown.some((text) => text.includes("SHA-256"))).toBe(false);
    await page.locator("#popup-transform-more").click();
    await page.locator("#popup-transform-more").click();
    expect((await entries(page)).at(-2)).toContain("SHA-256");
    await close();
  });

  it("does not reorder for fits that come after 300 ms", async () => {
    const { program, page, close } = await transformView("clip=text", {}, (p) => {
      transforms(p, { fits: { sha256: "suited" } });
      p.hold("transform_fits");
    });
    const before = await entries(page);
    program.release("transform_fits");
    await expect.poll(() => program.calls("transform_preview").length).toBeGreaterThan(3);
    expect(await entries(page)).toEqual(before);
    expect(before[0]).toBe("1UPPERCASE");
    await close();
  });

  it("lists only what needs no input for a masked clip, with the note that describes the view", async () => {
    const { page, close } = await transformView("clip=masked", {}, (p) => transforms(p));
    expect(await entries(page)).toEqual(["1Generate GUID"]);
    const note = await page.locator(".transform-view__note").textContent();
    expect(note).toBe("Masked: only transforms that don't read the content");
    const described = await page.locator(".transform-view").getAttribute("aria-describedby");
    expect(await page.locator(`[id="${described}"]`).textContent()).toBe(note);
    await close();
  });

  it("pastes the n-th transform with Alt and its digit; the active entry is the list box's descendant", async () => {
    const { program, page, close } = await transformView("clip=text", {}, (p) => transforms(p));
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    expect(await page.locator("#popup-transforms").getAttribute("aria-activedescendant")).toBe("popup-transform-camelCase");
    await expect.poll(() => program.calls("transform_preview").length).toBeGreaterThan(4);
    await page.keyboard.press("Alt+4");
    await expect.poll(() => program.calls("paste_text").map((c) => c.args)).toEqual([{ text: "pascalCase: hello world", sourceClipId: "a".repeat(32) }]);
    await close();
  });

  it("does nothing on Enter while the selected preview failed, and copies a good one with the row's place", async () => {
    const { program, page, close } = await transformView("clip=text", {}, (p) => transforms(p, { failing: ["upper"] }));
    await page.locator(".transform-view__preview--error").waitFor();
    expect(await page.locator(".transform-view__preview").textContent()).toBe("Could not transform – please try again");
    await page.keyboard.press("Enter");
    await page.keyboard.press("ArrowDown");
    await page.locator(".transform-view__preview:not(.transform-view__preview--waiting):not(.transform-view__preview--error)").waitFor();
    await page.keyboard.press("Control+c");
    await expect.poll(() => program.calls("copy_text").length).toBe(1);
    const copy = program.calls("copy_text")[0].args;
    expect(copy.text).toBe("lower: hello world");
    expect(copy.anchor).toMatchObject({ x: expect.any(Number), y: expect.any(Number), width: expect.any(Number), height: 32 });
    expect(program.calls("paste_text")).toEqual([]);
    await close();
  });
});

const kSources = { apps: [{ name: "Notepad", iconId: null, count: 4 }, { name: "Firefox", iconId: null, count: 2 }], sites: [{ domain: "example.org", count: 3 }], written: 2, windowsHistory: 0 };

async function filters(options: WindowOptions = {}, sources: unknown = kSources) {
  return openWindow(browser, kTestPages, "popup", "test-pages/popup_parts.html?part=filters", { viewport: { width: 460, height: 480 }, ...options }, (p) => p.answer("library_sources", { value: sources }));
}

const values = async (page: Page) => JSON.parse((await page.getByTestId("values").textContent()) ?? "{}");

describe("the filter panel", () => {
  it.each(kLooks)("looks right in %s", async (look, options) => {
    const { page, close } = await filters(options);
    await page.locator(".filter-button").click();
    await page.locator(".list-options__panel [aria-checked=true]").first().waitFor();
    await page.locator(".list-options__panel").getByRole("radio").nth(2).click();
    await shotView(page, `filters-${look}`);
    await axe(page, `filters ${look}`);
    await close();
  });

  it("goes by keyboard: the source first, chips by arrows, Escape back to its button", async () => {
    const { page, close } = await filters();
    await page.locator(".filter-button").focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains("source-select"))).toBe(true);
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Any time");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Last 7 days");
    await page.keyboard.press("Tab");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    expect(await values(page)).toMatchObject({ period: "week", kind: "image" });
    expect(await page.locator(".filter-button").textContent()).toBe("Filters and view (2)2");
    expect(await page.locator(".filter-button__count").textContent()).toBe("2");
    await page.keyboard.press("Escape");
    expect(await page.locator(".list-options__panel").count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.classList.contains("filter-button"))).toBe(true);
    await close();
  });

  it("resets source, period and kind but not the search or the sort; the focus stays in the panel", async () => {
    const { page, close } = await filters();
    await page.locator(".clearable-field input").fill("needle");
    await page.locator(".filter-button").click();
    await page.locator(".source-select").selectOption("app:Notepad");
    await page.getByRole("radio", { name: "Last 30 days" }).click();
    await page.getByRole("radio", { name: "Oldest first" }).click();
    await page.locator(".list-options__reset").click();
    expect(await values(page)).toEqual({ period: "any", kind: "any", sort: "oldest", view: "list", source: "", search: "needle" });
    expect(await page.evaluate(() => document.activeElement?.closest(".list-options__panel") !== null)).toBe(true);
    expect(await page.getByRole("button", { name: "Filters and view", exact: true }).count()).toBe(1);
    await close();
  });

  it("only closes on the first click outside: the row under it is not pressed", async () => {
    const { page, close } = await filters();
    await page.locator(".filter-button").click();
    await page.getByTestId("row").click();
    expect(await page.locator(".list-options__panel").count()).toBe(0);
    expect(await page.getByTestId("row").textContent()).toBe("row clicked 0");
    await page.getByTestId("row").click();
    expect(await page.getByTestId("row").textContent()).toBe("row clicked 1");
    await close();
  });

  it("offers the written clips only while there are some, and clears its text with the clear button", async () => {
    const { page, close } = await filters({}, { ...kSources, written: 0 });
    await page.locator(".filter-button").click();
    const options = await page.locator(".source-select option").allTextContents();
    expect(options).toEqual(["All sources", "Notepad", "Firefox", "example.org"]);
    await page.keyboard.press("Escape");
    await page.locator(".clearable-field input").fill("x");
    await page.locator(".clearable-field__clear").click();
    expect((await values(page)).search).toBe("");
    expect(await page.locator(".clearable-field__clear").count()).toBe(0);
    await close();
  });
});

const kState = {
  popup: "focus",
  popupFallback: "topRight",
  queue: null,
  popupMonitor: { monitor: "fixed", fixedMonitor: { id: "\\\\.\\DISPLAY2", name: "DELL U2720Q", internal: false } },
  queueMonitor: null,
  queueList: null,
};
const monitor = (id: string, name: string, x: number, y = 0) => ({ id, name, internal: false, primary: x === 0, bounds: { x, y, width: 1920, height: 1080 } });

async function placing(options: WindowOptions = {}, script?: (p: FakeProgram) => void) {
  let size = { width: 402, height: 300 };
  const opened = await openWindow(browser, kTestPages, "popup", "test-pages/popup_parts.html?part=placing", { viewport: { width: 460, height: 420 }, ...options }, (p) => {
    p.answer("popup_placing_state", { value: kState })
      .answer("popup_placing_reset", { value: null })
      .answer("popup_placing_size", () => size)
      .answer("popup_placing_resize", (args) => {
        size = { width: Math.max(400, size.width + Number(args.widthBy)), height: Math.max(220, size.height + Number(args.heightBy)) };
        return size;
      })
      .answer("monitor_list", { value: [monitor("\\\\.\\DISPLAY1", "DELL U2720Q", 0), monitor("\\\\.\\DISPLAY2", "DELL U2720Q", 1920), monitor("\\\\.\\DISPLAY3", "LG", 0, 1080)] });
    script?.(p);
  });
  await opened.page.locator(".popup-placing .screen-places [aria-checked=true]").waitFor();
  return opened;
}

describe("the placing panel", () => {
  it.each(kLooks)("looks right in %s", async (look, options) => {
    const { page, close } = await placing(options);
    await expect.poll(() => page.locator(".popup-placing__size").textContent()).toBe("402 × 300");
    await shot(page, `placing-${look}`);
    await axe(page, `placing ${look}`);
    await close();
  });

  it("sends one resize at a time, the presses of the meantime added up, never below 400 wide", async () => {
    const { program, page, close } = await placing({}, (p) => p.hold("popup_placing_resize"));
    await expect.poll(() => page.locator(".popup-placing__size").textContent()).toBe("402 × 300");
    // One press goes out; four more while it is held add up to the next request.
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => program.calls("popup_placing_resize").length).toBe(1);
    for (let i = 0; i < 4; i++) await page.keyboard.press("ArrowRight");
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(program.calls("popup_placing_resize")).toHaveLength(1);
    program.releaseNext("popup_placing_resize");
    await expect.poll(() => program.calls("popup_placing_resize").length).toBe(2);
    expect(program.calls("popup_placing_resize").map((c) => c.args)).toEqual([
      { widthBy: 1, heightBy: 0 },
      { widthBy: 4, heightBy: 0 },
    ]);
    program.release("popup_placing_resize");
    await expect.poll(() => page.locator(".popup-placing__size").textContent()).toBe("407 × 300");
    for (let i = 0; i < 12; i++) await page.keyboard.press("ArrowLeft");
    await expect.poll(() => page.locator(".popup-placing__size").textContent()).toBe("400 × 300");
    const sent = program.calls("popup_placing_resize").slice(2).map((c) => Number(c.args.widthBy));
    expect(sent.reduce((a, b) => a + b, 0)).toBe(-7);
    expect(sent.every((by) => by < 0)).toBe(true);
    await close();
  });

  it("turns picks into the text cursor's fallback or a place of its own", async () => {
    const { program, page, close } = await placing();
    const place = (name: string) => page.locator(`.screen-places [data-choice="${name}"]`);
    expect(await place("topRight").getAttribute("aria-describedby")).not.toBeNull();
    await place("topRight").click();
    await place("center").click();
    await place("focus").click();
    expect(program.calls("popup_placing_choose").map((c) => c.args)).toEqual([
      { placement: "topRight", fallback: null },
      { placement: "focus", fallback: "center" },
    ]);
    expect(await page.locator(".screen-places [role=status]").textContent()).toBe("Fallback without text cursor: Centre. Press again to choose.");
    await close();
  });

  it("names monitors of one name by their side, and three of them by number", async () => {
    const { page, close } = await placing();
    await expect.poll(() => page.locator(".monitor-select option").allTextContents()).toContain("DELL U2720Q · left");
    expect(await page.locator(".monitor-select optgroup option").allTextContents()).toEqual(["DELL U2720Q · left", "DELL U2720Q · right", "LG"]);
    expect(await page.locator(".monitor-select select").inputValue()).toBe("fixed:\\\\.\\DISPLAY2");
    await close();
    const three = await placing({}, (p) => p.answer("monitor_list", { value: [monitor("c", "Dell", 3840), monitor("a", "Dell", 0), monitor("b", "Dell", 1920)] }));
    expect(await three.page.locator(".monitor-select optgroup option").allTextContents()).toEqual(["Dell · 3", "Dell · 1", "Dell · 2", "DELL U2720Q · not connected"]);
    await three.close();
  });

  it("arms the reset for 4 s; any other key disarms it; a press while armed resets and reads the size again", async () => {
    const { program, page, close } = await placing({ fakeClock: true });
    const reset = page.locator(".placing-reset");
    await reset.click();
    expect(await page.locator(".popup-placing__title").textContent()).toBe("Reset?");
    await page.clock.runFor(4000);
    await expect.poll(() => reset.getAttribute("class")).not.toContain("placing-reset--armed");
    await reset.click();
    await page.keyboard.press("KeyA");
    await expect.poll(() => reset.getAttribute("class")).not.toContain("placing-reset--armed");
    await reset.click();
    const sizes = program.calls("popup_placing_size").length;
    await reset.click();
    await expect.poll(() => program.calls("popup_placing_reset").map((c) => c.args)).toEqual([{ window: "popup" }]);
    await expect.poll(() => program.calls("popup_placing_size").length).toBe(sizes + 1);
    await close();
  });

  it("goes by keyboard: Tab through, Shift with the arrows between places, Enter saves, Escape cancels", async () => {
    const { program, page, close } = await placing();
    expect(await page.evaluate(() => document.activeElement?.classList.contains("placing-frame"))).toBe(true);
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-choice"))).toBe("focus");
    await page.keyboard.press("Shift+ArrowUp");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-choice"))).toBe("cursor");
    await page.keyboard.press("Shift+ArrowLeft");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-choice"))).toBe("bottomRight");
    expect(program.calls("popup_placing_resize")).toEqual([]);
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.tagName)).toBe("SELECT");
    await page.locator(".placing-frame").focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => program.calls("popup_save_position").length).toBe(1);
    await page.keyboard.press("Escape");
    await expect.poll(() => program.calls("popup_cancel_placing").length).toBe(1);
    await close();
  });
});
