// The library's assignments over the real program: the e2e host seeds three text clips, other
// programs on its desktop and a clip copied from news.example.org; the assign dialog stores a
// clip's places through the program's own command, the details pane lists them and takes one off
// with an undo, and the places view shows every place with its count and assigns a clip there.

import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { mainWindowProgram } from "./main_window_program";
import { axe, shot } from "./sheet_harness";

const program = mainWindowProgram("quillmere-e2e-assignments-", ["--seed-clips=3", "--seed-programs"]);

async function openLibrary(): Promise<Page> {
  const page = await program.openLibrary();
  await rows(page).first().waitFor();
  return page;
}

const rows = (page: Page) => page.locator("#library-list [role='option']");
const pane = (page: Page) => page.locator(".library-details");
const toasts = (page: Page) => page.locator(".toast").allTextContents();
const assignedNames = (page: Page) => pane(page).locator(".library-assignments .library-assignment__name").allTextContents();
const firstPlace = (page: Page) => pane(page).getByRole("button", { name: "App or website …", exact: true });
const tile = (page: Page, name: string) => page.locator(".target-tile").filter({ hasText: name });

async function sawToast(page: Page, text: string) {
  await expect.poll(() => toasts(page)).toContainEqual(expect.stringContaining(text));
}

/** Selects a row by its text and saves its clip when it is not saved yet: places are for saved clips. */
async function selectSaved(page: Page, text: string) {
  const row = rows(page).filter({ hasText: text }).first();
  await row.click();
  await expect.poll(() => row.getAttribute("aria-selected")).toBe("true");
  const places = firstPlace(page).or(pane(page).locator(".library-assignments"));
  const save = pane(page).getByRole("button", { name: "Save", exact: true });
  await places.or(save).first().waitFor();
  if ((await places.count()) === 0) await save.click();
  await places.first().waitFor();
}

/** Assigns the selected clip to a website typed into the assign dialog, on weekdays only. */
async function assignSite(page: Page, domain: string) {
  if ((await firstPlace(page).count()) > 0) await firstPlace(page).click();
  else await pane(page).locator(".library-assignments ~ .library-section__add").click();
  const dialog = page.getByRole("dialog");
  await dialog.waitFor();
  await dialog.getByRole("combobox").focus();
  await page.keyboard.type(domain);
  await page.keyboard.press("Enter");
  await dialog.getByRole("switch", { name: "Only on certain days" }).click();
  await dialog.getByRole("button", { name: "Assign", exact: true }).click();
  await sawToast(page, `Assigned: ${domain}`);
  await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
}

describe("assignments over the real program", () => {
  it("the assign dialog stores a website with its days, the pane lists it, and a removal comes back on Undo", async () => {
    const page = await openLibrary();
    await selectSaved(page, "A headline worth keeping");
    await assignSite(page, "shop.example.com");
    await expect.poll(() => assignedNames(page)).toEqual(["shop.example.com"]);
    expect(await pane(page).locator(".library-assignment__when").textContent()).toContain("weekdays");
    await shot(page, "library-assignments-real-stored");
    await axe(page, "library-assignments-real-stored");
    // A second place after the first, then the first taken off and put back.
    await assignSite(page, "tickets.example.com");
    await expect.poll(() => assignedNames(page)).toEqual(["shop.example.com", "tickets.example.com"]);
    await pane(page).getByRole("button", { name: "Remove the assignment to shop.example.com" }).click();
    await expect.poll(() => assignedNames(page)).toEqual(["tickets.example.com"]);
    await page.locator(".toast").getByRole("button", { name: "Undo" }).click();
    await sawToast(page, "Undone");
    await expect.poll(() => assignedNames(page)).toEqual(["shop.example.com", "tickets.example.com"]);
    // What was stored survives a new page.
    await page.reload();
    await page.locator(".library-view").waitFor();
    await selectSaved(page, "A headline worth keeping");
    await expect.poll(() => assignedNames(page)).toEqual(["shop.example.com", "tickets.example.com"]);
  });

  it("the places view shows each place with its count, and a place's chooser assigns another clip with an undo", async () => {
    const page = await openLibrary();
    // The chooser offers saved clips.
    await selectSaved(page, "Seeded clip 2 ");
    await selectSaved(page, "Seeded clip 1 ");
    await assignSite(page, "wiki.example.com");
    await page.locator('[data-nav-key="targets"]').click();
    await expect.poll(() => tile(page, "wiki.example.com").locator(".target-tile__meta").textContent()).toBe("Website · 1 clip");
    await shot(page, "library-places-real");
    await axe(page, "library-places-real");
    await tile(page, "wiki.example.com").click();
    await expect.poll(() => page.locator(".library-title").textContent()).toBe("wiki.example.com");
    await expect.poll(() => rows(page).count()).toBe(1);
    await page.locator(".library-list-head__add").click();
    const chooser = page.getByRole("dialog", { name: "Assign a clip to wiki.example.com" });
    await chooser.locator(".app-field__option").first().waitFor();
    await chooser.locator(".app-field__option").filter({ hasText: "Seeded clip 2 " }).click();
    await sawToast(page, "Assigned");
    await expect.poll(() => rows(page).count()).toBe(2);
    await page.locator(".toast").getByRole("button", { name: "Undo" }).click();
    await sawToast(page, "Undone");
    await expect.poll(() => rows(page).count()).toBe(1);
    await page.locator('[data-nav-key="targets"]').click();
    await expect.poll(() => tile(page, "wiki.example.com").locator(".target-tile__meta").textContent()).toBe("Website · 1 clip");
  });
});
