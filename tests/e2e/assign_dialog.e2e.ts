// The assign dialog in headless Chromium against a scripted program with the suggestion and
// installed-app answers: picking by keyboard, all-apps mode, the schedule, the own quick
// transform, both themes and languages, screenshots and the accessibility check.

import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import type { FakeProgram } from "./fake_program";
import { openWindow, shotView, type WindowOptions } from "./page_fixtures";
import { axe, kTestPages, launchSheetBrowser } from "./sheet_harness";

let browser: Browser;
let close: (() => Promise<unknown>) | null = null;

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

const kSuggestions = {
  openSites: ["github.com"],
  apps: [
    { name: "Word", process: "winword.exe", iconId: null, open: true },
    { name: "Excel", process: "excel.exe", iconId: null, open: false },
  ],
  sites: ["news.example.org"],
};
const kInstalled = [
  { name: "word", process: "winword.exe", iconId: null },
  { name: "Calculator", process: "calc.exe", iconId: null },
  { name: "Éditeur", process: "editeur.exe", iconId: null },
];
const kCatalogue = [
  { id: "upper", category: "casing", input: "text", i18nKey: "transform.uppercase", editsText: true },
  { id: "lower", category: "casing", input: "text", i18nKey: "transform.lowercase", editsText: true },
  { id: "ocrText", category: "image", input: "image", i18nKey: "transform.ocrText", editsText: false },
];

async function open(query: string, options: WindowOptions = {}, script?: (p: FakeProgram) => void): Promise<{ page: Page; program: FakeProgram }> {
  const opened = await openWindow(browser, kTestPages, "settings", `test-pages/assign.html?${query}`, { viewport: { width: 640, height: 700 }, ...options }, (p) => {
    p.answer("app_capabilities", { value: { channel: "beta", sync: false } })
      .answer("app_icons", { value: {} })
      .answer("site_icons", { value: {} })
      .answer("assignment_suggestions", { value: kSuggestions })
      .answer("installed_apps", { value: kInstalled })
      .answer("transform_list", { value: kCatalogue });
    script?.(p);
  });
  close = opened.close;
  await opened.page.getByRole("dialog").waitFor();
  return opened;
}

const search = (page: Page) => page.getByRole("combobox");
const options = (page: Page) => page.getByRole("option").allTextContents();
const activeOption = (page: Page) => page.locator('[role="option"][aria-selected="true"]').textContent();
const focusedText = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute("aria-label") || document.activeElement?.textContent?.trim() || "");
const outcome = async (page: Page) => {
  const text = await page.getByTestId("outcome").textContent();
  return text && text !== "cancelled" ? JSON.parse(text) : text;
};
const confirm = (page: Page, name: string) => page.getByRole("button", { name, exact: true });

const kLooks = [
  ["light", "en"],
  ["dark", "en"],
  ["light", "de"],
  ["dark", "de"],
] as const;

