// The library's field pick over the real program: the e2e host puts an order form in front whose
// edit box "Email" has the focus; "Choose an input field" begins the pick through the program's
// command, a click on the edit box (through the key capture's mouse hook) ends it with the field,
// and "Assign" stores it as the clip's field through the assignment command.

import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { mainWindowProgram } from "./main_window_program";
import { axe, shot } from "./sheet_harness";

const program = mainWindowProgram("quillmere-e2e-field-pick-", ["--seed-clips=2", "--pick-in-forms"]);

const rows = (page: Page) => page.locator("#library-list [role='option']");
const pane = (page: Page) => page.locator(".library-details");
const fieldNames = (page: Page) => pane(page).locator(".library-fields .library-assignment__name").allTextContents();
const pickButton = (page: Page) => pane(page).locator(".library-fields-block .library-assign-pick");

/** Selects a row by its text and saves its clip when it is not saved yet: fields are for saved clips. */
async function selectSaved(page: Page, text: string) {
  const row = rows(page).filter({ hasText: text }).first();
  await row.click();
  await expect.poll(() => row.getAttribute("aria-selected")).toBe("true");
  const save = pane(page).getByRole("button", { name: "Save", exact: true });
  await pickButton(page).or(save).first().waitFor();
  if ((await save.count()) > 0) await save.click();
  await pickButton(page).waitFor();
}

/** A click on the form's edit box once the program awaits the pick's click. */
async function clickTheEditBox() {
  const before = program.host.said("clicked").length;
  program.host.send({ clickWhenPicking: [350, 210] });
  await expect.poll(() => program.host.said("clicked").slice(before), { timeout: 15_000 }).toEqual([true]);
}

describe("the field pick over the real program", () => {
  it("a click on another program's edit box is offered as the clip's field, stored on Assign, and taken for the next clip", async () => {
    const page = await program.openLibrary();
    await rows(page).first().waitFor();
    await selectSaved(page, "Seeded clip 1 ");
    await pickButton(page).click();
    await clickTheEditBox();

    const dialog = page.getByRole("dialog", { name: "Assign this field?" });
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain("Email");
    await shot(page, "library-field-pick-real");
    await axe(page, "library-field-pick-real");
    await dialog.getByRole("button", { name: "Assign", exact: true }).click();
    await expect.poll(() => page.locator(".toast").allTextContents()).toContainEqual(expect.stringContaining("Assigned"));
    await expect.poll(() => fieldNames(page)).toHaveLength(1);
    expect((await fieldNames(page))[0]).toContain("Email");

    // The same field picked for another clip is told as taken; Escape leaves that clip without it.
    await selectSaved(page, "Seeded clip 2 ");
    await pickButton(page).click();
    await clickTheEditBox();
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain("Already assigned to another clip.");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
    expect(await fieldNames(page)).toEqual([]);

    // What was stored survives a new page.
    await page.reload();
    await page.locator(".library-view").waitFor();
    await rows(page).filter({ hasText: "Seeded clip 1 " }).first().click();
    await expect.poll(() => fieldNames(page)).toHaveLength(1);
  }, 120_000);
});
