// The main window's page in headless Chromium with a scripted program behind the loopback wire:
// the title bar, the placing lock, the settings screen with its routing and search, the general
// page and the update card, by keyboard and mouse, in both themes and languages, screenshotted
// and checked for accessibility.

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { FakeProgram } from "./fake_program";
import { axe, kDist, kTestPages, launchSheetBrowser, settingsView, shot } from "./sheet_harness";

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
  language?: string;
  dark?: boolean;
  query?: Record<string, string>;
  settings?: Record<string, unknown>;
  /** Fields of the settings view beside `settings`. */
  view?: Record<string, unknown>;
  capabilities?: Record<string, unknown>;
  welcome?: boolean | { error: string };
  update?: Record<string, unknown>;
  counts?: { total: number; saved: number };
  placing?: boolean;
  /** The test page instead of the product's. */
  sheet?: boolean;
  hold?: string[];
  viewport?: { width: number; height: number };
}

const kVersion = "0.2.4-beta.7";

/** The settings answers: saves take only the keys they name and come back as an event. */
function scriptProgram(p: FakeProgram, options: OpenOptions) {
  stored = { theme: "system", language: options.language ?? "en", accent: "quillmere", maxClips: 5000, deleteAfterMinutes: null, queueShown: 3, clearMoments: {}, ...options.settings };
  view = { recoveredHistory: null, retentionDays: null, systemBackdrop: false, ruleTemplates: [], ...options.view };
  const answer = () => ({ ...settingsView(stored), ...view });
  p.answer("get_settings", answer)
    .answer("save_settings", (args) => {
      const sent = args.settings as Record<string, unknown>;
      for (const key of args.changed as string[]) stored[key] = sent[key];
      program.emit(null, "settings:changed", answer());
      return answer();
    })
    .answer("app_capabilities", { value: options.capabilities ?? { channel: "beta", sync: false } })
    .answer("feedback_details", { value: { version: "0.2.3", os: "Windows 11" } })
    .answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } })
    .answer("plugin:app|version", { value: kVersion })
    .answer("plugin:window|is_maximized", { value: false })
    .answer("welcome_pending", typeof options.welcome === "object" ? options.welcome : { value: options.welcome ?? false })
    .answer("update_status", { value: options.update ?? { state: "idle" } })
    .answer("library_counts", { value: options.counts ?? { total: 120, saved: 4 } })
    .answer("popup_placing_state", { value: options.placing ?? false })
    .answer("transform_list", { value: [{ id: "upper", category: "casing", i18nKey: "transform.uppercase", input: "text", editsText: true }] });
  for (const command of options.hold ?? []) p.hold(command);
}

async function openMain(options: OpenOptions = {}): Promise<Page> {
  program = await FakeProgram.start(options.sheet ? kTestPages : kDist);
  scriptProgram(program, options);
  await context?.close();
  context = await browser.newContext({
    locale: "en-US",
    viewport: options.viewport ?? { width: 1100, height: 760 },
    colorScheme: options.dark ? "dark" : "light",
  });
  const page = await context.newPage();
  await page.goto(program.pageAddress("settings", options.sheet ? "test-pages/main-window.html" : "index.html", options.query));
  await page.locator(".main-window").waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(options.language ?? "en");
  return page;
}

const settingsScreen = (page: Page) => page.locator('.main-window[data-screen="settings"] .settings-content .settings-page__title');

describe("the main window in both themes and languages", () => {
  it.each([
    ["light", "en"],
    ["dark", "en"],
    ["light", "de"],
    ["dark", "de"],
  ])("%s, %s: the general page, the search, the lock and the update card look right and pass the accessibility check", async (theme, language) => {
    const page = await openMain({ language, dark: theme === "dark", query: { area: "settings" }, update: { state: "available", version: "2.1.5-preview.2" } });
    const name = `${theme}-${language}`;
    await settingsScreen(page).waitFor();
    await page.locator(".update-card").waitFor();
    await page.locator(".titlebar__version").waitFor();
    await shot(page, `main-general-${name}`);
    await axe(page, `main-general-${name}`);
  });
});

/** Sends an event once the page listens to it. */
async function emit(event: string, payload: unknown) {
  await expect.poll(() => program.listeners(event)).toContain("settings");
  program.emit("settings", event, payload);
}

