// The popup page in headless Chromium with a scripted program behind the loopback wire.

import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { clip, PopupProgram, type PopupScript } from "./popup_program";
import { kDist, launchSheetBrowser, shot } from "./sheet_harness";

let browser: Browser;
let program: PopupProgram | null = null;

beforeAll(async () => {
  browser = await launchSheetBrowser();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(async () => {
  await program?.close();
  program = null;
});

async function openPopup(script: PopupScript = {}, options: { dark?: boolean } = {}): Promise<Page> {
  program = await PopupProgram.start(kDist, script);
  program.fake.answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } });
  const context = await browser.newContext({ viewport: { width: 400, height: 530 }, colorScheme: options.dark ? "dark" : "light" });
  const page = await context.newPage();
  await page.goto(program.fake.pageAddress("popup"));
  await page.locator(".popup-root").waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(script.language ?? "en");
  return page;
}

describe("smoke", () => {
  it("shows clips", async () => {
    const page = await openPopup({ clips: [clip({ preview: "hello" }), clip({ preview: "world", pinned: true })] });
    await page.locator(".clip-row").first().waitFor();
    await shot(page, "popup-smoke");
  });
});
