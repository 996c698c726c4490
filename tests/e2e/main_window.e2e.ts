// The main window's page in headless Chromium with a scripted program behind the loopback wire:
// the title bar, the placing lock, the settings screen with its routing and search, the general
// page and the update card, by keyboard and mouse, in both themes and languages, screenshotted
// and checked for accessibility.

import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { FakeProgram } from "./fake_program";
import { axe, kDist, kTestPages, launchSheetBrowser, settingsView, shot } from "./sheet_harness";

let browser: Browser;
let program: FakeProgram;
let stored: Record<string, unknown>;
let view: Record<string, unknown>;

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
});

afterEach(async () => {
  await program?.close();
});

interface OpenOptions {
  language?: string;
  dark?: boolean;
  query?: Record<string, string>;
  settings?: Record<string, unknown>;
  /** Fields of the settings view beside `settings`. */
  view?: Record<string, unknown>;
  capabilities?: Record<string, unknown>;
  welcome?: boolean | { error: string };
  update?: Record<string, unknown>;
  counts?: { total: number; saved: number };
  placing?: boolean;
  /** The test page instead of the product's. */
  sheet?: boolean;
  hold?: string[];
  viewport?: { width: number; height: number };
}

const kVersion = "0.2.4-beta.7";

/** The settings answers: saves take only the keys they name and come back as an event. */
function scriptProgram(p: FakeProgram, options: OpenOptions) {
  stored = { theme: "system", language: options.language ?? "en", accent: "quillmere", maxClips: 5000, deleteAfterMinutes: null, queueShown: 3, clearMoments: {}, ...options.settings };
  view = { recoveredHistory: null, retentionDays: null, systemBackdrop: false, ruleTemplates: [], ...options.view };
  const answer = () => ({ ...settingsView(stored), ...view });
  p.answer("get_settings", answer)
    .answer("save_settings", (args) => {
      const sent = args.settings as Record<string, unknown>;
      for (const key of args.changed as string[]) stored[key] = sent[key];
      program.emit(null, "settings:changed", answer());
      return answer();
    })
    .answer("app_capabilities", { value: options.capabilities ?? { channel: "beta", sync: false } })
    .answer("feedback_details", { value: { version: "0.2.3", os: "Windows 11" } })
    .answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } })
    .answer("plugin:app|version", { value: kVersion })
    .answer("plugin:window|is_maximized", { value: false })
    .answer("welcome_pending", typeof options.welcome === "object" ? options.welcome : { value: options.welcome ?? false })
    .answer("update_status", { value: options.update ?? { state: "idle" } })
    .answer("library_counts", { value: options.counts ?? { total: 120, saved: 4 } })
    .answer("popup_placing_state", { value: options.placing ?? false })
    .answer("transform_list", { value: [{ id: "upper", category: "casing", i18nKey: "transform.upper", input: "text", editsText: true }] });
  for (const command of options.hold ?? []) p.hold(command);
}

async function openMain(options: OpenOptions = {}): Promise<Page> {
  program = await FakeProgram.start(options.sheet ? kTestPages : kDist);
  scriptProgram(program, options);
  const context = await browser.newContext({
    locale: "en-US",
    viewport: options.viewport ?? { width: 1100, height: 760 },
    colorScheme: options.dark ? "dark" : "light",
  });
  const page = await context.newPage();
  await page.goto(program.pageAddress("settings", options.sheet ? "test-pages/main-window.html" : "index.html", options.query));
  await page.locator(".main-window").waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(options.language ?? "en");
  return page;
}

const settingsScreen = (page: Page) => page.locator('.main-window[data-screen="settings"] .settings-content .settings-page__title');

describe("the main window in both themes and languages", () => {
  it.each([
    ["light", "en"],
    ["dark", "en"],
    ["light", "de"],
    ["dark", "de"],
  ])("%s, %s: the general page, the search, the lock and the update card look right and pass the accessibility check", async (theme, language) => {
    const page = await openMain({ language, dark: theme === "dark", query: { area: "settings" }, update: { state: "available", version: "2.1.5-preview.2" } });
    const name = `${theme}-${language}`;
    await settingsScreen(page).waitFor();
    await page.locator(".update-card").waitFor();
    await page.locator(".titlebar__version").waitFor();
    await shot(page, `main-general-${name}`);
    await axe(page, `main-general-${name}`);
  });
});
