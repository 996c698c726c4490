// The shortcuts, transforms, privacy and appearance pages of the main window in headless
// Chromium, against a scripted program that gives the commands' documented answers: keyboard and
// mouse, both themes and languages, screenshots and the accessibility check.

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { FakeProgram } from "./fake_program";
import { axe, kDist, launchSheetBrowser, settingsView, shot } from "./sheet_harness";

let browser: Browser;
let program: FakeProgram;
let stored: Record<string, unknown>;
let view: Record<string, unknown>;
let context: BrowserContext | null = null;

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
});

afterEach(async () => {
  await context?.close();
  context = null;
  await program?.close();
});

interface OpenOptions {
  section: string;
  language?: string;
  dark?: boolean;
  settings?: Record<string, unknown>;
  view?: Record<string, unknown>;
  script?: (program: FakeProgram) => void;
  viewport?: { width: number; height: number };
}

const entry = (id: string, category: string, input: string, key = id) => ({ id, category, input, i18nKey: `transform.${key}`, editsText: input === "text" });

/** Part of the program's catalogue, in its order. */
export const kCatalogue = [
  entry("upper", "casing", "text", "uppercase"),
  entry("lower", "casing", "text", "lowercase"),
  entry("plainText", "casing", "text"),
  entry("trimLines", "lines", "text"),
  entry("sortLines", "lines", "text"),
  entry("numberLines", "lines", "text"),
  entry("jsonPretty", "structured", "text", "formatJson"),
  entry("base64Encode", "encoding", "text"),
  entry("qrEncode", "image", "text"),
  entry("sha256", "generators", "text", "hashSha256"),
  entry("ocrText", "image", "image"),
  entry("qrRead", "image", "image"),
  entry("pathsFull", "files", "files"),
  entry("pathsName", "files", "files"),
  entry("newGuid", "generators", "nothing"),
];

async function openPage(options: OpenOptions): Promise<Page> {
  program = await FakeProgram.start(kDist);
  stored = { theme: "system", language: options.language ?? "en", accent: "quillmere", ...options.settings };
  view = { systemBackdrop: false, ruleTemplates: [], keyDefaults: {}, hotkeyConflicts: [], winV: { route: "hotkey", explorerRestartPending: false }, ...options.view };
  const answer = () => ({ ...settingsView(stored), ...view });
  program
    .answer("get_settings", answer)
    .answer("save_settings", (args) => {
      const sent = args.settings as Record<string, unknown>;
      for (const key of args.changed as string[]) stored[key] = sent[key];
      program.emit(null, "settings:changed", answer());
      return answer();
    })
    .answer("app_capabilities", { value: { channel: "beta", sync: false } })
    .answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } })
    .answer("plugin:app|version", { value: "0.2.4" })
    .answer("plugin:window|is_maximized", { value: false })
    .answer("welcome_pending", { value: false })
    .answer("update_status", { value: { state: "idle" } })
    .answer("popup_placing_state", { value: false })
    .answer("transform_list", { value: kCatalogue });
  options.script?.(program);
  context = await browser.newContext({ locale: "en-US", viewport: options.viewport ?? { width: 1100, height: 760 }, colorScheme: options.dark ? "dark" : "light" });
  const page = await context.newPage();
  await page.goto(program.pageAddress("settings", "index.html", { section: options.section }));
  await page.locator(".settings-content .settings-page__title").waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(options.language ?? "en");
  return page;
}

/** What each save changed, key by key. */
const saves = () => program.calls("save_settings").map((c) => Object.fromEntries((c.args.changed as string[]).map((key) => [key, (c.args.settings as Record<string, unknown>)[key]])));
const activeName = (page: Page) => page.evaluate(() => (document.activeElement as HTMLElement | null)?.getAttribute("aria-label") ?? document.activeElement?.textContent?.trim() ?? "");

const kLooks = [
  ["light", "en"],
  ["dark", "en"],
  ["light", "de"],
  ["dark", "de"],
] as const;

