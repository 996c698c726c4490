// The browser page and the welcome's browser card against the real program: the e2e host
// registers Chrome, Edge, Brave and Firefox on its simulated desktop (Edge the default browser,
// Chrome running, the extension's folder in a Chrome and a Brave profile), and the pages show what
// the program's own overview makes of them; Install starts the browser's program on the store
// page, and the connection check answers with the program's own findings. A test browser that
// starts the real browser host program reaches the program's own pipe: the page shows it
// connected, and revoking a website reaches the extension through the host.

import { rmSync } from "node:fs";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { ProgramHost, seedDataFolder } from "./program_host";
import { launchSheetBrowser } from "./sheet_harness";
import { layOutProgram, TestBrowser } from "./test_browser";

let browser: Browser;
let context: BrowserContext | null = null;
const folders: string[] = [];

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterEach(async () => {
  await context?.close();
  context = null;
});

afterAll(async () => {
  await browser?.close();
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

async function startHost(settings: Record<string, unknown>): Promise<ProgramHost> {
  const seeded = seedDataFolder("quillmere-e2e-browsers-", { schemaVersion: 8, language: "en", browserExtensionEnabled: true, ...settings });
  folders.push(seeded);
  return ProgramHost.startIn(seeded, ["--seed-browsers"]);
}

async function openSection(host: ProgramHost, section: string): Promise<Page> {
  context = await browser.newContext({ viewport: { width: 1100, height: 760 }, locale: "en-US" });
  const page = await context.newPage();
  page.setDefaultTimeout(30_000);
  await page.goto(host.hello.pages.settings.replace("/self-test.html?", `/index.html?section=${section}&`));
  await page.locator(".settings-content .settings-page__title").waitFor();
  return page;
}

const rowTexts = (page: Page) =>
  page.locator(".browser-row").evaluateAll((rows) => rows.map((r) => `${r.getAttribute("data-browser")}: ${(r as HTMLElement).innerText.replace(/\s+/g, " ").trim()}`));

const kEdge = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";

describe("the browsers over the real program", () => {
  it("the browser page lists each browser's state; Install starts the browser; the check answers", async () => {
    const host = await startHost({ welcomeCompleted: true });
    try {
      const page = await openSection(host, "browser");
      await page.locator(".browser-row").first().waitFor();
      const rows = await rowTexts(page);
      expect(rows.map((r) => r.split(":")[0])).toEqual(["brave.exe", "chrome.exe", "msedge.exe", "firefox.exe"]);
      expect(rows[0]).toContain("Not connected");
      expect(rows[1]).toContain("Connecting");
      expect(rows[2]).toContain("Install");
      expect(rows[3]).toContain("Coming later");

      await page.getByRole("button", { name: "Install the extension in Microsoft Edge" }).click();
      await expect.poll(() => host.said("started")).toEqual([kEdge]);
      expect(await page.getByRole("alert").count()).toBe(0);

      await page.getByRole("button", { name: "Check connection" }).click();
      await page.locator(".browser-finding").first().waitFor();
      const findings = await page.locator(".browser-finding").allInnerTexts();
      expect(findings.map((f) => f.replace(/\s+/g, " ").trim())).toEqual(
        expect.arrayContaining([
          expect.stringContaining("Quillmere takes no connections."),
          expect.stringContaining("Brave: the extension is not connected."),
          expect.stringContaining("Microsoft Edge: the extension is not connected."),
        ]),
      );
      expect(findings.join("\n")).not.toContain("Firefox");
    } finally {
      await host.stop();
    }
  });

  it("a browser that starts the real host program shows connected; revoking a website reaches its extension", async () => {
    const seeded = seedDataFolder("quillmere-e2e-connected-", { schemaVersion: 8, language: "en", browserExtensionEnabled: true, welcomeCompleted: true });
    folders.push(seeded);
    const host = await ProgramHost.startIn(seeded, ["--seed-browsers", "--serve-browser-pipe"], layOutProgram(seeded));
    const chrome = TestBrowser.start(seeded, ProgramHost.environmentOf(seeded));
    try {
      chrome.send({ type: "hello", protocol: 1, minProtocol: 1, extensionVersion: "2.1", capabilities: [] });
      await expect.poll(() => chrome.framesOf("welcome").length, { timeout: 15_000 }).toBe(1);
      chrome.send({ type: "sites", domains: ["example.com"], allSites: false, incognitoAllowed: false });

      const page = await openSection(host, "browser");
      const chromeRow = async () => (await rowTexts(page)).find((row) => row.startsWith("chrome.exe:")) ?? "";
      await expect.poll(chromeRow, { timeout: 15_000 }).toContain("Connected");
      await page.locator('[data-open="chrome.exe"]').click();
      await page.getByRole("button", { name: "Remove access to example.com" }).click();
      await expect.poll(() => chrome.framesOf("revokeSite"), { timeout: 15_000 }).toEqual([{ type: "revokeSite", domain: "example.com" }]);
      // The browser's side ends: the host ends cleanly.
      expect(await chrome.stop()).toBe(0);
    } finally {
      await chrome.stop();
      await host.stop();
    }
  });

  it("the welcome's card shows the default browser and installs there", async () => {
    const host = await startHost({ welcomeCompleted: false });
    try {
      const page = await openSection(host, "general");
      await page.locator(".welcome-page").waitFor();
      const card = page.locator(".welcome-browsers");
      await card.locator(".browser-row").first().waitFor();
      expect(await card.locator(".browser-row").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-browser")))).toEqual(["msedge.exe"]);
      await card.getByRole("button", { name: "Install the extension in Microsoft Edge" }).click();
      await expect.poll(() => host.said("started")).toEqual([kEdge]);
      await card.getByRole("button", { name: /more browser/i }).click();
      expect(await card.locator(".browser-row").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-browser")))).toEqual(["msedge.exe", "brave.exe", "chrome.exe"]);
    } finally {
      await host.stop();
    }
  });
});