describe("the assign dialog", () => {
  it.each(kLooks)("%s, %s: suggestions, all apps and a schedule look right and pass the accessibility check", async (theme, language) => {
    const { page } = await open("quick=text:upper", { dark: theme === "dark", language });
    await expect.poll(() => options(page)).toContain(language === "de" ? "Alle Apps …" : "All apps …");
    await shotView(page, `assign-suggestions-${theme}-${language}`);
    await axe(page, `assign-suggestions-${theme}-${language}`);
    await search(page).focus();
    for (let n = 0; n < 4; n++) await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect.poll(() => options(page)).toContain(language === "de" ? "Zurück zu den Vorschlägen" : "Back to the suggestions");
    await shotView(page, `assign-all-apps-${theme}-${language}`);
    await axe(page, `assign-all-apps-${theme}-${language}`);
    await page.keyboard.press("Enter");
    const days = language === "de" ? "Nur an bestimmten Tagen" : "Only on certain days";
    const hours = language === "de" ? "Nur zu bestimmten Zeiten" : "Only at certain times";
    await page.getByRole("switch", { name: days }).click();
    await page.getByRole("switch", { name: hours }).click();
    await page.getByRole("switch", { name: language === "de" ? "Erinnere mich um 8:00" : "Remind me at 8:00" }).click();
    await page.getByRole("switch", { name: language === "de" ? "Eigene Schnellumwandlung" : "Own quick transform" }).click();
    await shotView(page, `assign-schedule-${theme}-${language}`);
    await axe(page, `assign-schedule-${theme}-${language}`);
  });

  it("by keyboard: typing Notepad.exe offers the app Notepad first, arrows stop at the ends, Enter picks and Change goes back", async () => {
    const { page } = await open("");
    await expect.poll(() => options(page)).toEqual(["github.com", "Word", "Excel", "news.example.org", "All apps …"]);
    expect(await focusedText(page)).toBe("Choose an app or enter a web address");
    await page.keyboard.press("ArrowUp");
    expect(await activeOption(page)).toBe("github.com");
    for (let n = 0; n < 8; n++) await page.keyboard.press("ArrowDown");
    expect(await activeOption(page)).toBe("All apps …");
    await page.keyboard.type("Notepad.exe");
    expect(await options(page)).toEqual(["App “Notepad”", "All apps …"]);
    expect(await activeOption(page)).toBe("App “Notepad”");
    await page.keyboard.press("Enter");
    await expect.poll(() => focusedText(page)).toBe("Change");
    await expect.poll(() => page.locator(".assign-picked").textContent()).toBe("NotepadAppChange");
    await page.keyboard.press("Enter");
    await expect.poll(() => focusedText(page)).toBe("Choose an app or enter a web address");
    await page.keyboard.type("https://docs.example.com/guide/start?x=1");
    expect(await activeOption(page)).toBe("Website “docs.example.com”");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Space");
    await confirm(page, "Assign").click();
    expect(await outcome(page)).toEqual({ id: null, target: { kind: "site", domain: "docs.example.com" }, schedule: { days: ["Mon", "Tue", "Wed", "Thu", "Fri"], hours: null }, quickTransform: null });
  });

  it("Escape in all-apps mode goes back without closing; an app both suggested and installed is listed once", async () => {
    const { page, program } = await open("taken=app:excel");
    await expect.poll(() => options(page)).toEqual(["github.com", "Word", "news.example.org", "All apps …"]);
    await page.getByRole("option", { name: "All apps …" }).click();
    await expect.poll(() => options(page)).toEqual(["Calculator", "Éditeur", "Word", "Back to the suggestions"]);
    expect(await page.getByRole("listbox").getAttribute("aria-label")).toBe("All apps");
    expect(program.calls("installed_apps")).toHaveLength(1);
    await page.keyboard.type("calc.EXE");
    expect(await options(page)).toEqual(["App “calc”", "Calculator", "Back to the suggestions"]);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("listbox").getAttribute("aria-label")).toBe("Apps and websites");
    expect(await page.getByRole("dialog").count()).toBe(1);
    await page.keyboard.press("Escape");
    await expect.poll(() => outcome(page)).toBe("cancelled");
    expect(program.calls("assignment_suggestions")).toHaveLength(1);
  });

  it("shows the loading line while the installed apps load, and failed answers count as empty lists", async () => {
    const { page } = await open("", {}, (p) => p.answer("assignment_suggestions", { error: "boom" }).hold("installed_apps"));
    await expect.poll(() => options(page)).toEqual(["All apps …"]);
    await expect.poll(() => page.locator(".assign-picker__note").textContent()).toBe("Nothing found – type a name or an address.");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator(".assign-picker__note").textContent()).toBe("Loading apps …");
    expect(await page.getByRole("listbox").getAttribute("aria-busy")).toBe("true");
  });

  it("the schedule: days off clears hours and reminder; 22:00 until 00:00 is valid; a bad pair blocks confirming", async () => {
    const { page } = await open("remindersOff=1");
    await page.getByRole("option", { name: "Word" }).click();
    const assign = confirm(page, "Assign");
    await page.getByRole("switch", { name: "Only on certain days" }).click();
    for (const day of ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday"]) await page.getByRole("button", { name: day }).click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Choose at least one day.");
    expect(await assign.getAttribute("title")).toBe("Choose at least one day.");
    await page.getByRole("button", { name: "Sunday" }).click();
    await page.getByRole("switch", { name: "Only at certain times" }).click();
    await page.getByRole("switch", { name: "Remind me at 8:00" }).click();
    await expect.poll(() => page.locator(".assign-hint").textContent()).toBe("Reminders are off (Settings › General).");
    await page.getByRole("switch", { name: "Only on certain days" }).click();
    await page.getByRole("switch", { name: "Only on certain days" }).click();
    expect(await page.getByRole("switch", { name: "Only at certain times" }).getAttribute("aria-checked")).toBe("false");
    await page.getByRole("switch", { name: "Only at certain times" }).click();
    expect(await page.getByRole("switch", { name: "Remind me at 8:00" }).getAttribute("aria-checked")).toBe("false");
    await page.getByRole("textbox", { name: "From" }).fill("22:00");
    await page.getByRole("textbox", { name: "Until" }).fill("21:00");
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("The end has to come after the start.");
    expect(await page.getByRole("textbox", { name: "From" }).getAttribute("aria-invalid")).toBe("true");
    expect(await assign.getAttribute("title")).toBe("Check the times");
    await assign.click({ force: true });
    expect(await outcome(page)).toBe("");
    await page.getByRole("textbox", { name: "From" }).fill("x");
    expect(await page.getByRole("switch", { name: "Remind me at the start" }).count()).toBe(1);
    await page.getByRole("textbox", { name: "From" }).fill("22:00");
    await page.getByRole("textbox", { name: "Until" }).fill("00:00");
    await expect.poll(() => page.getByRole("alert").count()).toBe(0);
    await page.getByRole("switch", { name: "Remind me at 22:00" }).click();
    await assign.click();
    expect(await outcome(page)).toEqual({
      id: null,
      target: { kind: "app", name: "Word", process: "winword.exe", iconId: null },
      schedule: { days: ["Mon", "Tue", "Wed", "Thu", "Fri"], hours: { from: 1320, until: 1440 }, remind: true },
      quickTransform: null,
    });
  });

  it("editing shows the target picked, starts from its schedule and own quick transform, and answers its id", async () => {
    const { page, program } = await open("mode=edit&quick=text:upper");
    expect(await page.getByRole("dialog").getByRole("heading").textContent()).toBe("Edit the assignment");
    expect(await page.locator(".assign-picked").textContent()).toBe("mail.example.comWebsite");
    expect(await page.getByRole("button", { name: "Change" }).count()).toBe(0);
    expect(await page.getByRole("textbox", { name: "From" }).inputValue()).toBe("08:30");
    const select = page.getByRole("combobox", { name: "Quick transform for this assignment" });
    await expect.poll(() => select.inputValue()).toBe("lower");
    expect(await select.locator("option").evaluateAll((all) => all.map((o) => (o as HTMLOptionElement).value))).toEqual(["upper", "lower"]);
    await select.selectOption("upper");
    await confirm(page, "Apply").click();
    expect(await outcome(page)).toEqual({
      id: "e".repeat(32),
      target: { kind: "site", domain: "mail.example.com" },
      schedule: { days: ["Mon", "Tue", "Wed", "Thu", "Fri"], hours: { from: 510, until: 1020 }, remind: true },
      quickTransform: "upper",
    });
    expect(program.calls("assignment_suggestions")).toHaveLength(0);
  });

  it("a field's 60-character label shows cut with “…”", async () => {
    const { page } = await open("mode=edit&target=field");
    expect(await page.locator(".assign-picked__label").textContent()).toBe("“Recipient address for the quarterly…” in Outlook");
  });

  it("a form takes no schedule; a plain picker confirms what Enter picks at once", async () => {
    const form = await open("mode=form");
    expect(await form.page.getByRole("dialog").getByRole("heading").textContent()).toBe("Assign the form to an app or website");
    expect(await form.page.getByRole("dialog").getAttribute("data-help-area")).toBe("show-in-popup");
    await form.page.getByRole("option", { name: "github.com" }).click();
    expect(await form.page.getByRole("switch").count()).toBe(0);
    await confirm(form.page, "Assign").click();
    expect(await outcome(form.page)).toEqual({ id: null, target: { kind: "site", domain: "github.com" }, schedule: null, quickTransform: null });
    await close?.();

    const { page } = await open("mode=pick");
    expect(await page.getByRole("dialog").getByRole("heading").textContent()).toBe("Choose a place");
    await expect.poll(() => options(page)).toContain("Word");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    expect(await outcome(page)).toEqual({ id: null, target: { kind: "app", name: "Word", process: "winword.exe", iconId: null }, schedule: null, quickTransform: null });
  });
});
