// The library over the real program: the e2e host starts the program's own command table on a data
// folder it seeds with 201 numbered clips, and the main window's library pages through them with
// `query_clips` over the loopback transport.

import { rmSync } from "node:fs";

import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { answerInBrowser, ProgramHost, seedDataFolder } from "./program_host";
import { axe, launchSheetBrowser, shot } from "./sheet_harness";

const kLocalAnswers: Record<string, unknown> = { welcome_pending: false, "plugin:window|is_visible": true };

let host: ProgramHost;
let seeded: string;
let browser: Browser;

beforeAll(async () => {
  // A profile whose welcome is done, so the main window opens on the library.
  seeded = seedDataFolder("quillmere-e2e-library-", { welcomeCompleted: true, language: "en" });
  host = await ProgramHost.startIn(seeded, ["--seed-clips=201"]);
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  if (seeded) rmSync(seeded, { recursive: true, force: true });
});

describe("the library over the real program", () => {
  it("shows the first 200 of 201 clips and loads the last one at the end of the list", async () => {
    const context = await browser.newContext({ viewport: { width: 1200, height: 760 }, locale: "en-US" });
    const page = await context.newPage();
    page.setDefaultTimeout(15_000);
    // Two answers the test host's program does not give yet come from the test: the welcome is
    // done, and the window counts as shown. Everything else goes to the program.
    await answerInBrowser(page, kLocalAnswers);
    await page.goto(host.hello.pages.settings.replace("/self-test.html", "/index.html"));
    const list = page.locator("#library-list");
    await page.locator(".library-view").waitFor();
    const rows = list.locator("[role='option']");
    await rows.first().waitFor();
    await expect.poll(() => list.locator(".library-list__end").count()).toBe(1);
    await list.focus();
    await page.keyboard.press("End");
    const lastOfFirstPage = await list.getAttribute("aria-activedescendant");
    await list.evaluate((element) => (element.scrollTop = element.scrollHeight));
    await expect.poll(() => list.locator(".library-list__end").count()).toBe(0);
    await page.keyboard.press("End");
    await expect.poll(() => list.getAttribute("aria-activedescendant")).not.toBe(lastOfFirstPage);
    await expect.poll(() => page.locator(".library-list-head__count").textContent()).toBe("201 clips");
    await shot(page, "library-real-program");
    await axe(page, "library-real-program");
    await context.close();
  });
});
