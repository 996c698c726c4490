// The sync page against the real program: the e2e host runs the program's own sync commands on a
// data folder of the test's own, whose settings start with sync paused. The program has no
// network for sync yet, so resuming starts nothing that runs and a join finds sync not running;
// what the page changed is read back by loading it again. Only the build's capabilities are
// answered in the browser, so that the page offers sync.

import { rmSync } from "node:fs";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { answerInBrowser, ProgramHost, seedDataFolder } from "./program_host";
import { launchSheetBrowser } from "./sheet_harness";

let host: ProgramHost;
let seeded: string;
let browser: Browser;
let context: BrowserContext | null = null;

beforeAll(async () => {
  seeded = seedDataFolder("quillmere-e2e-sync-", { welcomeCompleted: true, language: "en", syncPaused: true });
  host = await ProgramHost.startIn(seeded, []);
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

async function openSync(): Promise<Page> {
  await context?.close();
  context = await browser.newContext({ viewport: { width: 1100, height: 760 }, locale: "en-US" });
  const page = await context.newPage();
  page.setDefaultTimeout(30_000);
  await answerInBrowser(page, { app_capabilities: { channel: "beta", sync: true } });
  await page.goto(host.hello.pages.settings.replace("/self-test.html?", "/index.html?section=sync&"));
  await page.locator(".sync-heading").waitFor();
  return page;
}

const dialog = (page: Page) => page.getByRole("dialog");
const historyDays = (page: Page) => page.getByRole("combobox", { name: "Age of history" });
const savedOnly = (page: Page) => page.getByRole("switch", { name: "Saved clips only" });

describe("the sync page over the real program", () => {
  it("resumes paused sync, and the program keeps it resumed", async () => {
    let page = await openSync();
    await page.getByText("Sync is paused.").first().waitFor();
    expect(await page.getByRole("button", { name: "Add a device" }).getAttribute("aria-disabled")).toBe("true");
    await page.getByRole("button", { name: "Resume sync" }).click();
    await expect.poll(() => page.getByText("Sync is paused.").count()).toBe(0);
    expect(await page.getByRole("alert").count()).toBe(0);
    page = await openSync();
    expect(await page.getByText("Sync is paused.").count()).toBe(0);
    expect(await page.getByRole("button", { name: "Add a device" }).getAttribute("aria-disabled")).toBeNull();
  });

  it("what phones are offered is saved: the history's age and saved clips only", async () => {
    let page = await openSync();
    expect(await historyDays(page).inputValue()).toBe("7");
    await historyDays(page).selectOption("30");
    await expect.poll(() => historyDays(page).inputValue()).toBe("30");
    await savedOnly(page).click();
    await expect.poll(() => savedOnly(page).getAttribute("aria-checked")).toBe("true");
    page = await openSync();
    expect(await historyDays(page).inputValue()).toBe("30");
    expect(await savedOnly(page).getAttribute("aria-checked")).toBe("true");
  });

  it("a join says plainly what the program answered: too few digits, then sync not running", async () => {
    const page = await openSync();
    await page.getByRole("button", { name: "Add a device" }).click();
    // This computer's own offer is not built yet: the dialog says no code could be made.
    await dialog(page).getByText("No code could be made.").waitFor();
    const field = dialog(page).getByRole("textbox", { name: "Code from another device" });
    await field.fill("12 345");
    await field.press("Enter");
    await dialog(page).getByRole("alert").filter({ hasText: "The code has 6 digits." }).waitFor();
    await field.fill("123 456");
    await field.press("Enter");
    await dialog(page).getByRole("alert").filter({ hasText: "The code was not accepted." }).waitFor();
    expect(await dialog(page).getByRole("alert").filter({ hasText: "The code has 6 digits." }).count()).toBe(0);
  });
});
