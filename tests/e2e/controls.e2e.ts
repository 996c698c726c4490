// The shared controls, toasts, dialogs, help marks and the settings provider in headless
// Chromium, on a sheet of every control (built beside the bundle) and on the windows' own pages,
// with a scripted program behind the loopback wire: by keyboard and mouse, in both themes and
// languages, screenshotted, and checked for accessibility.

import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { FakeProgram } from "./fake_program";
import { axe, kDist, kTestPages, launchSheetBrowser, scriptSettings, settingsView as view, shot } from "./sheet_harness";

const kSheet = "test-pages/controls.html";

let browser: Browser;
let program: FakeProgram;
let stored: Record<string, unknown>;

function scriptProgram(p: FakeProgram, language: string) {
  stored = scriptSettings(p, language);
  p.answer("pick_screen_colour", { value: "38D070" });
}

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
});

afterEach(async () => {
  await program?.close();
});

async function openSheet(options: { language?: string; dark?: boolean; window?: string } = {}): Promise<Page> {
  program = await FakeProgram.start(kTestPages);
  scriptProgram(program, options.language ?? "en");
  program.answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } });
  const context = await browser.newContext({ locale: "en-US", viewport: { width: 1100, height: 1000 }, colorScheme: options.dark ? "dark" : "light" });
  const page = await context.newPage();
  await page.goto(program.pageAddress(options.window ?? "settings", kSheet));
  await page.locator(".sheet[data-ready='yes']").waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(options.language ?? "en");
  return page;
}

const opened = () => program.calls("plugin:opener|open_url").map((c) => c.args.url);

describe("the sheet in both themes and languages", () => {
  it.each([
    ["light", "en"],
    ["dark", "en"],
    ["light", "de"],
    ["dark", "de"],
  ])("%s, %s: every control, a dialog, a toast and the picker look right and pass the accessibility check", async (theme, language) => {
    const page = await openSheet({ language, dark: theme === "dark" });
    const name = `${theme}-${language}`;
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-theme"))).toBe(theme);
    await shot(page, `controls-${name}`);
    await axe(page, `controls-${name}`);

    await page.getByTestId("toast-error").click();
    await page.locator(".toast.toast--help").first().waitFor();
    await page.getByRole("button", { name: language === "de" ? "Eigene Farbe" : "Custom colour", exact: true }).click();
    await page.locator(".accent-picker").waitFor();
    await shot(page, `picker-${name}`);
    await axe(page, `picker-${name}`);
    await page.getByRole("button", { name: language === "de" ? "Feinauswahl" : "Fine choice" }).click();
    await page.locator(".accent-picker__area").waitFor();
    await shot(page, `picker-fine-${name}`);
    await axe(page, `picker-fine-${name}`);
    await page.keyboard.press("Escape");

    await page.getByTestId("open-confirm").click();
    await page.locator(".dialog").waitFor();
    await shot(page, `confirm-${name}`);
    await axe(page, `confirm-${name}`);
    await page.keyboard.press("Escape");
    await page.getByTestId("open-dialog").click();
    await page.getByTestId("open-menu").click();
    await shot(page, `dialog-${name}`);
    await axe(page, `dialog-${name}`);
    await page.context().close();
  });
});

describe("dialogs by keyboard", () => {
  it("the focus moves into the dialog, Tab stays inside both ways, Escape closes and the focus returns", async () => {
    const page = await openSheet();
    await page.getByTestId("open-dialog").focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("dialog");
    const seen: string[] = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press("Tab");
      seen.push(await page.evaluate(() => (document.activeElement?.closest(".dialog") ? "in" : "out")));
    }
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Shift+Tab");
    seen.push(await page.evaluate(() => (document.activeElement?.closest(".dialog") ? "in" : "out")));
    expect(seen.every((s) => s === "in")).toBe(true);
    // Shift+Tab from the dialog itself goes to the last control: the cancel button.
    await page.locator(".dialog").focus();
    await page.keyboard.press("Shift+Tab");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Cancel");

    await page.keyboard.press("Escape");
    await page.locator(".dialog").waitFor({ state: "detached" });
    await expect.poll(() => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.testid)).toBe("open-dialog");
    await page.context().close();
  });

  it("Escape inside an element that keeps it, or while a context menu is open, leaves the dialog open", async () => {
    const page = await openSheet();
    await page.getByTestId("open-dialog").click();
    await page.getByTestId("keeps-escape").focus();
    await page.keyboard.press("Escape");
    expect(await page.locator(".dialog").count()).toBe(1);
    await page.getByTestId("open-menu").click();
    await page.getByTestId("dialog-name").focus();
    await page.keyboard.press("Escape");
    // The menu took that Escape.
    expect([await page.locator(".dialog").count(), await page.locator(".ctx-menu").count()]).toEqual([1, 0]);
    await page.keyboard.press("Escape");
    expect(await page.locator(".dialog").count()).toBe(0);
    await page.context().close();
  });

  it("a confirm dialog confirms with its primary button and a press on the veil cancels", async () => {
    const page = await openSheet();
    await page.getByTestId("open-confirm").click();
    await page.mouse.click(5, 5);
    expect(await page.locator(".dialog").count()).toBe(0);
    await page.getByTestId("open-confirm").click();
    await page.getByRole("button", { name: "Clear the history" }).last().click();
    expect(await page.getByTestId("confirmed").textContent()).toBe("1");
    await page.context().close();
  });
});

