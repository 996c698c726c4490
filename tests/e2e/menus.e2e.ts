// Context menus, the Edit menu of text fields, the settings rows and the icons and labels of clips
// in headless Chromium, on a sheet built beside the bundle, with a scripted program behind the
// loopback wire: by keyboard and mouse, in both themes and languages and in forced colours,
// screenshotted, and checked for accessibility.

import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { FakeProgram } from "./fake_program";
import { axe, kTestPages, launchSheetBrowser, scriptSettings, shot } from "./sheet_harness";

const kSheet = "test-pages/menus.html";
const kViewport = { width: 1100, height: 900 };
// Tall enough for the whole sheet in one picture.
const kTallViewport = { width: 1100, height: 1500 };

// A black bar over a fifth of the square, and a white logo on transparent.
const svg = (body: string) => `data:image/svg+xml,${encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">${body}</svg>`)}`;
const kDarkLogo = svg('<rect x="0" y="0" width="2" height="10" fill="#000"/>');
const kWhiteLogo = svg('<circle cx="5" cy="5" r="4" fill="#fff"/>');
const kAppIcon = svg('<rect x="1" y="1" width="8" height="8" rx="2" fill="#2b88d8"/>');

let browser: Browser;
let program: FakeProgram;

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
});

afterEach(async () => {
  await program?.close();
});

interface SheetOptions {
  language?: string;
  dark?: boolean;
  window?: string;
  forcedColors?: boolean;
  fakeClock?: boolean;
  tall?: boolean;
  clipboard?: boolean;
}

async function openSheet(options: SheetOptions = {}): Promise<Page> {
  program = await FakeProgram.start(kTestPages);
  scriptSettings(program, options.language ?? "en");
  program
    .answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } })
    .answer("app_icons", { value: { notepad: kAppIcon, firefox: kAppIcon } })
    .answer("site_icons", (args) => {
      const known: Record<string, string> = { "dark.example": kDarkLogo, "white.example": kWhiteLogo };
      for (const n of [0, 1, 2, 3]) known[`site${n}.example`] = kAppIcon;
      return Object.fromEntries((args.domains as string[]).filter((d) => known[d]).map((d) => [d, known[d]]));
    });
  const context = await browser.newContext({
    locale: "en-US",
    viewport: options.tall ? kTallViewport : kViewport,
    colorScheme: options.dark ? "dark" : "light",
    forcedColors: options.forcedColors ? "active" : "none",
  });
  if (options.clipboard) await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: program.origin });
  const page = await context.newPage();
  if (options.fakeClock) await page.clock.install();
  await page.goto(program.pageAddress(options.window ?? "settings", kSheet));
  await page.locator(".sheet[data-ready='yes']").waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(options.language ?? "en");
  return page;
}

const menu = (page: Page) => page.locator(".ctx-menu:not(.ctx-menu--sub)");
const submenu = (page: Page) => page.locator(".ctx-menu--sub");
const said = (page: Page) => page.locator(".sr-only[role='status']").textContent();
const picked = (page: Page) => page.getByTestId("picked").textContent();
const box = (page: Page, selector: string) => page.locator(selector).first().evaluate((el) => el.getBoundingClientRect().toJSON() as DOMRect);

describe("the sheet in both themes, both languages and forced colours", () => {
  it.each([
    ["light", "en", false],
    ["dark", "en", false],
    ["light", "de", false],
    ["dark", "de", false],
    ["light", "en", true],
    ["dark", "de", true],
  ])("%s, %s, forced colours %s: rows, switches, expanders, chips, icons and an open menu with its submenu", async (theme, language, forced) => {
    const page = await openSheet({ language, dark: theme === "dark", forcedColors: forced, tall: true });
    const name = `menus-${theme}-${language}${forced ? "-forced" : ""}`;
    await expect.poll(() => page.locator(".site-icon--dark").count()).toBe(1);
    await shot(page, name);
    await axe(page, name);

    await page.getByTestId("menu-button").click();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowRight");
    await submenu(page).waitFor();
    await page.keyboard.press("ArrowDown");
    await shot(page, `${name}-submenu`);
    await axe(page, `${name}-submenu`);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");

    await page.getByTestId("password-field").click({ button: "right" });
    await menu(page).waitFor();
    await page.locator(".ctx-menu__item").nth(3).hover();
    await shot(page, `${name}-text-menu`);
    await axe(page, `${name}-text-menu`);
    await page.context().close();
  });
});

describe("context menus", () => {
  it("opens to the left of a point 50 px from the right edge and above one 20 px from the bottom", async () => {
    const page = await openSheet();
    await page.mouse.click(kViewport.width - 50, 300, { button: "right" });
    await menu(page).waitFor();
    const left = await box(page, ".ctx-menu");
    expect([Math.round(left.right), Math.round(left.top)]).toEqual([kViewport.width - 50, 300]);
    await page.keyboard.press("Escape");
    await expect.poll(() => menu(page).count()).toBe(0);
    await page.mouse.click(300, kViewport.height - 20, { button: "right" });
    await menu(page).waitFor();
    const above = await box(page, ".ctx-menu");
    expect([Math.round(above.left), Math.round(above.bottom)]).toEqual([300, kViewport.height - 20]);
    await page.context().close();
  });

  it("under its button it opens 2 px below the left edge with the first item active", async () => {
    const page = await openSheet();
    await page.getByTestId("menu-button").click();
    const button = await box(page, "[data-testid='menu-button']");
    const opened = await box(page, ".ctx-menu");
    expect([opened.left, opened.top]).toEqual([button.left, button.bottom + 2]);
    expect(await page.locator(".ctx-menu__item--active").textContent()).toContain("Open");
    expect(await page.getByRole("group", { name: "More actions" }).count()).toBe(1);
    await page.context().close();
  });

  it("a click outside closes it, and neither the click nor the press reaches the control under it", async () => {
    const page = await openSheet();
    await page.getByTestId("menu-button").click();
    // The click outside must land on an open menu, not race its opening.
    await expect.poll(() => menu(page).count()).toBe(1);
    await page.getByTestId("under-menu").click();
    await expect.poll(() => menu(page).count()).toBe(0);
    expect(await page.getByTestId("under-clicks").textContent()).toBe("0");
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.testid)).toBe("menu-button");
    await page.getByTestId("under-menu").click();
    expect(await page.getByTestId("under-clicks").textContent()).toBe("1");
    await page.context().close();
  });

  it("is driven by keys while the focus stays put: arrows, a submenu in and out, each item read out, Enter picks", async () => {
    const page = await openSheet();
    await page.getByTestId("menu-button").focus();
    const steps: [string, string][] = [
      ["Enter", "Open"],
      ["ArrowDown", "Edit …"],
      ["ArrowDown", "Add to collection"],
      ["ArrowRight", "Work"],
      ["ArrowDown", "Home"],
      ["ArrowDown", "Work"], // past the disabled Archive, wrapping
      ["ArrowLeft", "Add to collection"],
      ["ArrowDown", "Pin"], // past the disabled "Add to form"
      ["r", "Remove"],
      ["End", "Remove"],
      ["Home", "Open"],
    ];
    const heard: string[] = [];
    for (const [key] of steps) {
      await page.keyboard.press(key);
      heard.push((await said(page)) ?? "");
    }
    expect(heard).toEqual(steps.map(([, text]) => text));
    expect(await submenu(page).count()).toBe(0);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowRight");
    expect(await page.getByRole("group", { name: "Add to collection" }).count()).toBe(1);
    expect(await page.locator(".ctx-menu__item[aria-expanded='true']").textContent()).toContain("Add to collection");
    await page.keyboard.press("Escape");
    expect([await submenu(page).count(), await menu(page).count()]).toEqual([0, 1]);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect.poll(() => picked(page)).toBe("pin");
    expect(await menu(page).count()).toBe(0);
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.testid)).toBe("menu-button");
    await page.context().close();
  });

  it("the pointer opens a submenu, picks in it, and a disabled item picks nothing", async () => {
    const page = await openSheet();
    await page.getByTestId("menu-button").click();
    await page.locator(".ctx-menu__item", { hasText: "Add to collection" }).hover();
    await submenu(page).waitFor();
    // Disabled items refuse the pointer (aria-disabled), so the click is forced.
    await page.locator(".ctx-menu--sub .ctx-menu__item", { hasText: "Archive" }).click({ force: true });
    await page.locator(".ctx-menu__item", { hasText: "Add to form" }).click({ force: true });
    expect(await menu(page).count()).toBe(1);
    await page.locator(".ctx-menu__item", { hasText: "Add to collection" }).hover();
    await page.locator(".ctx-menu--sub .ctx-menu__item", { hasText: "Home" }).click();
    await expect.poll(() => picked(page)).toBe("collect:home");
    expect(await menu(page).count()).toBe(0);
    await page.context().close();
  });

  it("a row with a menu opens it at the pointer, and under itself on the context key", async () => {
    const page = await openSheet();
    const row = page.getByTestId("menu-row");
    await row.click({ button: "right", position: { x: 40, y: 20 } });
    const rowBox = await box(page, "[data-testid='menu-row']");
    const atPointer = await box(page, ".ctx-menu");
    expect(Math.abs(atPointer.left - (rowBox.left + 40))).toBeLessThanOrEqual(1);
    expect(Math.abs(atPointer.top - (rowBox.top + 20))).toBeLessThanOrEqual(1);
    await page.keyboard.press("Escape");
    await row.focus();
    await page.keyboard.press("ContextMenu");
    const under = await box(page, ".ctx-menu");
    expect(under.top).toBe(rowBox.bottom + 2);
    expect(await said(page)).toBe("Remove");
    await page.keyboard.press("Enter");
    await expect.poll(() => picked(page)).toBe("row:remove");
    await page.context().close();
  });

  // A scroll's event comes with the next drawing: the scroll that brought a row into view just
  // before its menu opened arrives after the menu, and must not close it.
  it("a scroll made before it opened leaves it open; one after it closes it", async () => {
    const page = await openSheet();
    await page.getByTestId("menu-row").evaluate((row) => {
      row.scrollIntoView({ block: "center" });
      const rect = row.getBoundingClientRect();
      row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: rect.left + 40, clientY: rect.top + 20 }));
    });
    await menu(page).waitFor();
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    expect(await menu(page).count()).toBe(1);
    await page.locator(".sheet__content").evaluate((content) => (content.scrollTop -= 40));
    await expect.poll(() => menu(page).count()).toBe(0);
    await page.context().close();
  });
});

describe("the Edit menu of text fields", () => {
  const item = (page: Page, label: string) => page.locator(".ctx-menu__item", { hasText: label });

  it("a password field offers neither Cut nor Copy, and says why", async () => {
    const page = await openSheet();
    await page.getByTestId("password-field").evaluate((field: HTMLInputElement) => field.select());
    await page.getByTestId("password-field").click({ button: "right" });
    expect(await page.getByRole("group", { name: "Edit" }).count()).toBe(1);
    for (const label of ["Cut", "Copy"]) {
      expect(await item(page, label).getAttribute("aria-disabled")).toBe("true");
      expect(await item(page, label).getAttribute("title")).toBe("Not for passwords");
    }
    expect(await item(page, "Delete").getAttribute("aria-disabled")).toBeNull();
    expect(await item(page, "Paste").getAttribute("aria-disabled")).toBeNull();
    await page.context().close();
  });

  it("a read-only field offers only Copy and Select all", async () => {
    const page = await openSheet({ language: "de" });
    await page.getByTestId("readonly-field").evaluate((field: HTMLInputElement) => field.select());
    await page.getByTestId("readonly-field").click({ button: "right" });
    const offered = await page.locator(".ctx-menu__item:not([aria-disabled])").allTextContents();
    expect(offered).toEqual(["KopierenStrgC", "Alles auswählenStrgA"]);
    await page.context().close();
  });

  it("the context key opens it under the focused field in the main window, with the first item active", async () => {
    const page = await openSheet();
    const field = page.getByTestId("text-field");
    await field.focus();
    await page.keyboard.press("ContextMenu");
    await menu(page).waitFor();
    const fieldBox = await box(page, "[data-testid='text-field']");
    const opened = await box(page, ".ctx-menu");
    expect([opened.left, opened.top]).toEqual([fieldBox.left + 8, Math.min(fieldBox.bottom, fieldBox.top + 28)]);
    expect(await page.locator(".ctx-menu__item--active").textContent()).toContain("Undo");
    expect(await said(page)).toBe("Undo");
    await page.keyboard.press("ContextMenu");
    await expect.poll(() => menu(page).count()).toBe(0);
    await page.keyboard.press("Shift+F10");
    await menu(page).waitFor();
    // Any other key closes the menu and goes on to the field.
    await page.keyboard.press("x");
    await expect.poll(() => menu(page).count()).toBe(0);
    expect(await field.inputValue()).toBe("Quillmere clipsx");
    await page.context().close();
  });

  it("in the popup the context key leaves the text menu closed, but a right click opens it", async () => {
    const page = await openSheet({ window: "popup" });
    await page.getByTestId("text-field").focus();
    await page.keyboard.press("ContextMenu");
    await page.keyboard.press("Shift+F10");
    expect(await menu(page).count()).toBe(0);
    await page.getByTestId("text-field").click({ button: "right" });
    await menu(page).waitFor();
    expect(await page.locator(".ctx-menu__item--active").count()).toBe(0);
    await page.context().close();
  });

  it("runs the editing commands on the field: select all, copy, paste through the clipboard, undo", async () => {
    const page = await openSheet({ clipboard: true });
    const field = page.getByTestId("text-field");
    // Opened from the keyboard, so the caret and the selection stay where they are.
    await field.focus();
    const run = async (label: string) => {
      await page.keyboard.press("ContextMenu");
      await item(page, label).click();
      await expect.poll(() => menu(page).count()).toBe(0);
    };
    await run("Select all");
    expect(await field.evaluate((f: HTMLInputElement) => [f.selectionStart, f.selectionEnd])).toEqual([0, 15]);
    await run("Copy");
    await field.press("End");
    await run("Paste");
    await expect.poll(() => field.inputValue()).toBe("Quillmere clipsQuillmere clips");
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.testid)).toBe("text-field");
    await run("Undo");
    await expect.poll(() => field.inputValue()).toBe("Quillmere clips");
    await run("Select all");
    await run("Cut");
    expect(await field.inputValue()).toBe("");
    await page.context().close();
  });

  it("without the clipboard permission Paste inserts nothing", async () => {
    const page = await openSheet();
    const field = page.getByTestId("text-field");
    await page.evaluate(() => navigator.clipboard.writeText("never read").catch(() => undefined));
    await field.click({ button: "right" });
    await item(page, "Paste").click();
    await expect.poll(() => menu(page).count()).toBe(0);
    expect(await field.inputValue()).toBe("Quillmere clips");
    await page.context().close();
  });

  it("hands Cut, Copy and Paste to the window's web view, and runs them itself only where the view does not take them", async () => {
    const page = await openSheet({ clipboard: true });
    program.answer("plugin:webview|edit", { value: true });
    const field = page.getByTestId("text-field");
    await page.evaluate(() => navigator.clipboard.writeText("left to the view"));
    await field.focus();
    const run = async (label: string) => {
      await page.keyboard.press("ContextMenu");
      await item(page, label).click();
      await expect.poll(() => menu(page).count()).toBe(0);
    };
    await run("Paste");
    await run("Select all");
    await run("Copy");
    await run("Cut");
    await expect.poll(() => program.calls("plugin:webview|edit").map((c) => c.args.command)).toEqual(["paste", "copy", "cut"]);
    expect(await field.inputValue()).toBe("Quillmere clips");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("left to the view");
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.testid)).toBe("text-field");
    await page.context().close();
  });

  it("keys move through the items by their labels and Escape closes", async () => {
    const page = await openSheet();
    await page.getByTestId("text-area").focus();
    await page.getByTestId("text-area").evaluate((field: HTMLTextAreaElement) => field.setSelectionRange(0, 3));
    // Inside the selected word, so the right click keeps the selection.
    await page.getByTestId("text-area").click({ button: "right", position: { x: 16, y: 14 } });
    const heard: string[] = [];
    for (const key of ["ArrowDown", "ArrowDown", "ArrowUp", "ArrowUp"]) {
      await page.keyboard.press(key);
      heard.push((await said(page)) ?? "");
    }
    expect(heard).toEqual(["Undo", "Cut", "Undo", "Select all"]);
    await page.keyboard.press("Escape");
    await expect.poll(() => menu(page).count()).toBe(0);
    await page.context().close();
  });
});

describe("settings rows", () => {
  it("switches are switches; a held one keeps its focus and its tooltip but does not change", async () => {
    const page = await openSheet();
    const on = page.getByRole("switch", { name: "Start with Windows" });
    expect(await on.getAttribute("aria-checked")).toBe("true");
    await on.click();
    expect(await on.getAttribute("aria-checked")).toBe("false");
    await on.focus();
    await page.keyboard.press("Space");
    expect(await on.getAttribute("aria-checked")).toBe("true");
    const held = page.getByRole("switch", { name: "Look for updates automatically" });
    await held.focus();
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.testid)).toBe("switch-held");
    await held.click({ force: true }); // it refuses the pointer, as its aria-disabled says
    expect([await held.getAttribute("aria-checked"), await held.getAttribute("title")]).toEqual(["false", "Managed by your organisation"]);
    await page.context().close();
  });

  it("an expander names the panel it folds; a closed panel stays in the page, hidden", async () => {
    const page = await openSheet();
    const header = page.locator("#sheet-fold-header");
    expect([await header.getAttribute("aria-expanded"), await header.getAttribute("aria-controls")]).toEqual(["true", "sheet-fold"]);
    expect(await page.getByRole("group", { name: "Paste queue" }).count()).toBe(1);
    await header.click();
    expect(await header.getAttribute("aria-expanded")).toBe("false");
    expect(await page.locator("#sheet-fold").isHidden()).toBe(true);
    expect(await page.getByTestId("row-in-closed").count()).toBe(1);
    expect(await page.getByTestId("row-in-closed").isHidden()).toBe(true);
    await page.context().close();
  });

  it("key caps are text, in the page's language", async () => {
    const page = await openSheet({ language: "de" });
    expect(await page.locator("[data-chord='Ctrl+Shift+KeyQ'] kbd").allTextContents()).toEqual(["Strg", "Umschalt", "Q"]);
    expect(await page.locator("[data-chord='Ctrl+Shift+Enter']").getAttribute("title")).toBe("Strg+Umschalt+Enter");
    const snapshot = await page.getByTestId("key-caps").ariaSnapshot();
    expect(snapshot).toContain("Strg");
    expect(snapshot).toContain("1…9");
    await page.context().close();
  });
});

describe("the number field", () => {
  async function pausedSheet() {
    const page = await openSheet({ fakeClock: true });
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    return page;
  }
  const commits = (page: Page) => page.getByTestId("number-commits").textContent();
  const plus = (page: Page, testid: string) => page.locator(".number-field", { has: page.getByTestId(testid) }).getByRole("button", { name: "Increase" });

  it("five clicks on plus within the pause commit once, five steps higher", async () => {
    const page = await pausedSheet();
    for (let n = 0; n < 5; n++) {
      await plus(page, "number-max").click();
      await page.clock.runFor(100);
    }
    expect(await page.getByTestId("number-max").inputValue()).toBe("250");
    await page.clock.runFor(499); // 600 ms after the last click
    expect(await commits(page)).toBe("");
    await page.clock.runFor(1);
    await expect.poll(() => commits(page)).toBe("250");
    await page.clock.runFor(2000);
    expect(await commits(page)).toBe("250");
    await page.context().close();
  });

  it("holding plus repeats after 400 ms every 80 ms, and letting go adds nothing", async () => {
    const page = await pausedSheet();
    await plus(page, "number-max").hover();
    await page.mouse.down();
    await page.clock.runFor(399);
    expect(await page.getByTestId("number-max").inputValue()).toBe("200");
    await page.clock.runFor(1);
    expect(await page.getByTestId("number-max").inputValue()).toBe("210");
    await page.clock.runFor(240);
    expect(await page.getByTestId("number-max").inputValue()).toBe("240");
    await page.mouse.up();
    await page.clock.runFor(600);
    expect(await page.getByTestId("number-max").inputValue()).toBe("240");
    await expect.poll(() => commits(page)).toBe("240");
    await page.context().close();
  });

  it.each([
    ["250 with a maximum of 5 commits 5", "number-small", "250", "5"],
    ["an emptied field shows its value again", "number-max", "", "200"],
    ["below the minimum commits the minimum", "number-max", "3", "10"],
  ])("%s", async (_what, testid, typed, shown) => {
    const page = await openSheet();
    const field = page.getByTestId(testid);
    await field.fill(typed);
    await field.press("Tab");
    expect(await field.inputValue()).toBe(shown);
    await page.context().close();
  });

  it("the keys step it; PageUp steps ten; Enter leaves the field and commits", async () => {
    const page = await openSheet();
    const field = page.getByTestId("number-max");
    await field.focus();
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("PageUp");
    await page.keyboard.press("ArrowDown");
    expect(await field.inputValue()).toBe("300");
    expect(await commits(page)).toBe("");
    await page.keyboard.press("Enter");
    await expect.poll(() => commits(page)).toBe("300");
    expect(await field.getAttribute("title")).toBe("10–500");
    await page.context().close();
  });

  it("in a dialog: 7.9 commits 7; Escape first drops a change, only then closes the dialog", async () => {
    const page = await openSheet();
    await page.getByTestId("open-dialog").click();
    const field = page.getByTestId("dialog-number");
    await field.fill("7.9");
    await field.press("Tab");
    await expect.poll(() => picked(page)).toBe("dialog:7");
    await field.focus();
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Escape");
    expect([await page.locator(".dialog").count(), await field.inputValue()]).toEqual([1, "7"]);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator(".dialog").count()).toBe(0);
    expect(await picked(page)).toBe("dialog:7");
    await page.context().close();
  });
});

describe("icons", () => {
  it("thirty rows with ten sites ask once for the ten; after a change only those without an icon are asked again", async () => {
    const page = await openSheet();
    await expect.poll(() => program.calls("site_icons").length).toBe(1); // the sheet's own icons
    await page.getByTestId("show-sites").click();
    await expect.poll(() => program.calls("site_icons").length).toBe(2);
    const sites = Array.from({ length: 10 }, (_, n) => `site${n}.example`);
    expect(program.calls("site_icons")[1].args.domains).toEqual(sites);
    await expect.poll(() => page.locator("[data-testid='site-rows'] img").count()).toBe(12);
    program.emit("settings", "site-icons:changed", false);
    await expect.poll(() => program.calls("site_icons").length).toBe(3);
    const again = new Set(program.calls("site_icons")[2].args.domains as string[]);
    expect(again).toEqual(new Set([...sites.slice(4), "github.com", "www.letters.example", "www.shop.example"]));
    await page.context().close();
  });

  it("a dark logo gets a light backing, a white one does not; a site without a picture shows its letter", async () => {
    const page = await openSheet();
    await expect.poll(() => page.locator("[data-testid='icon-dark'] .site-icon--dark").count()).toBe(1);
    expect(await page.locator("[data-testid='icon-white'] .site-icon--image").count()).toBe(1);
    expect(await page.locator("[data-testid='icon-white'] .site-icon--dark").count()).toBe(0);
    expect(await page.locator(".site-icon:not(.site-icon--image) .drawn[data-text='L']").count()).toBe(1);
    // Program icons from one answer; a program without one gets the glyph; a website target at
    // 24 px carries the browser's icon as its badge.
    expect(await page.locator("[data-testid='icons'] > img.app-icon").count()).toBe(2);
    expect(await page.locator("[data-testid='icons'] > .app-icon--glyph").count()).toBe(1);
    expect(await page.locator("[data-testid='icons'] .site-icon__badge img.app-icon").count()).toBe(1);
    expect(program.calls("app_icons")).toHaveLength(1);
    await page.context().close();
  });
});