describe("the appearance page", () => {
  it.each(kLooks)("%s, %s: tiles, accent and language look right and pass the accessibility check", async (theme, language) => {
    const page = await openPage({ section: "appearance", language, dark: theme === "dark", view: { systemBackdrop: true } });
    await page.locator(".theme-tile").first().waitFor();
    await shot(page, `settings-appearance-${theme}-${language}`);
    await axe(page, `settings-appearance-${theme}-${language}`);
  });

  it("arrow keys move and pick the theme; the language options read in their own language; Mica writes its value", async () => {
    const page = await openPage({ section: "appearance", view: { systemBackdrop: true } });
    const system = page.getByRole("radio", { name: "System" });
    await system.focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(saves).toEqual([{ theme: "light" }]);
    expect(await activeName(page)).toBe("Light");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(saves).toEqual([{ theme: "light" }, { theme: "system" }]);
    // Only the checked tile is in the tab order.
    expect(await page.locator('.theme-tile[tabindex="0"]').count()).toBe(1);

    const german = page.locator('.lang-option[lang="de"]');
    expect(await german.textContent()).toBe("Deutsch");
    await page.getByRole("switch", { name: "Mica" }).click();
    await expect.poll(() => saves().at(-1)).toEqual({ windowBackdrop: "mica" });
    await german.click();
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe("de");
    expect(await page.locator('.lang-option[lang="en"]').textContent()).toBe("English");
  });

  it("without Mica support neither the row nor its search entry exists", async () => {
    const page = await openPage({ section: "appearance" });
    await page.locator(".theme-tile").first().waitFor();
    expect(await page.locator('[data-search-id="appearance.backdrop"]').count()).toBe(0);
    await page.keyboard.press("Control+KeyF");
    await page.keyboard.type("mica");
    await page.locator(".settings-search[role='dialog']").getByRole("status").filter({ hasText: "No matches" }).waitFor();
  });
});

