// The shortcuts, transforms, privacy, appearance and import pages and the welcome page against the
// real program: the e2e host runs the program's own command table on a data folder and a
// simulated desktop of the test's own (the sample clips, and texts in the system's clipboard
// history), and the pages record hotkeys, set the trigger word, check and apply rules, switch the
// system's history and finish the welcome through it. What a page changed is read back from the
// program by loading the page again.

import { rmSync } from "node:fs";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { ProgramHost, seedDataFolder } from "./program_host";
import { axe, launchSheetBrowser, shot } from "./sheet_harness";


let browser: Browser;
let context: BrowserContext | null = null;
const folders: string[] = [];

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterEach(async () => {
  await context?.close();
  context = null;
});

afterAll(async () => {
  await browser?.close();
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

/** A host on a data folder of its own; `settings` is written as the profile's settings file. */
async function startHost(args: string[], settings?: Record<string, unknown>): Promise<ProgramHost> {
  const seeded = seedDataFolder("quillmere-e2e-settings-", settings);
  folders.push(seeded);
  return ProgramHost.startIn(seeded, args);
}

/** The main window's page on a settings section, every call going to the program. */
async function openSection(host: ProgramHost, section: string, options: { language?: string; dark?: boolean } = {}): Promise<Page> {
  context = await browser.newContext({ viewport: { width: 1100, height: 760 }, locale: "en-US", colorScheme: options.dark ? "dark" : "light" });
  const page = await context.newPage();
  page.setDefaultTimeout(30_000);
  await page.goto(host.hello.pages.settings.replace("/self-test.html?", `/index.html?section=${section}&`));
  await page.locator(".settings-content .settings-page__title").waitFor();
  return page;
}

/** The page loaded again: what it shows now is what the program kept. */
async function reload(page: Page) {
  await page.reload();
  await page.locator(".settings-content .settings-page__title").waitFor();
}

const slotRow = (page: Page, slot: string) => page.locator(`[data-search-id="keys.hotkey.${slot}"]`);
const chips = (page: Page, slot: string) => slotRow(page, slot).locator(".keys-chips").textContent();
const unfold = async (page: Page, name: RegExp) => {
  const header = page.getByRole("button", { name });
  if ((await header.getAttribute("aria-expanded")) !== "true") await header.click();
};

describe("the settings pages over the real program", () => {
  // A program of its own for each test, so a test run again starts from the same state.
  let host: ProgramHost;

  beforeEach(async () => {
    host = await startHost(["--demo", "--windows-history=3"], { welcomeCompleted: true, language: "en" });
  });

  afterEach(async () => {
    await host?.stop();
  });

  it("shortcuts: a recorded chord, a cleared slot and Win+V are what the program keeps; Reset all gives the defaults back", async () => {
    const page = await openSection(host, "keys");
    await slotRow(page, "pasteNext").waitFor();
    expect(await chips(page, "popup")).toBe("WinV");
    expect(await chips(page, "pasteNext")).toBe("CtrlShiftV");

    // By keyboard alone: Change, the chord, and the program registers it.
    await page.getByRole("button", { name: "Change: Paste next" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => slotRow(page, "pasteNext").getByRole("status").textContent()).toBe("Press keys …");
    await page.keyboard.press("Control+Alt+KeyB");
    await expect.poll(() => chips(page, "pasteNext")).toBe("CtrlAltB");
    // A chord another slot holds is refused by the program.
    await page.getByRole("button", { name: "Change: Copy into the queue" }).click();
    await page.keyboard.press("Control+Alt+KeyB");
    await page.locator(".toast").filter({ hasText: "This shortcut is already taken." }).waitFor();
    // Backspace clears a slot other than the popup's.
    await page.getByRole("button", { name: "Change: Cut into the queue" }).click();
    await page.keyboard.press("Backspace");
    await expect.poll(() => chips(page, "cutToQueue")).toBe("None");
    // The popup's slot: another chord, then Win+V again, saved through the settings.
    await page.getByRole("button", { name: "Change: Open the popup" }).click();
    await page.keyboard.press("Control+Shift+Space");
    await expect.poll(() => chips(page, "popup")).toBe("CtrlShiftSpace");
    await page.getByRole("button", { name: "Change: Open the popup" }).click();
    await page.keyboard.press("Meta+KeyV");
    await expect.poll(() => chips(page, "popup")).toBe("WinV");

    await reload(page);
    expect(await chips(page, "pasteNext")).toBe("CtrlAltB");
    expect(await chips(page, "copyToQueue")).toBe("CtrlShiftC");
    expect(await chips(page, "cutToQueue")).toBe("None");
    expect(await chips(page, "popup")).toBe("WinV");
    await shot(page, "settings-keys-real-program");
    await axe(page, "settings-keys-real-program");

    await page.getByRole("button", { name: "Reset all shortcuts" }).click();
    await page.locator(".toast").filter({ hasText: "Shortcuts reset" }).waitFor();
    await reload(page);
    expect(await chips(page, "pasteNext")).toBe("CtrlShiftV");
    expect(await chips(page, "cutToQueue")).toBe("CtrlShiftX");
  });

  it("shortcuts: the program judges the trigger word and the input-field keys", async () => {
    const page = await openSection(host, "keys");
    await page.getByRole("button", { name: /Input fields/ }).click();
    const word = page.getByRole("textbox", { name: "Search word" });
    await word.fill("x");
    await word.press("Enter");
    await page.getByRole("alert").filter({ hasText: "A trigger has at least 2 characters" }).waitFor();
    await word.fill("a b");
    await word.press("Enter");
    await page.getByRole("alert").filter({ hasText: "A trigger has no spaces" }).waitFor();
    await word.fill("zzq");
    await word.press("Enter");
    await expect.poll(() => page.getByRole("alert").count()).toBe(0);

    // A letter alone would type text in the field: the program says so and the recording goes on.
    await page.getByRole("button", { name: "Change: Insert the previewed clip" }).click();
    await page.keyboard.press("KeyQ");
    await page.locator('[data-search-id="keys.cmd.fieldAccept"]').getByRole("alert").waitFor();
    expect(await page.locator(".btn--recording").count()).toBe(1);
    await page.keyboard.press("Escape");
    expect(await page.locator(".btn--recording").count()).toBe(0);

    await reload(page);
    await page.getByRole("button", { name: /Input fields/ }).click();
    expect(await page.getByRole("textbox", { name: "Search word" }).inputValue()).toBe("zzq");
  });

  it("transforms: the program's catalogue; hiding, pinning and the quick transform are kept", async () => {
    const page = await openSection(host, "transforms");
    const row = (id: string) => page.locator(`[data-search-id="transform.${id}"]`);
    await row("plainText").waitFor();
    expect(await page.locator(".transforms-row").count()).toBeGreaterThan(20);
    // Without a choice of its own the text kind's quick transform is plain text.
    expect(await row("plainText").getByRole("button", { name: /^Quick transform: / }).getAttribute("aria-pressed")).toBe("true");

    const name = (await row("sortLines").locator(".row-card__title").textContent()) ?? "";
    await row("sortLines").getByRole("button", { name: `Pin: ${name}` }).click();
    await page.locator(".transforms-pinned-row").filter({ hasText: name }).waitFor();
    await row("sortLines").getByRole("switch", { name }).click();
    // Hiding the pinned transform unpins it in the same save.
    await expect.poll(() => page.locator(".transforms-pinned-row").count()).toBe(0);
    await row("trimLines").getByRole("button", { name: /^Quick transform: / }).click();

    await reload(page);
    await row("sortLines").waitFor();
    expect(await row("sortLines").getAttribute("class")).toContain("transforms-row--off");
    expect(await page.locator(".transforms-pinned-row").count()).toBe(0);
    expect(await row("trimLines").getByRole("button", { name: /^Quick transform: / }).getAttribute("aria-pressed")).toBe("true");
    await shot(page, "settings-transforms-real-program");
    await axe(page, "settings-transforms-real-program");
  });

  it("privacy: the program checks a pattern, counts a new rule's stored matches and masks them", async () => {
    const page = await openSection(host, "privacy");
    await page.locator('[data-search-id="privacy.siteIcons"]').waitFor();
    await unfold(page, /Filter rules/);
    const field = page.getByRole("textbox", { name: "Regular expression …" });
    await field.fill("(?<=a)b");
    await field.press("Enter");
    await page.getByRole("alert").filter({ hasText: "Look-around is not supported." }).waitFor();

    // One of the sample clips holds "Jana" as written, in the history.
    await field.fill("Jana");
    await field.press("Enter");
    const banner = page.locator(".rule-existing");
    await banner.waitFor();
    expect(await banner.textContent()).toContain("1 existing clip matches this rule");
    expect(await banner.getByRole("button", { name: "Also delete saved" }).isDisabled()).toBe(true);
    await shot(page, "settings-privacy-banner-real-program");
    await axe(page, "settings-privacy-banner-real-program");
    await banner.getByRole("button", { name: "Mask" }).click();
    await page.locator(".toast").filter({ hasText: "Clip masked" }).waitFor();
    await expect.poll(() => banner.count()).toBe(0);
    // Asked again, the rule finds nothing left to mask.
    await page.getByRole("combobox", { name: "Action for Jana" }).selectOption("mask");
    await banner.waitFor();
    expect(await banner.getByRole("button", { name: "Mask" }).isDisabled()).toBe(true);
  });

  it("privacy: applications from the program's suggestions, a website's host, the system's history switch", async () => {
    const page = await openSection(host, "privacy");
    await page.locator('[data-search-id="privacy.windowsHistory"]').waitFor();
    const windows = page.getByRole("switch", { name: "Windows clipboard history (Win+V)" });
    expect(await windows.getAttribute("aria-checked")).toBe("true");

    await unfold(page, /Excluded applications/);
    const listedApps = page.locator("#privacy-apps .row-card__title");
    const before = await listedApps.allTextContents();
    const app = page.getByRole("combobox", { name: "Add application, e.g. KeePass …" });
    await app.focus();
    await app.press("ArrowDown");
    const options = page.getByRole("listbox", { name: "Suggested applications" }).getByRole("option");
    await expect.poll(() => options.count()).toBeGreaterThan(0);
    await app.press("ArrowDown");
    const picked = (await page.locator(".app-suggestion--active").textContent()) ?? "";
    await app.press("Enter");
    await expect.poll(() => listedApps.allTextContents()).toEqual([...before, picked]);

    await unfold(page, /Excluded websites/);
    const site = page.getByRole("textbox", { name: "Add website, e.g. bank.com …" });
    await site.fill("https://user@www.bank.example:8443/login?next=1");
    await site.press("Enter");
    await page.locator("#privacy-sites .row-card__title").filter({ hasText: "bank.example" }).waitFor();

    await windows.click();
    await expect.poll(() => windows.getAttribute("aria-checked")).toBe("false");

    await reload(page);
    await page.locator('[data-search-id="privacy.windowsHistory"]').waitFor();
    expect(await page.getByRole("switch", { name: "Windows clipboard history (Win+V)" }).getAttribute("aria-checked")).toBe("false");
    await unfold(page, /Excluded applications/);
    await unfold(page, /Excluded websites/);
    expect(await listedApps.allTextContents()).toEqual([...before, picked]);
    expect(await page.locator("#privacy-sites .row-card__title").allTextContents()).toEqual(["bank.example"]);
  });

  it("appearance: the theme and the language the program keeps", async () => {
    const page = await openSection(host, "appearance");
    await page.getByRole("radio", { name: "Dark" }).click();
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    await page.locator('.lang-option[lang="de"]').click();
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe("de");
    await reload(page);
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe("de");
    expect(await page.getByRole("radio", { name: "Dunkel" }).getAttribute("aria-checked")).toBe("true");
    await shot(page, "settings-appearance-real-program");
    await axe(page, "settings-appearance-real-program");
  });

  it("import: the entries of the system's clipboard history come in through the program", async () => {
    const page = await openSection(host, "transfer");
    const button = page.getByRole("button", { name: "From Windows" });
    await expect.poll(() => button.getAttribute("aria-disabled")).not.toBe("true");
    await button.click();
    await page.locator(".toast").filter({ hasText: "3 entries imported" }).waitFor();
    // Taken once, the entries are not new any more.
    await button.click();
    await page.locator(".toast").filter({ hasText: "Nothing new in the Windows clipboard history" }).waitFor();
  });
});

describe("the welcome page over the real program", () => {
  it("a first run shows it; Let's go imports the system's entries, turns its history off and finishes", async () => {
    const host = await startHost(["--windows-history=2"]);
    try {
      const page = await openSection(host, "general");
      await page.locator(".welcome-page").waitFor();
      const importBox = page.getByRole("checkbox", { name: "Import the entries from the Windows clipboard history" });
      const offBox = page.getByRole("checkbox", { name: "Turn off Windows history" });
      await expect.poll(() => importBox.isChecked()).toBe(true);
      await expect.poll(() => offBox.isChecked()).toBe(true);
      await shot(page, "settings-welcome-real-program");
      await axe(page, "settings-welcome-real-program");

      await page.getByRole("button", { name: "Let's go" }).click();
      await page.locator(".welcome-page").waitFor({ state: "detached" });
      // The program recorded the welcome as done: a new page does not show it, and the system's
      // history is off.
      await page.goto(host.hello.pages.settings.replace("/self-test.html?", "/index.html?section=privacy&"));
      await page.locator('[data-search-id="privacy.windowsHistory"]').waitFor();
      expect(await page.locator(".welcome-page").count()).toBe(0);
      expect(await page.getByRole("switch", { name: "Windows clipboard history (Win+V)" }).getAttribute("aria-checked")).toBe("false");
      // The entries were taken over before the system's history went off.
      await page.goto(host.hello.pages.popup.replace("/self-test.html", "/index.html"));
      await expect.poll(() => page.locator("#popup-clips .clip-row__preview").allTextContents()).toEqual(expect.arrayContaining(["Windows entry 1", "Windows entry 2"]));
    } finally {
      await host.stop();
    }
  });
});
