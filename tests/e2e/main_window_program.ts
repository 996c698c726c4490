// The main window over the real program: a test host on a data folder of its own, seeded as the
// file asks, and a browser to open the window in. The call registers the hooks that start and end
// them, so a file that drives the library states only what it seeds.

import { rmSync } from "node:fs";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll } from "vitest";

import { answerInBrowser, ProgramHost, seedDataFolder } from "./program_host";
import { launchSheetBrowser } from "./sheet_harness";

// Two answers the test host's program does not give: the welcome is done, the window is shown.
const kLocalAnswers: Record<string, unknown> = { welcome_pending: false, "plugin:window|is_visible": true };

export interface MainWindowProgram {
  readonly host: ProgramHost;
  /** The data folder the program runs on. */
  readonly seeded: string;
  /** A new page with the library drawn; `answers` are given in the page beside the local ones,
   * and the calls `late` names reach the program that many milliseconds late. */
  openLibrary(answers?: Record<string, unknown>, late?: Record<string, number>): Promise<Page>;
}

export function mainWindowProgram(prefix: string, args: string[]): MainWindowProgram {
  let host: ProgramHost | undefined;
  let seeded = "";
  let browser: Browser | undefined;
  let context: BrowserContext | null = null;

  beforeAll(async () => {
    seeded = seedDataFolder(prefix, { welcomeCompleted: true, language: "en" });
    host = await ProgramHost.startIn(seeded, args);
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

  return {
    get host() {
      return host!;
    },
    get seeded() {
      return seeded;
    },
    async openLibrary(answers = {}, late = {}) {
      context = await browser!.newContext({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
      const page = await context.newPage();
      page.setDefaultTimeout(15_000);
      await answerInBrowser(page, { ...kLocalAnswers, ...answers }, late);
      await page.goto(host!.hello.pages.settings.replace("/self-test.html", "/index.html"));
      await page.locator(".library-view").waitFor();
      return page;
    },
  };
}
