// The first-run welcome page of the main window in headless Chromium, against a scripted program
// with the documented answers of the Windows-history, browser and welcome commands: where the
// popup opens and its own placing, the import that must succeed before Windows' history goes off,
// the Explorer question asked once, keyboard only, both themes and languages, screenshots and the
// accessibility check.

import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import type { FakeProgram } from "./fake_program";
import { kLooks, openSettingsPage, type SettingsPageOptions } from "./settings_page_fixture";
import { axe, launchSheetBrowser, shot } from "./sheet_harness";

let browser: Browser;
let program: FakeProgram;
let stored: () => Record<string, unknown>;
let close: (() => Promise<void>) | null = null;

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
});

afterEach(async () => {
  await close?.();
  close = null;
});

const kBrowsers = [
  { key: "edge", name: "Microsoft Edge", support: "supported", installed: true, isDefault: true, extension: "connected", profiles: 1, extensionVersion: "1.4.0", lastConnected: null, allSites: false, sites: [], incognitoAllowed: null },
  { key: "brave", name: "Brave", support: "supported", installed: true, isDefault: false, extension: "missing", profiles: 0, extensionVersion: null, lastConnected: null, allSites: false, sites: [], incognitoAllowed: null },
];

async function openPage(options: Partial<SettingsPageOptions> = {}, script?: (p: FakeProgram) => void): Promise<Page> {
  const opened = await openSettingsPage(browser, {
    section: "general",
    ...options,
    settings: { hotkey: "Ctrl+Shift+V", popupPlacement: "focus", popupFocusFallback: "cursor", popupOwnPosition: "center", clearMoments: {}, ...options.settings },
    script: (p) => {
      p.answer("welcome_pending", { value: true })
        .answer("browser_overview", { value: kBrowsers })
        .answer("windows_history_status", { value: { count: 7 } })
        .answer("clipboard_history_state", { value: { enabled: true, managed: false, cloud: false } })
        .answer("windows_history_import", { value: { status: "done", imported: 7, saved: 0 } })
        .answer("clipboard_history_takeover_off", { value: null })
        .answer("popup_begin_placing", { value: null })
        .answer("win_v_restart_explorer", { value: null })
        .answer("welcome_finish", { value: null });
      script?.(p);
    },
  });
  ({ program, close } = opened);
  stored = () => {
    const saves = program.calls("save_settings");
    return (saves.at(-1)?.args.settings ?? {}) as Record<string, unknown>;
  };
  await opened.page.getByRole("heading", { name: /Welcome to Quillmere|Willkommen bei Quillmere/ }).waitFor();
  return opened.page;
}

const tile = (page: Page, name: string) => page.getByRole("radio", { name, exact: true });
const start = (page: Page) => page.getByRole("button", { name: "Let's go" });

