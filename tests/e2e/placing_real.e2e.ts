// Positioning mode against the real program: the e2e host starts the program with its windows on
// a simulated desktop; the main window's General page opens the mode, the popup's placing panel
// resizes the popup by keyboard, picks where it opens and saves into settings.json, or cancels;
// the queue window shows its placing card and takes its own place.

import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { kDataFolder, ProgramHost, seedDataFolder } from "./program_host";
import { axe, launchSheetBrowser, shot } from "./sheet_harness";


let host: ProgramHost;
let seeded: string;
let browser: Browser;
let context: BrowserContext | undefined;

const settingsFile = () => join(seeded, "local", kDataFolder, "settings.json");
const stored = () => JSON.parse(readFileSync(settingsFile(), "utf8")) as Record<string, unknown>;

beforeAll(async () => {
  seeded = seedDataFolder("quillmere-e2e-placing-", { welcomeCompleted: true, language: "en", popupPlacement: "bottomRight", popupOwnPosition: "bottomRight" });
  host = await ProgramHost.startIn(seeded, ["--with-windows"]);
  browser = await launchSheetBrowser();
});

afterEach(async () => {
  await context?.close();
  context = undefined;
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  if (seeded) rmSync(seeded, { recursive: true, force: true });
});

function pageOf(label: string, query: Record<string, string> = {}): string {
  const address = new URL(host.hello.pages[label].replace("/self-test.html", "/index.html"));
  for (const [key, value] of Object.entries(query)) address.searchParams.set(key, value);
  return address.toString();
}

/** The main window on its General page and the popup window, each a page of its own. */
async function openBoth(): Promise<{ main: Page; popup: Page }> {
  context = await browser.newContext({ locale: "en-US" });
  const main = await context.newPage();
  await main.setViewportSize({ width: 1100, height: 760 });
  main.setDefaultTimeout(15_000);
  await main.goto(pageOf("settings", { area: "settings" }));
  await main.getByRole("button", { name: "Adjust: Popup position" }).waitFor();
  const popup = await context.newPage();
  await popup.setViewportSize({ width: 400, height: 530 });
  popup.setDefaultTimeout(15_000);
  await popup.goto(pageOf("popup"));
  await popup.locator(".popup-root").first().waitFor();
  return { main, popup };
}

/** Adjust, by keyboard: the popup shows its placing panel, the main window its lock. */
async function adjust(main: Page, popup: Page, tile?: string) {
  await main.getByRole("button", { name: "Adjust: Popup position" }).focus();
  await main.keyboard.press("Enter");
  await popup.locator(".popup-placing").waitFor();
  await main.locator(".placing-lock").waitFor();
  if (tile !== undefined)
    await expect.poll(() => popup.locator('.popup-placing [role="radio"][aria-checked="true"]').getAttribute("aria-label")).toBe(tile);
}

describe("positioning mode over the real program", () => {
  it("opens from the settings, resizes by keyboard, picks a tile and saves into the settings", async () => {
    const { main, popup } = await openBoth();
    await adjust(main, popup, "Bottom right");
    await expect.poll(() => popup.locator(".popup-placing__size").textContent()).toBe("400 × 530");
    await shot(popup, "placing-real-popup-light-en");
    await axe(popup, "placing-real-popup");
    // Three steps wider and one lower, one DIP a press.
    await popup.locator(".popup-placing").focus();
    for (const key of ["ArrowRight", "ArrowRight", "ArrowRight", "ArrowDown"]) await popup.keyboard.press(key);
    await expect.poll(() => popup.locator(".popup-placing__size").textContent()).toBe("403 × 529");
    // The tile of the top left: Tab into the tiles, Shift and the arrows to it, Space chooses it.
    const topLeft = popup.getByRole("radio", { name: "Top left" });
    for (let i = 0; i < 20 && !(await popup.evaluate(() => document.activeElement?.closest('[role="radiogroup"]') != null)); i++)
      await popup.keyboard.press("Tab");
    for (const key of ["Shift+ArrowLeft", "Shift+ArrowLeft", "Shift+ArrowUp", "Shift+ArrowUp"]) await popup.keyboard.press(key);
    await expect.poll(() => topLeft.evaluate((e) => e === document.activeElement)).toBe(true);
    await popup.keyboard.press("Space");
    await expect.poll(() => topLeft.getAttribute("aria-checked")).toBe("true");
    await shot(main, "placing-real-main-locked");
    // Enter saves: the mode ends everywhere and the file holds the choice.
    await popup.locator(".popup-placing").focus();
    await popup.keyboard.press("Enter");
    await main.locator(".placing-lock").waitFor({ state: "detached" });
    await popup.locator(".popup-placing").waitFor({ state: "detached" });
    await expect.poll(() => stored().popupPlacement).toBe("topLeft");
    expect(stored()).toMatchObject({ popupOwnPosition: "topLeft", popupWidth: 403, popupHeight: 529 });
  });

  it("the queue window shows its placing card, stands on its own by keyboard and is saved so", async () => {
    const { main, popup } = await openBoth();
    const queue = await context!.newPage();
    // As tall as the program makes it while placed: the card between the place list's room above and below.
    await queue.setViewportSize({ width: 400, height: 184 + 2 * 384 });
    queue.setDefaultTimeout(15_000);
    await queue.goto(pageOf("queue"));
    await queue.locator(".queue-win").first().waitFor({ state: "attached" });
    await adjust(main, popup);
    await queue.locator(".queue-win--placing").waitFor();
    const aligned = queue.getByRole("switch", { name: "Align to the popup" });
    await expect.poll(() => aligned.getAttribute("aria-checked")).toBe("true");
    await shot(queue, "placing-real-queue-card");
    await axe(queue, "placing-real-queue-card");
    await aligned.focus();
    await queue.keyboard.press("Space");
    await expect.poll(() => aligned.getAttribute("aria-checked")).toBe("false");
    await popup.locator(".popup-placing").focus();
    await popup.keyboard.press("Enter");
    await popup.locator(".popup-placing").waitFor({ state: "detached" });
    await queue.locator(".queue-win--placing").waitFor({ state: "detached" });
    await expect.poll(() => stored().queuePlacement).toBe("own");
  });

  it("Escape cancels: nothing is saved and the main window is free again", async () => {
    const before = stored();
    const { main, popup } = await openBoth();
    await adjust(main, popup, "Top left");
    await popup.locator(".popup-placing").focus();
    await popup.keyboard.press("ArrowRight");
    await expect.poll(() => popup.locator(".popup-placing__size").textContent()).not.toBe(`${before.popupWidth} × ${before.popupHeight}`);
    await shot(popup, "placing-real-popup-resized");
    await popup.keyboard.press("Escape");
    await main.locator(".placing-lock").waitFor({ state: "detached" });
    await popup.locator(".popup-placing").waitFor({ state: "detached" });
    expect(stored()).toMatchObject({ popupPlacement: before.popupPlacement, popupWidth: before.popupWidth, popupHeight: before.popupHeight });
    await expect(main.getByRole("button", { name: "Adjust: Popup position" }).isEnabled()).resolves.toBe(true);
  });
});
