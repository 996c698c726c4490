// The browser page of the main window in headless Chromium, against a scripted program that
// gives the browser commands' documented answers: the list and a browser's page, polling while an
// installation is under way, the connection check and its report, keyboard alone, both themes
// and languages, screenshots and the accessibility check.

import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import type { FakeProgram } from "./fake_program";
import { kLooks, openSettingsPage } from "./settings_page_fixture";
import { axe, launchSheetBrowser, shot } from "./sheet_harness";

let browser: Browser;
let program: FakeProgram;
let close: (() => Promise<void>) | null = null;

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

const row = (key: string, name: string, patch: Record<string, unknown> = {}) => ({
  key,
  name,
  support: "supported",
  installed: true,
  isDefault: false,
  extension: "missing",
  profiles: 0,
  extensionVersion: null,
  lastConnected: null,
  allSites: false,
  sites: [],
  incognitoAllowed: null,
  ...patch,
});

const kBrowsers = [
  row("edge", "Microsoft Edge", { isDefault: true, extension: "connected", profiles: 2, extensionVersion: "1.4.0", sites: ["github.com", "mail.example.com"], incognitoAllowed: false }),
  row("chrome", "Google Chrome", { extension: "inactive", lastConnected: Date.UTC(2026, 2, 5, 12) / 1000 }),
  row("brave", "Brave", { extension: "missing" }),
  row("vivaldi", "Vivaldi", { extension: "missing", installed: false }),
  row("firefox", "Firefox", { support: "later", extension: "missing" }),
];

let browsers: unknown[] = kBrowsers;

interface OpenOptions {
  language?: string;
  dark?: boolean;
  browsers?: unknown[];
  fakeClock?: boolean;
  managed?: string[];
  initScript?: () => void;
  script?: (program: FakeProgram) => void;
}

async function openPage(options: OpenOptions = {}): Promise<Page> {
  browsers = options.browsers ?? kBrowsers;
  const opened = await openSettingsPage(browser, {
    section: "browser",
    language: options.language,
    dark: options.dark,
    fakeClock: options.fakeClock,
    managed: options.managed,
    initScript: options.initScript,
    settings: { browserExtensionEnabled: true },
    script: (p) => {
      p.answer("browser_overview", () => browsers)
        .answer("browser_install_extension", { value: null })
        .answer("browser_open_extensions", { value: null })
        .answer("browser_revoke_site", { value: null })
        .answer("browser_revoke_all_sites", { value: null })
        .answer("browser_open_welcome", { value: null })
        .answer("browser_copy_report", { value: null })
        .answer("browser_check", {
          value: [
            { finding: "listening", ok: true },
            { finding: "connected", ok: true, browser: "Microsoft Edge", version: "1.4.0", profiles: 2 },
            { finding: "notRegistered", ok: false, browser: "Brave" },
          ],
        });
      options.script?.(p);
    },
  });
  ({ program, close } = opened);
  await opened.page.locator(".browser-row").first().waitFor();
  return opened.page;
}

// The time the fake clock starts at (the fixture's).
const kClockStart = Date.UTC(2026, 0, 5, 9);

// Counts in the page each command it invokes, as window.qmSent[command].
function countSentInvokes() {
  const sent: Record<string, number> = {};
  (window as unknown as { qmSent: Record<string, number> }).qmSent = sent;
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (this: WebSocket, data: Parameters<WebSocket["send"]>[0]) {
    try {
      const message = JSON.parse(String(data)) as { kind?: string; command?: string };
      if (message.kind === "invoke" && message.command) sent[message.command] = (sent[message.command] ?? 0) + 1;
    } catch {
      // Not ours to count.
    }
    return send.call(this, data);
  };
}

const focusedName = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent?.trim() ?? "");

