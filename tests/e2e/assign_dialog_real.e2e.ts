// The assign dialog over the real program: the e2e host puts Word and a Firefox window showing a
// page of github.com on its desktop, Start-menu shortcuts to Word and Calculator, Firefox as the
// default browser and a clip copied from news.example.org, and the library's assign dialog offers
// what the program's own suggestion, installed-app and default-browser commands answer.

import { rmSync } from "node:fs";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { answerInBrowser, ProgramHost, seedDataFolder } from "./program_host";
import { axe, launchSheetBrowser, shot } from "./sheet_harness";

// Two answers the test host's program does not give: the welcome is done, the window is shown.
const kLocalAnswers: Record<string, unknown> = { welcome_pending: false, "plugin:window|is_visible": true };

let host: ProgramHost;
let seeded: string;
let browser: Browser;
let context: BrowserContext | null = null;

beforeAll(async () => {
  seeded = seedDataFolder("quillmere-e2e-assign-", { welcomeCompleted: true, language: "en" });
  host = await ProgramHost.startIn(seeded, ["--seed-clips=3", "--seed-programs"]);
  browser = await launchSheetBrowser();
});

afterEach(async () => {
  await context?.close();
  context = null;
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  if (seeded) rmSync(seeded, { recursive: true, force: true });
});

/** The library with the assign dialog open for its newest clip. */
async function openAssignDialog(): Promise<Page> {
  context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
  const page = await context.newPage();
  page.setDefaultTimeout(15_000);
  await answerInBrowser(page, kLocalAnswers);
  await page.goto(host.hello.pages.settings.replace("/self-test.html", "/index.html"));
  await page.locator(".library-view").waitFor();
  const first = page.locator("#library-list [role='option']").first();
  await first.click();
  await expect.poll(() => first.getAttribute("aria-selected")).toBe("true");
  // Places are offered for saved clips: the first opening saves it.
  const pane = page.locator(".library-details");
  const pick = pane.getByRole("button", { name: "App or website …", exact: true });
  if ((await pick.count()) === 0) await pane.getByRole("button", { name: "Save", exact: true }).click();
  await pick.click();
  await page.getByRole("dialog").waitFor();
  return page;
}

const dialog = (page: Page) => page.getByRole("dialog");
const options = (page: Page) => dialog(page).getByRole("option").allTextContents();
const groupOptions = (page: Page, name: string) => dialog(page).getByRole("group", { name, exact: true }).getByRole("option").allTextContents();

describe("the assign dialog over the real program", () => {
  it("groups the open places, the history's programs and the sites; Notepad.exe offers the app Notepad first", async () => {
    const page = await openAssignDialog();
    await expect.poll(() => groupOptions(page, "Open now")).toEqual(["github.com", "Firefox", "Microsoft Word"]);
    // The seeded clips share their copy time, so the history's two programs come in either order.
    expect((await groupOptions(page, "From the history")).sort()).toEqual(["Notepad", "WINWORD"]);
    expect(await groupOptions(page, "Websites")).toEqual(["news.example.org"]);
    await shot(page, "assign-real-suggestions");
    await axe(page, "assign-real-suggestions");
    await dialog(page).getByRole("combobox").focus();
    await page.keyboard.type("Notepad.exe");
    await expect.poll(async () => (await options(page))[0]).toBe("App “Notepad”");
  });

  it("all apps adds the installed programs, an app both suggested and installed once; a site carries the browser's badge", async () => {
    const page = await openAssignDialog();
    await dialog(page).getByRole("option", { name: "All apps …" }).click();
    await expect.poll(() => groupOptions(page, "All apps")).toContain("Calculator");
    const all = await groupOptions(page, "All apps");
    expect(all.filter((name) => name === "Microsoft Word")).toHaveLength(1);
    expect(all).not.toContain("Word");
    await dialog(page).getByRole("option", { name: "Back to the suggestions" }).click();
    await dialog(page).getByRole("option", { name: "news.example.org" }).click();
    await expect.poll(() => page.locator(".assign-picked .site-icon__badge").count()).toBe(1);
    await shot(page, "assign-real-site-badge");
  });
});