describe("controls", () => {
  it("a select keeps its width when the long option is chosen", async () => {
    const page = await openSheet();
    const select = page.getByTestId("select-stable");
    const width = () => select.evaluate((el) => el.getBoundingClientRect().width);
    const before = await width();
    await select.selectOption("fallback");
    expect(Math.abs((await width()) - before)).toBeLessThan(1);
    await select.selectOption("cursor");
    expect(Math.abs((await width()) - before)).toBeLessThan(1);
    await page.context().close();
  });

  it("arrows choose in a radio group, wrapping, and move in a choice grid", async () => {
    const page = await openSheet();
    const radios = page.getByTestId("theme-radios");
    await radios.getByRole("radio", { checked: true }).focus();
    await page.keyboard.press("ArrowRight");
    expect(await radios.getByRole("radio", { checked: true }).textContent()).toBe("Light");
    await page.keyboard.press("ArrowLeft");
    expect(await radios.getByRole("radio", { checked: true }).textContent()).toBe("System");
    await page.locator("[data-choice='a']").focus();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowLeft");
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.choice)).toBe("f");
    await page.context().close();
  });
});

describe("help marks", () => {
  it("F1 opens the focused control's help, the area's, or the fallback page", async () => {
    const page = await openSheet();
    await page.getByRole("button", { name: "Open help" }).first().focus(); // the icon button marked pin-clip
    await page.keyboard.press("F1");
    await page.getByTestId("toast-info").focus(); // inside the area marked appearance
    await page.keyboard.press("F1");
    await page.locator(".nav-item").first().focus(); // outside every mark
    await page.keyboard.press("F1");
    await expect.poll(opened).toEqual([
      "https://docs.quillmere.app/en/clips#help-pin-clip",
      "https://docs.quillmere.app/en/getting-started#help-appearance",
      "https://docs.quillmere.app/en/main-window",
    ]);
    await page.context().close();
  });

  it("Ctrl arms the labels, Ctrl+click opens the label's place, another key disarms", async () => {
    const page = await openSheet({ language: "de" });
    const armed = () => page.evaluate(() => document.documentElement.hasAttribute("data-help-armed"));
    await page.keyboard.down("Control");
    expect(await armed()).toBe(true);
    await page.locator(".help-label").first().click({ modifiers: ["Control"] });
    await page.keyboard.press("c");
    expect(await armed()).toBe(false);
    await page.keyboard.up("Control");
    await expect.poll(opened).toEqual(["https://docs.quillmere.app/de/clips#help-pin-clip"]);
    await page.context().close();
  });
});

describe("the settings navigation", () => {
  it("offers seven sections without sync, marks the current one, and opens help once however often it is clicked", async () => {
    const page = await openSheet();
    const entries = page.locator(".settings-nav .nav-item:not(.nav-item__external)");
    await expect.poll(() => entries.count()).toBe(7);
    await entries.filter({ hasText: "Privacy" }).click();
    expect(await page.locator("[aria-current='page']").textContent()).toBe("Privacy");
    program.hold("plugin:opener|open_url");
    await page.getByRole("button", { name: "Help", exact: true }).dblclick();
    program.release("plugin:opener|open_url");
    await page.getByRole("button", { name: "Feedback" }).click();
    await expect.poll(opened).toEqual(["https://docs.quillmere.app/en", "https://docs.quillmere.app/en/feedback?v=0.2.3&os=Windows+11"]);
    await page.context().close();
  });

  it("a link that cannot be opened shows its error line", async () => {
    const page = await openSheet({ language: "de" });
    program.answer("plugin:opener|open_url", { error: "the address could not be opened" });
    await page.getByRole("button", { name: "Feedback" }).click();
    expect(await page.getByRole("alert").textContent()).toBe("Die Feedback-Seite konnte nicht geöffnet werden. Versuche es erneut.");
    await page.context().close();
  });
});