describe("the welcome page", () => {
  it.each(kLooks)("%s, %s: looks right and passes the accessibility check", async (theme, language) => {
    const page = await openPage({ language, dark: theme === "dark" });
    await page.getByText("Microsoft Edge").waitFor();
    const name = `settings-welcome-${theme}-${language}`;
    await shot(page, name);
    await page.locator(".settings-content").evaluate((content) => content.scrollTo(0, content.scrollHeight));
    await shot(page, `${name}-end`);
    await axe(page, name);
  });

  it("with the text cursor first and the mouse as fallback, the mouse tile places there", async () => {
    const page = await openPage();
    await tile(page, "At the mouse").click();
    await expect.poll(() => stored().popupPlacement).toBe("cursor");
    expect(program.calls("popup_begin_placing")).toHaveLength(0);
  });

  it("the own tile first becomes the fallback, then places; a cancelled placing restores both", async () => {
    const page = await openPage();
    await tile(page, "Own position").click();
    await expect.poll(() => stored().popupFocusFallback).toBe("center");
    expect(stored().popupPlacement).toBe("focus");
    await tile(page, "Own position").click();
    await expect.poll(() => program.calls("popup_begin_placing").length).toBe(1);
    expect(stored().popupPlacement).toBe("center");
    await expect.poll(() => start(page).getAttribute("aria-disabled")).toBe("true");
    await start(page).click({ force: true });
    expect(program.calls("welcome_finish")).toHaveLength(0);
    program.emit(null, "popup:placing-ended", { saved: false });
    await expect.poll(() => [stored().popupPlacement, stored().popupFocusFallback]).toEqual(["focus", "center"]);
    await expect.poll(() => start(page).getAttribute("aria-disabled")).toBe(null);
  });

  it("a failed own placing restores the placement and shows why", async () => {
    const page = await openPage({ settings: { popupPlacement: "cursor" } }, (p) => p.answer("popup_begin_placing", { error: "no popup" }));
    await tile(page, "Own position").click();
    await page.getByRole("alert").filter({ hasText: "Could not open position selection. Try again." }).waitFor();
    await expect.poll(() => stored().popupPlacement).toBe("cursor");
  });

  it("an empty Windows history disables the import box", async () => {
    const page = await openPage({}, (p) => p.answer("windows_history_status", { value: { count: 0 } }));
    const box = page.getByRole("checkbox", { name: "Import the entries from the Windows clipboard history" });
    await expect.poll(() => box.isDisabled()).toBe(true);
    expect(await box.isChecked()).toBe(false);
    await start(page).click();
    await expect.poll(() => program.calls("welcome_finish").length).toBe(1);
    expect(program.calls("windows_history_import")).toHaveLength(0);
    expect(program.calls("clipboard_history_takeover_off")).toHaveLength(1);
  });

  it("a failed import with Windows' history to be turned off stops and leaves it on; a retry finishes", async () => {
    const page = await openPage({}, (p) => p.answer("windows_history_import", { value: { status: "failed" } }));
    await expect.poll(() => page.getByRole("checkbox", { name: "Turn off Windows history" }).isChecked()).toBe(true);
    await start(page).click();
    await page.getByRole("alert").filter({ hasText: "Importing from Windows did not work" }).waitFor();
    expect(program.calls("clipboard_history_takeover_off")).toHaveLength(0);
    expect(program.calls("welcome_finish")).toHaveLength(0);
    program.answer("windows_history_import", { value: { status: "done", imported: 7, saved: 0 } });
    await start(page).click();
    await expect.poll(() => program.calls("welcome_finish").length).toBe(1);
    expect(program.calls("clipboard_history_takeover_off")).toHaveLength(1);
    expect(program.calls("welcome_finish")[0].args).toEqual({});
  });

  it("a failed import without turning Windows' history off finishes and reports the failure", async () => {
    const page = await openPage({}, (p) => p.answer("windows_history_import", { value: { status: "denied" } }));
    await page.getByRole("checkbox", { name: "Turn off Windows history" }).uncheck();
    await start(page).click();
    await expect.poll(() => program.calls("welcome_finish").length).toBe(1);
    expect(program.calls("welcome_finish")[0].args).toEqual({ takeOverFailed: "denied" });
    expect(program.calls("clipboard_history_takeover_off")).toHaveLength(0);
  });

  it("Win+V waiting for an Explorer restart asks once: Later is not asked again after a failed finish", async () => {
    const page = await openPage({ settings: { hotkey: "Win+V" }, winV: { route: "hook", explorerRestartPending: true } }, (p) => p.answer("welcome_finish", { error: "store" }));
    await start(page).click();
    const dialog = page.getByRole("dialog", { name: "Win + V works only after an Explorer restart" });
    await dialog.getByRole("button", { name: "Later" }).click();
    await page.getByRole("alert").filter({ hasText: "Could not finish setup. Try again." }).waitFor();
    expect(program.calls("welcome_finish")).toHaveLength(1);
    program.answer("welcome_finish", { value: null });
    await start(page).click();
    await expect.poll(() => program.calls("welcome_finish").length).toBe(2);
    expect(await dialog.count()).toBe(0);
    expect(program.calls("win_v_restart_explorer")).toHaveLength(0);
  });

  it("dismissing the Explorer question finishes nothing; Restart now restarts it and finishes", async () => {
    const page = await openPage({ settings: { hotkey: "Win+V" }, winV: { route: "hook", explorerRestartPending: true } });
    await start(page).click();
    const dialog = page.getByRole("dialog", { name: "Win + V works only after an Explorer restart" });
    await dialog.waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
    expect(program.calls("welcome_finish")).toHaveLength(0);
    await start(page).click();
    await dialog.getByRole("button", { name: "Restart now" }).click();
    await expect.poll(() => program.calls("welcome_finish").length).toBe(1);
    expect(program.calls("win_v_restart_explorer")).toHaveLength(1);
  });

  it("works by keyboard alone: language, placement and Let's go", async () => {
    const page = await openPage();
    const focused = () => page.evaluate(() => (document.activeElement?.textContent ?? "").trim());
    for (let i = 0; i < 12 && (await focused()) !== "English"; i++) await page.keyboard.press("Tab");
    expect(await focused()).toBe("English");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => stored().language).toBe("de");
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe("de");
    // Tab on to the placement tiles, then pick the mouse with the arrow keys.
    for (let i = 0; i < 12 && (await focused()) !== "Am Textcursor"; i++) await page.keyboard.press("Tab");
    expect(await focused()).toBe("Am Textcursor");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    await expect.poll(() => stored().popupPlacement).toBe("cursor");
    for (let i = 0; i < 30 && (await focused()) !== "Los geht's"; i++) await page.keyboard.press("Tab");
    expect(await focused()).toBe("Los geht's");
    await page.keyboard.press("Enter");
    await expect.poll(() => program.calls("welcome_finish").length).toBe(1);
    expect(program.calls("windows_history_import")).toHaveLength(1);
  });
});
