// The popup's block for the program it was opened over, against the real program: the e2e host
// opens the popup over a text editor on its simulated desktop, where the form "Address" is
// offered. By keyboard the user assigns a clip to the editor and takes it back from the toast,
// then fills the form: its first field is pasted into the editor at once, the second by paste-next.

import { rmSync } from "node:fs";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { ProgramHost, seedDataFolder } from "./program_host";
import { axe, launchSheetBrowser, shot } from "./sheet_harness";

let host: ProgramHost;
let seeded: string;
let browser: Browser;
let context: BrowserContext | undefined;

beforeAll(async () => {
  seeded = seedDataFolder("quillmere-e2e-popup-here-", { welcomeCompleted: true, language: "en" });
  host = await ProgramHost.startIn(seeded, ["--with-windows", "--popup-over-editor"]);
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

/** The popup window's page, drawn with the block of what belongs to the editor. */
async function openPopup(): Promise<Page> {
  context = await browser.newContext({ viewport: { width: 400, height: 620 }, locale: "en-US" });
  const page = await context.newPage();
  page.setDefaultTimeout(15_000);
  await page.goto(host.hello.pages.popup.replace("/self-test.html", "/index.html"));
  await page.locator(".form-row").waitFor();
  return page;
}

const hereGroup = (page: Page) => page.locator("#popup-clips [role='group'][aria-label='For Text Editor']");
const hereClips = (page: Page) => hereGroup(page).locator(".clip-row:not(.form-row) .clip-row__preview").allTextContents();
const toastText = (page: Page) => page.locator(".popup-toast .toast__text").textContent();
const selected = (page: Page) => page.locator("#popup-clips [aria-selected='true']");

/** Arrows down from the top of the list until the selected row is the one `found` names. */
async function selectRow(page: Page, found: (row: { id: string; text: string }) => boolean) {
  await page.keyboard.press("Home");
  for (let step = 0; step < 20; step++) {
    const row = { id: (await selected(page).getAttribute("id")) ?? "", text: (await selected(page).locator(".clip-row__preview").textContent()) ?? "" };
    if (found(row)) return;
    await page.keyboard.press("ArrowDown");
  }
  throw new Error("no such row in the popup's list");
}

describe("the popup over the editor in front, against the real program", () => {
  it("assigns a clip to the editor and takes it back from the toast", async () => {
    const page = await openPopup();
    await hereGroup(page).waitFor();
    expect(await hereClips(page)).toEqual([]);
    await shot(page, "popup-here-real");
    await axe(page, "popup-here-real");

    await selectRow(page, (row) => row.text === "Meeting at noon");
    await page.keyboard.press("Shift+F10");
    await page.getByRole("button", { name: "Save and assign to Text Editor" }).press("Enter");
    await expect.poll(() => toastText(page)).toBe("Saved and assigned: Text Editor");
    expect(await page.locator(".popup-toast").getByRole("button", { name: "Undo" }).count()).toBe(1);
    await expect.poll(() => hereClips(page)).toEqual(["Meeting at noon"]);

    await page.keyboard.press("Control+z");
    await expect.poll(() => toastText(page)).toBe("Assignment undone: Text Editor");
    await expect.poll(() => hereClips(page)).toEqual([]);
  });

  it("pastes the form's first field into the editor and the second with paste-next", async () => {
    const page = await openPopup();
    await selectRow(page, (row) => row.id.startsWith("popup-form-"));
    await page.keyboard.press("Enter");
    await expect.poll(() => host.said("pasted")).toEqual(["Ada Lovelace"]);
    await page.keyboard.press("Shift+Enter");
    await expect.poll(() => host.said("pasted")).toEqual(["Ada Lovelace", "12 Harbour Lane"]);
  });
});