describe("the transforms page", () => {
  const row = (page: Page, id: string) => page.locator(`[data-search-id="transform.${id}"]`);

  it.each(kLooks)("%s, %s: pinned list, kinds and quick transforms look right and pass the accessibility check", async (theme, language) => {
    const page = await openPage({
      section: "transforms",
      language,
      dark: theme === "dark",
      settings: { pinnedTransforms: ["sortLines", "upper"], hiddenTransforms: ["lower", "numberLines"], quickTransforms: { text: "upper" } },
    });
    await row(page, "upper").waitFor();
    await shot(page, `settings-transforms-${theme}-${language}`);
    await axe(page, `settings-transforms-${theme}-${language}`);
  });

  it("hiding a pinned transform unpins it in the same save; pinning a hidden one shows it", async () => {
    const page = await openPage({ section: "transforms", settings: { pinnedTransforms: ["upper", "sortLines"], hiddenTransforms: ["lower"] } });
    await row(page, "upper").getByRole("switch", { name: "UPPERCASE" }).click();
    await expect.poll(saves).toEqual([{ hiddenTransforms: ["lower", "upper"], pinnedTransforms: ["sortLines"] }]);
    expect(await row(page, "upper").getAttribute("class")).toContain("transforms-row--off");
    // The pin of a hidden transform explains itself and does nothing.
    const pin = row(page, "lower").getByRole("button", { name: "Pin: lowercase" });
    expect(await pin.getAttribute("aria-disabled")).toBe("true");
    expect(await pin.getAttribute("title")).toBe("Turn it on to pin it");
    await row(page, "lower").getByRole("switch", { name: "lowercase" }).click();
    await expect.poll(() => saves().at(-1)).toEqual({ hiddenTransforms: ["upper"] });
    await row(page, "lower").getByRole("button", { name: "Pin: lowercase" }).click();
    await expect.poll(() => saves().at(-1)).toEqual({ pinnedTransforms: ["sortLines", "lower"] });
    await page.getByRole("button", { name: "Show all" }).click();
    await expect.poll(() => saves().at(-1)).toEqual({ hiddenTransforms: [] });
    expect(await page.getByRole("button", { name: "Show all" }).isDisabled()).toBe(true);
  });

  it("moving a pinned transform while the filter hides its neighbour passes the next visible one only", async () => {
    const page = await openPage({ section: "transforms", settings: { pinnedTransforms: ["trimLines", "upper", "sortLines", "numberLines"] } });
    await page.getByRole("searchbox", { name: "Search transforms" }).fill("lines");
    const pinned = page.locator(".transforms-pinned-row");
    await expect.poll(() => pinned.allTextContents().then((all) => all.length)).toBe(3);
    await page.getByRole("button", { name: "Move down: Trim lines" }).click();
    await expect.poll(saves).toEqual([{ pinnedTransforms: ["upper", "sortLines", "trimLines", "numberLines"] }]);
    // Escape empties the filter; the whole list shows again.
    await page.getByRole("searchbox", { name: "Search transforms" }).press("Escape");
    await expect.poll(() => pinned.count()).toBe(4);
  });

  it("typing a category name keeps its whole section; the count says how many match", async () => {
    const page = await openPage({ section: "transforms" });
    await page.getByRole("searchbox", { name: "Search transforms" }).fill("lines");
    const names = page.locator(".transforms-row .row-card__title");
    await expect.poll(() => names.allTextContents()).toEqual(["Trim lines", "Sort lines", "Number lines"]);
    expect(await page.locator(".transforms-count").textContent()).toBe("3 of 15 match");
    await page.getByRole("searchbox", { name: "Search transforms" }).fill("zzz");
    await page.getByText("No matching transform").waitFor();
  });

  it("without quickTransforms the text kind's quick one is plainText; a click sets another at once and a failure takes it back", async () => {
    const page = await openPage({ section: "transforms", script: (p) => p.hold("transform_quick_set") });
    const plain = row(page, "plainText").getByRole("button", { name: "Quick transform: Without formatting" });
    expect(await plain.getAttribute("aria-pressed")).toBe("true");
    expect(await plain.getAttribute("title")).toBe("Quick transform (Ctrl+Shift+Enter)");
    const upper = row(page, "upper").getByRole("button", { name: "Quick transform: UPPERCASE" });
    expect(await upper.getAttribute("title")).toBe("Set as quick transform");
    program.answer("transform_quick_set", { error: "settings could not be saved" });
    await upper.click();
    await expect.poll(() => upper.getAttribute("aria-pressed")).toBe("true");
    expect(await plain.getAttribute("aria-pressed")).toBe("false");
    expect(program.calls("transform_quick_set").map((c) => c.args)).toEqual([{ kind: "text", id: "upper" }]);
    program.release("transform_quick_set");
    await expect.poll(() => plain.getAttribute("aria-pressed")).toBe("true");
    // A generator has no quick transform.
    expect(await row(page, "newGuid").locator(".transforms-quick").count()).toBe(0);
  });

  it("by keyboard: the row's menu key opens its menu, which pins it", async () => {
    const page = await openPage({ section: "transforms" });
    await row(page, "sortLines").focus();
    await page.keyboard.press("Shift+F10");
    const menu = page.getByRole("group", { name: "Sort lines" });
    await menu.waitFor();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect.poll(saves).toEqual([{ pinnedTransforms: ["sortLines"] }]);
  });

  it("a failed load offers to load again", async () => {
    const page = await openPage({ section: "transforms", script: (p) => p.answer("transform_list", { error: "busy" }) });
    await page.getByRole("alert").filter({ hasText: "Could not load transforms" }).waitFor();
    program.answer("transform_list", { value: kCatalogue });
    await page.getByRole("button", { name: "Reload transforms" }).click();
    await row(page, "upper").waitFor();
  });
});