describe("toasts", () => {
  it("the program's hotkey-conflict toast reads its chord, is an error with its help, and opens it", async () => {
    const page = await openSheet();
    await expect.poll(() => program.listeners("toast")).toContain("settings");
    program.emit("settings", "toast", { key: "toast.hotkeyConflict", args: { hotkey: "Ctrl+Shift+V" } });
    const toast = page.locator(".toast.toast--help");
    await expect.poll(() => toast.locator(".toast__text").textContent()).toBe("Hotkey Ctrl + Shift + V is already taken – using Win + V");
    expect(await toast.locator(".toast-status--error").count()).toBe(1);
    expect(await page.locator(".sr-only[role='status']").textContent()).toBe("Hotkey Ctrl + Shift + V is already taken – using Win + V");
    await toast.getByRole("button", { name: "Open help" }).click();
    await expect.poll(opened).toEqual(["https://docs.quillmere.app/en/shortcuts#help-change-shortcut"]);
    await page.context().close();
  });

  it("a put-back toast invokes queue_put_back with its token and goes", async () => {
    const page = await openSheet();
    await expect.poll(() => program.listeners("toast")).toContain("settings");
    program.emit("settings", "toast", { key: "toast.pasteError", putBack: 42 });
    await page.getByRole("button", { name: "Put back" }).click();
    await expect.poll(() => program.calls("queue_put_back").map((c) => c.args)).toEqual([{ token: 42 }]);
    expect(await page.locator(".toast:not(.sheet__static-toast)").count()).toBe(0);
    await page.context().close();
  });

  it("a toast replaced while the focus is in it gives the focus back to where it was", async () => {
    const page = await openSheet();
    await page.getByTestId("toast-action").focus();
    await page.keyboard.press("Enter");
    await page.keyboard.press("Tab"); // past the rest of the sheet, the toast is the page's last stop
    await page.locator(".toast__action").focus();
    await page.keyboard.press("Enter"); // its action shows another toast
    await expect.poll(() => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.testid)).toBe("toast-action");
    await page.context().close();
  });
});

describe("the settings every window keeps", () => {
  it("the accent row saves only the keys it changed; what another command wrote stays", async () => {
    const page = await openSheet();
    stored.hotkey = "Ctrl+Alt+V"; // a recorded hotkey whose settings:changed has not come yet
    await page.getByRole("radio", { name: "Violet" }).click();
    await expect.poll(() => program.calls("save_settings").length).toBe(1);
    expect(program.calls("save_settings")[0].args.changed).toEqual(["accent", "savedAccents"]);
    expect(stored).toMatchObject({ accent: "#6a4bd6", hotkey: "Ctrl+Alt+V" });
    await page.getByRole("radio", { name: "Custom colour #38D070" }).focus();
    await page.keyboard.press("Delete");
    await expect.poll(() => stored.savedAccents).toEqual([]);
    await page.context().close();
  });

  it("the picker's grid and hex field choose a colour, Apply saves it last", async () => {
    const page = await openSheet();
    await page.getByRole("button", { name: "Custom colour", exact: true }).click();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowDown");
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.colour)).toBe("#9c8d24");
    await page.getByLabel("Hex code").fill("#a1B2c3");
    await page.getByLabel("Hex code").press("Enter");
    await expect.poll(() => stored.accent).toBe("#a1b2c3");
    expect(stored.savedAccents).toEqual(["#38d070", "#a1b2c3"]);
    await page.context().close();
  });

  it("a language in settings:changed switches all four pages", async () => {
    program = await FakeProgram.start(kDist);
    scriptProgram(program, "de");
    const context = await browser.newContext({ locale: "en-US" });
    const pages = await Promise.all(
      ["popup", "settings", "notice", "queue"].map(async (window) => {
        const page = await context.newPage();
        await page.goto(program.pageAddress(window));
        return page;
      }),
    );
    const langs = () => Promise.all(pages.map((p) => p.evaluate(() => document.documentElement.lang)));
    await expect.poll(langs).toEqual(["de", "de", "de", "de"]);
    await expect.poll(() => program.listeners("settings:changed").length).toBe(4);
    program.emit(null, "settings:changed", view({ ...stored, language: "en" }));
    await expect.poll(langs).toEqual(["en", "en", "en", "en"]);
    await context.close();
  });
});
