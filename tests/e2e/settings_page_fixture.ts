// A settings page of the main window opened from the built bundle against a scripted program
// that answers what every settings page asks (settings, capabilities, theme, icons); a test adds
// the answers of its page's commands.

import type { Browser, BrowserContext, Page } from "playwright-core";
import { expect } from "vitest";

import { FakeProgram } from "./fake_program";
import { kDist, settingsView } from "./sheet_harness";

export interface SettingsPageOptions {
  section: string;
  language?: string;
  dark?: boolean;
  fakeClock?: boolean;
  /** Runs in the page before its own scripts. */
  initScript?: () => void;
  settings?: Record<string, unknown>;
  managed?: string[];
  capabilities?: Record<string, unknown>;
  winV?: Record<string, unknown>;
  script?: (program: FakeProgram) => void;
}

export interface OpenedSettingsPage {
  page: Page;
  program: FakeProgram;
  context: BrowserContext;
  close: () => Promise<void>;
}

export async function openSettingsPage(browser: Browser, options: SettingsPageOptions): Promise<OpenedSettingsPage> {
  const program = await FakeProgram.start(kDist);
  const stored: Record<string, unknown> = { theme: "system", language: options.language ?? "en", accent: "quillmere", ...options.settings };
  const answer = () => ({ ...settingsView(stored), managed: options.managed ?? [], systemBackdrop: false, ruleTemplates: [], keyDefaults: {}, hotkeyConflicts: [], winV: options.winV ?? { route: "hotkey", explorerRestartPending: false } });
  program
    .answer("get_settings", answer)
    .answer("save_settings", (args) => {
      const sent = args.settings as Record<string, unknown>;
      for (const key of args.changed as string[]) stored[key] = sent[key];
      program.emit(null, "settings:changed", answer());
      return answer();
    })
    .answer("app_capabilities", { value: { channel: "beta", sync: false, ...options.capabilities } })
    .answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } })
    .answer("plugin:app|version", { value: "0.2.4" })
    .answer("plugin:window|is_maximized", { value: false })
    .answer("welcome_pending", { value: false })
    .answer("update_status", { value: { state: "idle" } })
    .answer("popup_placing_state", { value: false })
    .answer("app_icons", { value: {} })
    .answer("site_icons", { value: {} });
  options.script?.(program);
  const context = await browser.newContext({ locale: "en-US", viewport: { width: 1000, height: 760 }, colorScheme: options.dark ? "dark" : "light" });
  const page = await context.newPage();
  if (options.initScript) await page.addInitScript(options.initScript);
  if (options.fakeClock) await page.clock.install({ time: Date.UTC(2026, 0, 5, 9) });
  await page.goto(program.pageAddress("settings", "index.html", { section: options.section }));
  await page.locator(".settings-content .settings-page__title").waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(options.language ?? "en");
  return { page, program, context, close: async () => (await context.close(), await program.close()) };
}

export const kLooks = [
  ["light", "en"],
  ["dark", "en"],
  ["light", "de"],
  ["dark", "de"],
] as const;
