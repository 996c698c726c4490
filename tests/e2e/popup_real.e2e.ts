// The popup page against the real program: the e2e host starts the program's own command table on
// a data folder it seeds with the sample clips, and the page lists and searches them through
// `query_clips` over the loopback transport.

import { rmSync } from "node:fs";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { ProgramHost, seedDataFolder, type Hello } from "./program_host";
import { axe, launchSheetBrowser, shot } from "./sheet_harness";

let host: ProgramHost;
let hello: Hello;
let seeded: string;
let browser: Browser;

beforeAll(async () => {
  seeded = seedDataFolder("quillmere-e2e-popup-");
  host = await ProgramHost.startIn(seeded, ["--demo"]);
  hello = host.hello;
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  if (seeded) rmSync(seeded, { recursive: true, force: true });
});

/** The popup window's own page; the host names each window's self-test page. */
const popupPage = () => hello.pages.popup.replace("/self-test.html", "/index.html");

async function openPopup(): Promise<{ page: Page; context: BrowserContext }> {
  const context = await browser.newContext({ viewport: { width: 400, height: 620 }, locale: "en-US" });
  const page = await context.newPage();
  page.setDefaultTimeout(10_000);
  await page.goto(popupPage());
  await page.locator(".clip-row").first().waitFor();
  return { page, context };
}

const previews = (page: Page) => page.locator("#popup-clips .clip-row__preview").allTextContents();

describe("the popup over the real program", () => {
  it("lists the history, pinned clips first, as the program answers it", async () => {
    const { page, context } = await openPopup();
    await expect.poll(() => page.locator("#popup-clips [role='option']").count()).toBe(10);
    const groups = await page.locator("#popup-clips [role='group']").evaluateAll((g) => g.map((e) => e.getAttribute("aria-label")));
    expect(groups[0]).toBe("Pinned");
    expect((await previews(page)).slice(0, 2)).toEqual(["jana@example.com", "https://meet.example.com/abc-defg-hij"]);
    await shot(page, "popup-real-program");
    await axe(page, "popup-real-program");
    await context.close();
  });

  it("searches through the program and announces the count", async () => {
    const { page, context } = await openPopup();
    await page.keyboard.press("Control+f");
    await page.keyboard.type("quillmere");
    await expect.poll(async () => (await previews(page)).length).toBeLessThan(10);
    const found = await previews(page);
    expect(found.length).toBeGreaterThanOrEqual(3);
    for (const text of found) expect(text.toLowerCase()).toContain("quillmere");
    await expect.poll(() => page.locator(".sr-only[role='status']").textContent()).toBe(`${found.length} results`);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Control+f");
    await page.keyboard.press("Backspace");
    await expect.poll(async () => (await previews(page)).length).toBe(10);
    await context.close();
  });
});