const calls = (command: string) => program.calls(command);
const activeText = (page: Page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
const activeClass = (page: Page) => page.evaluate(() => (document.activeElement as HTMLElement | null)?.className ?? "");
const pageTitle = (page: Page) => settingsScreen(page).textContent();

describe("routing", () => {
  it("a page address without a screen opens the library; one with a section opens the settings there", async () => {
    let page = await openMain();
    await page.locator(".library-view").waitFor();
    expect(await page.locator(".main-window").getAttribute("data-screen")).toBe("library");
    await shot(page, "main-library-light-en");
    await axe(page, "main-library");
    await context?.close();
    context = null;
    await program.close();
    page = await openMain({ query: { section: "keys" }, capabilities: { channel: "beta", sync: true } });
    await expect.poll(() => pageTitle(page)).toBe("Shortcuts");
  });

  it.each([
    ["sync without the capability", { section: "sync" }, "General"],
    ["an unknown section", { section: "nowhere" }, "General"],
    ["an unknown intent", { area: "settings", intent: "deleteEverything" }, "General"],
  ])("%s shows General", async (_, query, title) => {
    const page = await openMain({ query });
    await expect.poll(() => pageTitle(page)).toBe(title);
    expect(await page.locator(".dialog").count()).toBe(0);
  });

  it("sync shows once the capabilities report it", async () => {
    const page = await openMain({ query: { section: "sync" }, capabilities: { channel: "beta", sync: true }, hold: ["app_capabilities"] });
    // The sync page shows nothing until its first view has arrived.
    program.answer("sync_view", { value: { isPaused: false, devices: [], pairing: null, showingCode: [], historyDayChoices: [7] } });
    await expect.poll(() => pageTitle(page)).toBe("General");
    program.release("app_capabilities");
    await expect.poll(() => pageTitle(page)).toBe("Sync");
  });

  it("a late welcome answer after a navigate keeps the welcome away", async () => {
    const page = await openMain({ welcome: true, hold: ["welcome_pending"] });
    await page.locator(".settings-startup [role='status']").waitFor();
    await emit("settings:navigate", { section: "appearance" });
    await expect.poll(() => pageTitle(page)).toBe("Appearance");
    program.release("welcome_pending");
    await expect.poll(() => calls("welcome_pending").length).toBe(1);
    await page.waitForTimeout(50);
    expect(await page.locator(".welcome-page").count()).toBe(0);
    expect(await pageTitle(page)).toBe("Appearance");
  });

  it("the welcome stays while it is pending, whatever main:show asks, and a finished one does not come back", async () => {
    const page = await openMain({ welcome: true });
    await page.locator(".welcome-page").waitFor();
    await emit("main:show", { area: "library" });
    await page.waitForTimeout(50);
    expect(await page.locator(".main-window").getAttribute("data-screen")).toBe("settings");
    // The welcome was finished: the program hid the window and shows it again.
    program.answer("welcome_pending", { value: false });
    await emit("main:visible", false);
    await emit("main:visible", true);
    await expect.poll(() => page.locator(".main-window").getAttribute("data-screen")).toBe("library");
    expect(await page.locator(".welcome-page").count()).toBe(0);
  });

  it("hiding and showing returns to General with the page's state dropped", async () => {
    const page = await openMain({ query: { area: "settings" } });
    await settingsScreen(page).waitFor();
    await page.getByRole("button", { name: /Delete automatically/ }).click();
    await page.getByRole("group", { name: "Delete automatically" }).waitFor();
    await page.getByRole("navigation", { name: "Settings" }).getByRole("button", { name: "Privacy" }).click();
    await expect.poll(() => pageTitle(page)).toBe("Privacy");
    await emit("main:visible", false);
    await emit("main:visible", true);
    await expect.poll(() => pageTitle(page)).toBe("General");
    expect(await page.getByRole("button", { name: /Delete automatically/ }).getAttribute("aria-expanded")).toBe("false");
  });

  it("a failed welcome check offers Try again; the settings' load and save failures show their banners", async () => {
    const page = await openMain({ welcome: { error: "no such command" } });
    await page.getByRole("alert").filter({ hasText: "could not finish loading" }).waitFor();
    program.answer("welcome_pending", { value: false });
    await page.getByRole("button", { name: "Try again" }).click();
    await expect.poll(() => page.locator(".main-window").getAttribute("data-screen")).toBe("library");

    await page.getByRole("button", { name: "Settings", exact: true }).click();
    await settingsScreen(page).waitFor();
    program.answer("save_settings", { error: "disk full" });
    await page.getByRole("switch", { name: "Start with Windows" }).click();
    await page.getByRole("alert").filter({ hasText: "could not be saved" }).waitFor();
    expect(await page.getByRole("switch", { name: "Start with Windows" }).getAttribute("aria-checked")).toBe("false");
  });

  it("a reveal is answered with the same showing after the next paint", async () => {
    const page = await openMain();
    await emit("main:reveal", { showing: 7 });
    await expect.poll(() => calls("main_view_ready").map((c) => c.args)).toEqual([{ showing: 7 }]);
    await emit("settings:navigate", { section: "keys" });
    await emit("main:reveal", { showing: 8 });
    await expect.poll(() => calls("main_view_ready").map((c) => c.args.showing)).toEqual([7, 8]);
    expect(await page.locator(".main-window").getAttribute("data-screen")).toBe("settings");
  });

  it("F1 opens the help page of the shown section, or the main window's in the library", async () => {
    const page = await openMain({ query: { section: "keys" } });
    await expect.poll(() => pageTitle(page)).toBe("Shortcuts");
    await page.keyboard.press("F1");
    await expect.poll(() => calls("plugin:opener|open_url").map((c) => String(c.args.url))).toEqual([expect.stringMatching(/\/shortcuts$/)]);
    await page.getByRole("button", { name: "Back to clips" }).click();
    await page.keyboard.press("F1");
    await expect.poll(() => calls("plugin:opener|open_url").map((c) => String(c.args.url)).at(-1)).toMatch(/\/main-window(#help-[a-z-]+)?$/);
  });

  it("the focus follows a change of screen when it was lost", async () => {
    const page = await openMain();
    await page.locator(".library-nav__settings").waitFor();
    // The title bar's three buttons come first, then the library's New clip.
    for (let i = 0; i < 4; i++) await page.keyboard.press("Tab");
    expect(await activeClass(page)).toContain("library-nav__new");
    await page.locator(".library-nav__settings").focus();
    await page.keyboard.press("Enter");
    await settingsScreen(page).waitFor();
    await expect.poll(() => activeText(page)).toBe("General");
    await page.keyboard.press("Shift+Tab");
    expect(await activeText(page)).toBe("Back to clips");
    await page.keyboard.press("Enter");
    await expect.poll(() => activeClass(page)).toContain("library-nav__settings");
    // A program's request with the focus lost lands on the current section.
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
    await emit("settings:navigate", { section: "browser" });
    await expect.poll(() => activeText(page)).toBe("Browser");
  });
});

const dialog = (page: Page) => page.locator(".settings-search[role='dialog']");
const options = (page: Page) => dialog(page).getByRole("option");
const optionLabels = (page: Page) => options(page).evaluateAll((all) => all.map((o) => o.getAttribute("aria-label")));
const activeOption = (page: Page) => dialog(page).locator(".settings-search__option--active").getAttribute("aria-label");

async function openSearch(page: Page, query: string) {
  await page.keyboard.press("Control+KeyF");
  await dialog(page).waitFor();
  await page.keyboard.type(query);
}

describe("the settings search", () => {
  it("Ctrl+F opens it with the input focused; keys move with wrap-around; Escape closes and gives the focus back", async () => {
    const page = await openMain({ query: { area: "settings" } });
    await settingsScreen(page).waitFor();
    await page.getByRole("button", { name: "Search settings (Ctrl+F)" }).focus();
    await page.keyboard.press("Enter");
    await dialog(page).waitFor();
    expect(await page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("combobox");
    // The empty query offers the common entries.
    expect(await dialog(page).locator(".settings-search__caption").allTextContents()).toEqual(["Common"]);
    await page.keyboard.type("hotky");
    const labels = await optionLabels(page);
    expect(labels).toHaveLength(12);
    expect(labels.every((label) => label?.endsWith("Shortcuts") || label?.includes("Shortcuts ›"))).toBe(true);
    await page.keyboard.press("ArrowUp");
    expect(await activeOption(page)).toBe(labels[labels.length - 1]);
    await page.keyboard.press("ArrowDown");
    expect(await activeOption(page)).toBe(labels[0]);
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("combobox");
    await page.keyboard.press("Escape");
    expect(await dialog(page).count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Search settings (Ctrl+F)");
    expect(await pageTitle(page)).toBe("General");
  });

  it("a German word in the English interface finds the history entries; nothing found says so", async () => {
    const page = await openMain({ query: { area: "settings" } });
    await settingsScreen(page).waitFor();
    await openSearch(page, "verlauf");
    expect(await optionLabels(page)).toEqual(expect.arrayContaining(["Clear the history, General", "Clips in the history, General › Delete automatically"]));
    await dialog(page).getByRole("combobox").fill("qqqxz");
    await dialog(page).getByRole("status").filter({ hasText: "No matches" }).waitFor();
  });

  it("a pick unfolds the setting, focuses it, flashes it, and becomes a recent pick", async () => {
    const page = await openMain({ query: { area: "settings" } });
    await settingsScreen(page).waitFor();
    await openSearch(page, "clips in the");
    await page.keyboard.press("Enter");
    const field = page.getByRole("spinbutton", { name: "Clips in the history" });
    await expect.poll(() => page.evaluate(() => (document.activeElement as HTMLElement | null)?.getAttribute("aria-label"))).toBe("Clips in the history");
    expect(await field.isVisible()).toBe(true);
    expect(await page.locator('[data-search-id="general.maxClips"]').getAttribute("data-search-flash")).toBe("");
    await page.keyboard.press("Control+KeyF");
    await dialog(page).waitFor();
    expect(await dialog(page).locator(".settings-search__caption").allTextContents()).toEqual(["Recent", "Common"]);
    expect((await optionLabels(page))[0]).toBe("Clips in the history, General › Delete automatically");
  });

  it("a pick in another section opens it; an excluded app named <b>x</b> is found and shown as text", async () => {
    const page = await openMain({ query: { area: "settings" }, settings: { excludedApps: [{ name: "<b>x</b>" }] } });
    await settingsScreen(page).waitFor();
    await openSearch(page, "<b>x");
    const first = options(page).first();
    expect(await first.getAttribute("aria-label")).toBe("<b>x</b>, Privacy › Excluded applications");
    expect(await first.locator(".settings-search__title").textContent()).toBe("<b>x</b>");
    expect(await first.locator(".settings-search__title b").allTextContents()).toEqual(["b>x"]);
    await first.click();
    await expect.poll(() => pageTitle(page)).toBe("Privacy");
  });

  it("Ctrl+F with a confirmation open does nothing", async () => {
    const page = await openMain({ query: { area: "settings" } });
    await settingsScreen(page).waitFor();
    await page.getByRole("button", { name: "Clear", exact: true }).click();
    await page.getByRole("dialog", { name: "Clear the history?" }).waitFor();
    await page.keyboard.press("Control+KeyF");
    await page.waitForTimeout(50);
    expect(await dialog(page).count()).toBe(0);
  });

  it.each([
    ["the Windows history row is missing: it lands on the hand-off row", "windows clipboard", "privacy.handoff"],
    ["an excluded site in a folded list: it unfolds it", "mail.example", "privacy.site.mail.example"],
    ["a transform while the filter holds text: it clears the filter", "uppercase", "transform.upper"],
  ])("a jump where %s", async (_, query, landed) => {
    const page = await openMain({ sheet: true, query: { section: "transforms" }, settings: { excludedSites: ["bank.example", "mail.example"] } });
    await settingsScreen(page).waitFor();
    await page.getByTestId("transform-filter").fill("sha");
    await openSearch(page, query);
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => document.querySelector("[data-search-flash]")?.getAttribute("data-search-id"))).toBe(landed);
    expect(await page.locator(`[data-search-id="${landed}"]`).isVisible()).toBe(true);
    const focused = await page.evaluate(() => document.activeElement?.closest("[data-search-id]")?.getAttribute("data-search-id"));
    expect(focused).toBe(landed);
  });

  it.each([
    ["light", "en"],
    ["dark", "de"],
    ["dark", "en"],
    ["light", "de"],
  ])("%s, %s: the dialog looks right and passes the accessibility check", async (theme, language) => {
    const page = await openMain({ language, dark: theme === "dark", query: { area: "settings" } });
    await settingsScreen(page).waitFor();
    await openSearch(page, language === "de" ? "verlauf" : "history");
    await page.keyboard.press("ArrowDown");
    await shot(page, `main-search-${theme}-${language}`);
    await axe(page, `main-search-${theme}-${language}`);
  });
});

const saves = () => calls("save_settings").map((c) => Object.fromEntries((c.args.changed as string[]).map((key) => [key, (c.args.settings as Record<string, unknown>)[key]])));

async function openGeneral(options: OpenOptions = {}) {
  const page = await openMain({ query: { area: "settings" }, ...options });
  await expect.poll(() => pageTitle(page)).toBe(options.language === "de" ? "Allgemein" : "General");
  await page.locator('[data-search-id="general.clearHistory"]').waitFor();
  return page;
}

async function unfoldAutoDelete(page: Page) {
  await page.getByRole("button", { name: /Delete automatically/ }).click();
  await page.getByRole("group", { name: "Delete automatically" }).waitFor();
}

describe("the general page", () => {
  it("raising the limit saves without asking; lowering asks only for a count above 0; Cancel restores the stored value", async () => {
    const page = await openGeneral();
    program.answer("history_prune_count", { value: 37 });
    await unfoldAutoDelete(page);
    const field = page.getByRole("spinbutton", { name: "Clips in the history" });
    await field.fill("6000");
    await field.press("Enter");
    await expect.poll(saves).toEqual([{ maxClips: 6000 }]);
    expect(calls("history_prune_count")).toHaveLength(0);

    await field.fill("200");
    await field.press("Enter");
    const question = page.getByRole("dialog", { name: "Delete 37 clips?" });
    await question.waitFor();
    expect(calls("history_prune_count").map((c) => c.args)).toEqual([{ maxClips: 200, deleteAfterMinutes: null }]);
    expect(await question.textContent()).toContain("They are the oldest beyond 200.");
    await shot(page, "main-prune-light-en");
    await axe(page, "main-prune-light-en");
    await question.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => field.inputValue()).toBe("6000");
    expect(saves()).toHaveLength(1);

    program.answer("history_prune_count", { value: 0 });
    await field.fill("1000");
    await field.press("Enter");
    await expect.poll(saves).toEqual([{ maxClips: 6000 }, { maxClips: 1000 }]);

    program.answer("history_prune_count", { error: "database is locked" });
    await page.getByRole("combobox", { name: "Maximum age" }).selectOption("1440");
    await page.getByRole("dialog", { name: "Delete clips?" }).waitFor();
    expect(await page.getByRole("combobox", { name: "Maximum age" }).inputValue()).toBe("1440");
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await expect.poll(() => saves().at(-1)).toEqual({ maxClips: 1000, deleteAfterMinutes: 1440 });
  });

  it("a 30-day organisation limit disables the 90-day choice and names the limit for Unlimited", async () => {
    const page = await openGeneral({ view: { retentionDays: 30 } });
    await unfoldAutoDelete(page);
    const select = page.getByRole("combobox", { name: "Maximum age" });
    const choices = await select.locator("option").evaluateAll((all) => all.map((o) => [(o as HTMLOptionElement).value, o.textContent, (o as HTMLOptionElement).disabled]));
    expect(choices).toEqual([
      ["0", "Organisation limit: 30 days", false],
      ["60", "1 hour", false],
      ["1440", "1 day", false],
      ["10080", "7 days", false],
      ["43200", "30 days", false],
      ["129600", "90 days", true],
    ]);
    await page.getByText("Your organisation deletes clips after 30 days, saved ones included.").waitFor();
  });

  it.each([
    ["the beta", { channel: "beta" }, [], { autoUpdateCheck: false }, "true", "true", "Always current in the beta"],
    ["a stable build", { channel: "stable" }, [], { autoUpdateCheck: false }, "false", undefined, undefined],
    ["an organisation's policy", { channel: "stable" }, ["updateMode"], {}, "false", "true", "Managed by your organisation"],
  ])("in %s the update switch reads as it should", async (_, capabilities, managed, settings, checked, held, hint) => {
    const page = await openGeneral({ capabilities: { ...capabilities, sync: false }, settings, view: { managed } });
    const toggle = page.getByRole("switch", { name: "Look for updates automatically" });
    await expect.poll(() => toggle.getAttribute("aria-checked")).toBe(checked);
    expect(await toggle.getAttribute("aria-disabled")).toBe(held ?? null);
    expect(await toggle.getAttribute("title")).toBe(hint ?? null);
    await toggle.focus();
    await page.keyboard.press("Space");
    if (held) {
      await page.waitForTimeout(50);
      expect(saves()).toEqual([]);
    } else await expect.poll(saves).toEqual([{ autoUpdateCheck: true }]);
  });

  it("Check now: a failed check says so; a check that finds nothing says the program is current", async () => {
    const page = await openGeneral();
    program.answer("update_check", { value: { state: "failed" } });
    await page.getByRole("button", { name: "Check now" }).click();
    await page.getByRole("alert").filter({ hasText: "Could not look for updates" }).waitFor();
    program.answer("update_check", () => {
      program.emit("settings", "update:changed", { state: "checking" });
      return { state: "idle" };
    });
    await page.getByRole("button", { name: "Check now" }).click();
    await emit("update:changed", { state: "idle" });
    await page.getByText("Quillmere is up to date").waitFor();
  });

  it("only saved clips leave Clear inert; otherwise it clears with an undo that Ctrl+Z also runs", async () => {
    const page = await openGeneral({ counts: { total: 4, saved: 4 } });
    const clear = page.getByRole("button", { name: "Clear", exact: true });
    await expect.poll(() => clear.getAttribute("aria-disabled")).toBe("true");
    expect(await clear.getAttribute("title")).toBe("Nothing to clear");
    await clear.click({ force: true });
    await page.waitForTimeout(50);
    expect(await page.getByRole("dialog").count()).toBe(0);

    program.answer("library_counts", { value: { total: 9, saved: 2 } });
    await emit("clips:changed", null);
    await expect.poll(() => clear.getAttribute("aria-disabled")).toBe(null);
    program.answer("clear_history_undoable", { value: { deleted: 7, failed: 0, undoable: 7, undoUntil: Date.now() + 60_000 } });
    program.answer("undo_delete", { value: { restored: 7, failed: 0 } });
    await clear.click();
    const confirm = page.getByRole("dialog", { name: "Clear the history?" });
    await confirm.waitFor();
    await shot(page, "main-clear-light-en");
    await confirm.getByRole("button", { name: "Clear the history" }).click();
    await page.locator(".toast").filter({ hasText: "7 clips deleted" }).waitFor();
    await page.keyboard.press("Control+KeyZ");
    await page.locator(".toast").filter({ hasText: "7 clips restored" }).waitFor();
    expect(calls("undo_delete")).toHaveLength(1);
    await page.keyboard.press("Control+KeyZ");
    await page.waitForTimeout(50);
    expect(calls("undo_delete")).toHaveLength(1);
  });

  it("a failed clearing keeps the dialog with its alert; the intent from the address opens it", async () => {
    const page = await openGeneral({ query: { intent: "confirmClearHistory" } });
    const confirm = page.getByRole("dialog", { name: "Clear the history?" });
    await confirm.waitFor();
    program.answer("clear_history_undoable", { value: { deleted: 0, failed: 3, undoable: 0, undoUntil: 0 } });
    await confirm.getByRole("button", { name: "Clear the history" }).click();
    await confirm.getByRole("alert").filter({ hasText: "Could not clear the history" }).waitFor();
    await axe(page, "main-clear-failed");
    await page.keyboard.press("Escape");
    expect(await confirm.count()).toBe(0);
  });

  it("the intent to show the recovered history scrolls to its notice and focuses it", async () => {
    const page = await openGeneral({ query: { intent: "showRecoveredHistory" }, view: { recoveredHistory: "C:\\Users\\me\\recovered" }, viewport: { width: 1100, height: 500 } });
    await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toBe("recovered-history");
    // At its top, or as far as the content scrolls.
    const place = await page.evaluate(() => {
      const content = document.querySelector(".settings-content")!;
      const top = Math.round(document.querySelector(".recovered-history")!.getBoundingClientRect().top - content.getBoundingClientRect().top);
      return { top, scrolled: content.scrollTop > 0, atEnd: Math.abs(content.scrollTop + content.clientHeight - content.scrollHeight) <= 1 };
    });
    expect(place.scrolled).toBe(true);
    expect(place.top === 0 || place.atEnd).toBe(true);
  });

  it("Exit, Adjust and the recovered history's folder show their failures", async () => {
    const page = await openGeneral({ view: { recoveredHistory: "C:\\Users\\me\\AppData\\Local\\Quillmere\\recovered-2026" } });
    program.answer("app_quit", { error: "no event loop" }).answer("popup_begin_placing", { error: "no popup" }).answer("open_recovered_history", { error: "no history was set aside in this session" });
    await page.getByRole("button", { name: "Exit", exact: true }).click();
    await page.getByRole("alert").filter({ hasText: "Could not exit Quillmere" }).waitFor();
    await page.getByRole("button", { name: "Adjust: Popup position" }).click();
    await page.getByRole("alert").filter({ hasText: "Could not open position selection" }).waitFor();
    await page.getByRole("button", { name: "Open folder" }).click();
    await page.getByRole("alert").filter({ hasText: "The folder could not be opened" }).waitFor();
    expect(calls("app_quit")).toHaveLength(1);
    expect(calls("popup_begin_placing")).toHaveLength(1);
    await shot(page, "main-general-failures-light-en");
    await axe(page, "main-general-failures");
  });

  it("every control answers the keyboard alone", async () => {
    const page = await openGeneral();
    const focusedLabel = () => page.evaluate(() => { const a = document.activeElement as HTMLInputElement | null; return (a?.getAttribute("aria-label") ?? a?.labels?.[0]?.textContent ?? a?.textContent ?? "").trim(); });
    const tabTo = async (label: string) => {
      for (let i = 0; i < 40 && !(await focusedLabel()).startsWith(label); i++) await page.keyboard.press("Tab");
      expect(await focusedLabel()).toMatch(new RegExp(`^${label}`));
    };
    await tabTo("Start with Windows");
    await page.keyboard.press("Space");
    await tabTo("Number of clips in the window");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Tab");
    await tabTo("Keep the pasted clip on the clipboard");
    await page.keyboard.press("Space");
    await tabTo("Delete automatically");
    await page.keyboard.press("Enter");
    await tabTo("Clips in the history");
    await page.keyboard.press("PageUp");
    await tabTo("Maximum age");
    await tabTo("Empty the history automatically");
    await page.keyboard.press("Enter");
    await tabTo("Shut down");
    await page.keyboard.press("Space");
    await expect.poll(saves).toEqual([
      { autostart: true },
      { queueShown: 4 },
      { restoreClipboardAfterPaste: false },
      { maxClips: 6000 },
      { clearMoments: { shutdown: true, restart: false, lockOrSignOut: false, sleep: false, quit: false } },
    ]);
    await tabTo("Clear");
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Clear the history?" }).waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(focusedLabel).toBe("Clear");
  });
});

describe("the title bar", () => {
  async function press(page: Page, selector: string, moves: [number, number][]) {
    const box = (await page.locator(selector).boundingBox())!;
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (const [dx, dy] of moves) await page.mouse.move(x + dx, y + dy);
    await page.mouse.up();
  }

  it("shows the program's version; a 3 px move neither drags nor maximises, 4 px drags", async () => {
    const page = await openMain();
    expect(await page.locator(".titlebar__version").textContent()).toBe(`v${kVersion}`);
    await press(page, ".titlebar__drag", [[3, 0], [0, 3], [-3, -3]]);
    await page.waitForTimeout(50);
    expect(calls("plugin:window|start_dragging")).toHaveLength(0);
    expect(calls("window_toggle_maximize")).toHaveLength(0);
    await press(page, ".titlebar__drag", [[0, 4]]);
    await expect.poll(() => calls("plugin:window|start_dragging").length).toBe(1);
    expect(calls("window_toggle_maximize")).toHaveLength(0);
  });

  it("a double click on the title toggles maximise, on a window button it does not; the label follows the window", async () => {
    const page = await openMain();
    await page.locator(".titlebar__title").dblclick();
    await expect.poll(() => calls("window_toggle_maximize").map((c) => c.args)).toEqual([{ label: "settings" }]);
    await page.getByRole("button", { name: "Minimize" }).dblclick();
    await expect.poll(() => calls("window_minimize").length).toBe(2);
    expect(calls("window_toggle_maximize")).toHaveLength(1);
    program.answer("plugin:window|is_maximized", { value: true });
    await emit("window:resized", null);
    await page.getByRole("button", { name: "Restore" }).waitFor();
    await page.getByRole("button", { name: "Close" }).click();
    await expect.poll(() => calls("window_close").map((c) => c.args)).toEqual([{ label: "settings" }]);
  });

  it("a right click on the title opens the system menu, on a window button nothing", async () => {
    const page = await openMain();
    await page.getByRole("button", { name: "Minimize" }).click({ button: "right" });
    await page.waitForTimeout(50);
    expect(calls("window_system_menu")).toHaveLength(0);
    await page.locator(".titlebar__title").click({ button: "right" });
    await expect.poll(() => calls("window_system_menu").map((c) => c.args)).toEqual([{ label: "settings" }]);
    expect(await page.locator(".ctx-menu").count()).toBe(0);
  });

  it("with a select's list open, a press on the bar only closes it", async () => {
    const page = await openGeneral();
    await unfoldAutoDelete(page);
    await page.getByRole("combobox", { name: "Maximum age" }).click();
    const listOpen = () => page.evaluate(() => document.querySelector("select:open") !== null);
    expect(await listOpen()).toBe(true);
    await press(page, ".titlebar__drag", [[0, 10]]);
    await expect.poll(listOpen).toBe(false);
    expect(calls("plugin:window|start_dragging")).toHaveLength(0);
  });
});

describe("the placing lock", () => {
  const veil = (page: Page) => page.locator(".placing-lock");
  const focusedIn = (page: Page) => page.evaluate(() => (document.activeElement as HTMLElement | null)?.className ?? "");

  it("locks everything but the title bar, keeps Tab on the note, cancels with Escape on release, lets Alt+F4 pass", async () => {
    const page = await openGeneral();
    await page.getByRole("switch", { name: "Start with Windows" }).focus();
    await emit("popup:placing-state", { monitor: 1 });
    await veil(page).waitFor();
    expect(await focusedIn(page)).toBe("placing-lock__note");
    expect(await page.locator(".settings-view").evaluate((el) => el.closest("[inert]") !== null)).toBe(true);
    expect(await page.locator(".titlebar").evaluate((el) => el.closest("[inert]") !== null)).toBe(false);
    await shot(page, "main-lock-light-en");
    await axe(page, "main-lock-light-en");
    for (const expected of ["btn btn--secondary", "placing-lock__note", "btn btn--secondary"]) {
      await page.keyboard.press("Tab");
      expect(await focusedIn(page)).toBe(expected);
    }
    await page.keyboard.press("Shift+Tab");
    expect(await focusedIn(page)).toBe("placing-lock__note");
    const prevented = (init: { key: string; code: string; altKey?: boolean }) =>
      page.evaluate((i) => {
        const e = new KeyboardEvent("keydown", { ...i, bubbles: true, cancelable: true });
        document.activeElement!.dispatchEvent(e);
        return e.defaultPrevented;
      }, init);
    expect(await prevented({ key: "F4", code: "F4", altKey: true })).toBe(false);
    expect(await prevented({ key: "Alt", code: "AltLeft", altKey: true })).toBe(false);
    expect(await prevented({ key: "a", code: "KeyA" })).toBe(true);
    await page.keyboard.down("Escape");
    await page.waitForTimeout(50);
    expect(calls("popup_cancel_placing")).toHaveLength(0);
    program.answer("popup_placing_state", { value: false });
    await page.keyboard.up("Escape");
    await expect.poll(() => calls("popup_cancel_placing").length).toBe(1);
    await expect.poll(() => veil(page).count()).toBe(0);
    expect(await page.locator(".settings-view").evaluate((el) => el.closest("[inert]") !== null)).toBe(false);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Start with Windows");
  });

  it("the title bar's buttons work under the veil; a click on the veil resumes placing", async () => {
    const page = await openMain({ placing: true });
    await veil(page).waitFor();
    await page.getByRole("button", { name: "Minimize" }).click();
    await expect.poll(() => calls("window_minimize").length).toBe(1);
    await veil(page).click({ position: { x: 20, y: 20 } });
    await expect.poll(() => calls("popup_begin_placing").length).toBe(1);
  });

  it("an end of placing while a resume waits for the state keeps the popup from placing again", async () => {
    const page = await openMain({ placing: true });
    await veil(page).waitFor();
    const asked = calls("popup_placing_state").length;
    program.hold("popup_placing_state");
    await veil(page).click({ position: { x: 20, y: 20 } });
    await expect.poll(() => calls("popup_placing_state").length).toBe(asked + 1);
    await emit("popup:placing-ended", { saved: true });
    await expect.poll(() => veil(page).count()).toBe(0);
    program.release("popup_placing_state");
    await page.waitForTimeout(100);
    expect(calls("popup_begin_placing")).toHaveLength(0);
  });

  it.each([
    ["dark", "de"],
    ["light", "de"],
    ["dark", "en"],
  ])("%s, %s: the veil looks right", async (theme, language) => {
    const page = await openMain({ language, dark: theme === "dark", placing: true, query: { area: "settings" } });
    await veil(page).waitFor();
    await settingsScreen(page).waitFor({ state: "attached" });
    await shot(page, `main-lock-${theme}-${language}`);
    await axe(page, `main-lock-${theme}-${language}`);
  });
});

describe("the update card", () => {
  const card = (page: Page) => page.locator(".update-card");

  it.each([
    [{ state: "checking", startup: true }, "Looking for updates …"],
    [{ state: "checking" }, null],
    [{ state: "idle" }, null],
    [{ state: "downloading", version: "2.1.5-beta", percent: 42 }, "Update 2.1.5Downloading · 42 %"],
  ])("%o shows %s", async (status, text) => {
    const page = await openGeneral({ update: status });
    await page.waitForTimeout(100);
    if (text === null) expect(await card(page).count()).toBe(0);
    else expect(await card(page).textContent()).toBe(text);
    if (status.state === "downloading") expect(await card(page).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("42");
  });

  it("a preview reads without its suffix and its notes open at its minor release", async () => {
    const page = await openGeneral({ update: { state: "available", version: "2.1.5-preview.2" } });
    expect(await card(page).getByRole("heading").textContent()).toBe("Update 2.1.5");
    await card(page).getByRole("button", { name: "What's new?" }).click();
    await expect.poll(() => calls("plugin:opener|open_url").map((c) => String(c.args.url))).toEqual([expect.stringMatching(/#v2-1-0$/)]);
    await card(page).getByRole("button", { name: "Download" }).click();
    await expect.poll(() => calls("update_download").length).toBe(1);
  });

  it("a failed restart offers Try again and the manual download", async () => {
    const page = await openGeneral({ update: { state: "ready", version: "2.1.5-beta" }, language: "en" });
    program.answer("update_restart", { error: "the installer did not start" });
    await card(page).getByRole("button", { name: "Restart" }).click();
    await card(page).getByRole("alert").filter({ hasText: "Installing didn't work." }).waitFor();
    await shot(page, "main-update-failed-light-en");
    await axe(page, "main-update-failed");
    await card(page).getByRole("button", { name: "Try again" }).click();
    await expect.poll(() => calls("update_restart").length).toBe(2);
    await card(page).getByRole("button", { name: "Download manually in the browser" }).click();
    await expect.poll(() => calls("plugin:opener|open_url").length).toBe(1);
    expect(String(calls("plugin:opener|open_url")[0].args.url)).toMatch(/^https:\/\//);
  });
});

describe("the banners in both themes and languages", () => {
  it.each([
    ["light", "en"],
    ["dark", "de"],
    ["dark", "en"],
    ["light", "de"],
  ])("%s, %s: the start's failure and the save failure look right and pass the accessibility check", async (theme, language) => {
    let page = await openMain({ language, dark: theme === "dark", welcome: { error: "no such command" } });
    await page.locator(".settings-startup [role='alert']").waitFor();
    await shot(page, `main-startup-failed-${theme}-${language}`);
    await axe(page, `main-startup-failed-${theme}-${language}`);
    page = await openGeneral({ language, dark: theme === "dark" });
    program.answer("save_settings", { error: "disk full" });
    await page.locator('[data-search-id="general.autostart"] [role="switch"]').click();
    await page.locator(".settings-banner[role='alert']").waitFor();
    await shot(page, `main-save-failed-${theme}-${language}`);
    await axe(page, `main-save-failed-${theme}-${language}`);
  });
});