describe("the browser page", () => {
  it.each(kLooks)("%s, %s: the list, the findings and a browser's page look right and pass the accessibility check", async (theme, language) => {
    const page = await openPage({ language, dark: theme === "dark" });
    await shot(page, `settings-browser-list-${theme}-${language}`);
    await axe(page, `settings-browser-list-${theme}-${language}`);
    await page.getByRole("button", { name: language === "de" ? "Verbindung prüfen" : "Check connection" }).click();
    await page.locator(".browser-finding").first().waitFor();
    await shot(page, `settings-browser-findings-${theme}-${language}`);
    await axe(page, `settings-browser-findings-${theme}-${language}`);
    await page.getByRole("button", { name: language === "de" ? "Einstellungen für Microsoft Edge" : "Settings for Microsoft Edge" }).click();
    await page.locator(".browser-detail").waitFor();
    await shot(page, `settings-browser-detail-${theme}-${language}`);
    await axe(page, `settings-browser-detail-${theme}-${language}`);
  });

  it("shows each browser's state and line, and writes the switch", async () => {
    const page = await openPage();
    const rows = await page.locator(".browser-row").allInnerTexts();
    expect(rows.map((r) => r.replace(/\s+/g, " ").trim())).toEqual([
      "Microsoft Edge 2 profiles · Version 1.4.0 Connected",
      "Google Chrome Last connected on 3/5/2026 Switch on Switch the extension on in Google Chrome",
      "Brave Extension not found Install Install the extension in Brave",
      "Vivaldi Extension not found Install Install the extension in Vivaldi",
      "Firefox Coming later",
    ]);
    expect(await page.getByRole("button", { name: "Install the extension in Vivaldi" }).getAttribute("title")).toBe("Not installed");
    await page.getByRole("button", { name: "Switch the extension on in Google Chrome" }).click();
    await expect.poll(() => program.calls("browser_open_extensions").map((c) => c.args)).toEqual([{ browser: "chrome" }]);
    expect(await page.locator(".browser-detail").count()).toBe(0);
    await page.getByRole("switch", { name: "Use the browser extension" }).click();
    await expect.poll(() => program.calls("save_settings").map((c) => (c.args.settings as Record<string, unknown>).browserExtensionEnabled)).toEqual([false]);
  });

  // The program is busy: every overview call reaches it 150 ms after the page sent it, and the
  // install's answer comes only when the test lets it go. Counts are read once every call the
  // page sent has arrived, and the page's time moves only when the test moves it.
  it("a browser whose install was started is polled every 3 s for five minutes while its extension reads missing, then no more", async () => {
    const page = await openPage({
      fakeClock: true,
      browsers: [row("brave", "Brave")],
      initScript: countSentInvokes,
      script: (p) => p.delay("browser_overview", 150).hold("browser_install_extension"),
    });
    const asked = () => program.calls("browser_overview").length;
    const settled = async () => {
      const sent = await page.evaluate(() => (window as unknown as { qmSent: Record<string, number> }).qmSent.browser_overview ?? 0);
      await expect.poll(asked).toBe(sent);
      return sent;
    };
    await page.clock.pauseAt(kClockStart + 60_000);
    const before = await settled();
    expect(before).toBe(1);
    await page.getByRole("button", { name: "Install the extension in Brave" }).click();
    await expect.poll(() => program.calls("browser_install_extension").length).toBe(1);
    // Until the install has answered, nothing is asked.
    await page.clock.runFor(9_100);
    expect(await settled()).toBe(before);
    program.release("browser_install_extension");
    // The first call comes within 3 s of the page taking the answer, whenever that is.
    let first = before;
    for (let step = 0; step < 200 && first === before; step++) {
      await page.clock.runFor(3_000);
      first = await settled();
    }
    expect(first).toBe(before + 1);
    await page.clock.runFor(9_000);
    expect(await settled()).toBe(before + 4);
    await page.clock.runFor(300_000);
    const after = await settled();
    expect(after).toBeGreaterThanOrEqual(before + 99);
    await page.clock.runFor(30_000);
    expect(await settled()).toBe(after);
  });

  it("an install that fails shows the line; the page of a browser that left the list shows the list", async () => {
    const page = await openPage({ script: (p) => p.answer("browser_install_extension", { error: "no" }) });
    await page.getByRole("button", { name: "Install the extension in Brave" }).click();
    await expect.poll(() => page.getByRole("alert").textContent()).toContain("The browser could not be opened.");
    await page.getByRole("button", { name: "Settings for Microsoft Edge" }).click();
    await page.locator(".browser-detail").waitFor();
    browsers = kBrowsers.slice(1);
    program.emit("settings", "browsers:changed", null);
    await expect.poll(() => page.locator(".browser-detail").count()).toBe(0);
    expect(await page.locator(".browser-row").count()).toBe(4);
  });

  it("by keyboard: a row opens its page with the focus on the way back, which returns to the row; sites are revoked", async () => {
    const page = await openPage();
    await page.getByRole("button", { name: "Settings for Microsoft Edge" }).focus();
    await page.keyboard.press("Enter");
    await page.locator(".browser-detail").waitFor();
    await expect.poll(() => focusedName(page)).toBe("Your browsers");
    expect(await page.locator(".browser-detail").innerText()).toContain("Not allowed");
    await page.getByRole("button", { name: "Remove access to github.com" }).click();
    await expect.poll(() => program.calls("browser_revoke_site").map((c) => c.args)).toEqual([{ browser: "edge", domain: "github.com" }]);
    await page.getByRole("button", { name: "Allow all" }).click();
    await expect.poll(() => program.calls("browser_open_welcome").length).toBe(1);
    await page.getByRole("button", { name: "Your browsers" }).focus();
    await page.keyboard.press("Space");
    await expect.poll(() => focusedName(page)).toBe("Settings for Microsoft Edge");
    await page.getByRole("button", { name: "Settings for Google Chrome" }).click();
    await expect.poll(() => page.locator(".browser-detail").innerText()).toContain("Google Chrome");
    await page.getByRole("button", { name: "Your browsers" }).click();
    await expect.poll(() => focusedName(page)).toBe("Settings for Google Chrome");
  });

  it("removing all sites asks first; a failure toasts; Show opens the excluded websites", async () => {
    const page = await openPage({
      browsers: [row("edge", "Microsoft Edge", { extension: "connected", profiles: 1, allSites: true })],
      script: (p) => p.answer("browser_revoke_all_sites", { error: "no" }),
    });
    await page.getByRole("button", { name: "Settings for Microsoft Edge" }).click();
    expect(await page.locator(".browser-detail").innerText()).toContain("None yet");
    await page.getByRole("button", { name: "Remove all" }).click();
    await page.getByRole("dialog", { name: "Remove access to all websites?" }).waitFor();
    await page.keyboard.press("Escape");
    expect(program.calls("browser_revoke_all_sites")).toHaveLength(0);
    await page.getByRole("button", { name: "Remove all" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Remove" }).click();
    await expect.poll(() => page.locator(".toast").textContent()).toContain("That did not work. Try again.");
    await page.getByRole("button", { name: "Show excluded" }).click();
    await expect.poll(() => page.locator(".settings-content .settings-page__title").first().textContent()).toBe("Privacy");
  });

  it("a check without findings still copies the title line; a failed copy says so", async () => {
    const page = await openPage({ script: (p) => p.answer("browser_check", { value: [] }) });
    await page.getByRole("button", { name: "Check connection" }).click();
    await page.getByRole("button", { name: "Copy" }).click();
    await expect.poll(() => program.calls("browser_copy_report").map((c) => c.args)).toEqual([{ text: "Quillmere – connection to the browsers" }]);
    await expect.poll(() => page.getByRole("button", { name: "Copied" }).count()).toBe(1);
    expect(await page.locator(".browser-finding").count()).toBe(0);
    program.answer("browser_copy_report", { error: "busy" });
    await page.getByRole("button", { name: "Copied" }).click();
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("Could not copy the report. Try again.");
    program.answer("browser_check", { error: "no" });
    await page.getByRole("button", { name: "Check connection" }).click();
    await expect.poll(() => page.getByRole("alert").textContent()).toContain("The check failed.");
  });

  it("under the policy the switch is off and held, and installing is refused", async () => {
    const page = await openPage({ managed: ["disableBrowserExtension"] });
    const toggle = page.getByRole("switch", { name: "Use the browser extension" });
    expect(await toggle.getAttribute("aria-checked")).toBe("false");
    expect(await toggle.isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Install the extension in Brave" }).getAttribute("title")).toBe("Managed by your organisation");
    expect(await page.getByRole("button", { name: "Switch the extension on in Google Chrome" }).isDisabled()).toBe(true);
  });
});
