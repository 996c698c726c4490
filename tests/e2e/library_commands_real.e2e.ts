// The library's commands over the real program: the e2e host starts the program's own command table
// on a data folder it seeds with a few text clips, a picture, a file list and a link, and the main
// window's library makes collections, files, titles, masks, copies, opens, reveals and saves clips,
// edits and writes texts and queues a form, each by keys where a person would use them. The links
// and folders the program opens, and the save dialogs it shows, the host tells the test.

import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import type { Locator, Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { mainWindowProgram } from "./main_window_program";
import { axe, shot } from "./sheet_harness";

const program = mainWindowProgram("quillmere-e2e-library-commands-", ["--seed-clips=3", "--seed-library"]);

async function openLibrary(options: { dark?: boolean; late?: Record<string, number> } = {}): Promise<Page> {
  // The stand-in desktop's apps use the light theme; the dark one is answered here.
  const dark = { theme_current: { dark: true, backdrop: "none", windowsBorder: false } };
  const page = await program.openLibrary(options.dark ? dark : {}, options.late);
  await rows(page).first().waitFor();
  return page;
}

const rows = (page: Page) => page.locator("#library-list [role='option']");
const row = (page: Page, text: string) => rows(page).filter({ hasText: text });
const pane = (page: Page) => page.locator(".library-details");
const toasts = (page: Page) => page.locator(".toast").allTextContents();
const menuItem = (page: Page, name: string) => page.locator(".ctx-menu").getByRole("button", { name, exact: true });
const collection = (page: Page, name: string) => page.locator('[data-nav-key^="collection:"]').filter({ has: page.locator(".nav-item__title", { hasText: new RegExp(`^${name}$`) }) });
const form = (page: Page, name: string) => page.locator('[data-nav-key^="form:"]').filter({ hasText: name });
const focused = (page: Page) => page.evaluate(() => document.activeElement?.textContent ?? "");

async function sawToast(page: Page, text: string | RegExp) {
  await expect.poll(() => toasts(page)).toContainEqual(typeof text === "string" ? expect.stringContaining(text) : expect.stringMatching(text));
}

/** Selects the row and puts the focus on the list, as a click and then the keys would. */
async function select(page: Page, target: Locator) {
  await target.click();
  await expect.poll(() => target.getAttribute("aria-selected")).toBe("true");
  await page.locator("#library-list").focus();
}

/** Names a new collection or form in the navigation pane, by keys. */
async function name(page: Page, add: "collection" | "form", text: string) {
  await page.locator(`[data-nav-key="add:${add}"]`).focus();
  await page.keyboard.press("Enter");
  await page.locator(".nav-item__edit").waitFor();
  await page.keyboard.type(text);
  await page.keyboard.press("Enter");
}

describe("the library's commands over the real program", () => {
  it("collections are made, renamed, moved, shown in the popup at a website and deleted", async () => {
    const page = await openLibrary();
    await name(page, "collection", "  Addresses  ");
    await expect.poll(() => page.locator(".library-title").textContent()).toBe("Addresses");
    await name(page, "collection", "Work");
    await collection(page, "Work").waitFor();
    await collection(page, "Work").focus();
    await page.keyboard.press("F2");
    await page.keyboard.press("Control+a");
    await page.keyboard.type("Office");
    await page.keyboard.press("Enter");
    await collection(page, "Office").waitFor();
    await collection(page, "Office").focus();
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Move up").click();
    const order = () => page.locator('[data-nav-key^="collection:"] .nav-item__title').allTextContents();
    await expect.poll(order).toEqual(["Office", "Addresses"]);

    // Where the popup shows it: a website typed into the picker, over the places dialog.
    await collection(page, "Office").focus();
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Show in popup …").click();
    const places = page.getByRole("dialog", { name: "Show “Office” in the popup" });
    await places.getByRole("switch", { name: "Show in the popup" }).press("Space");
    await places.getByRole("radio", { name: "In chosen apps and websites" }).click();
    await places.getByRole("button", { name: "Add", exact: true }).press("Enter");
    await page.getByRole("dialog", { name: "Add an app or website" }).waitFor();
    await page.keyboard.type("mail.example.com");
    await page.keyboard.press("Enter");
    await expect.poll(() => places.locator(".library-assignments__name").allTextContents()).toEqual(["mail.example.com"]);
    await places.getByRole("button", { name: "Save" }).click();
    await sawToast(page, "Saved where “Office” shows in the popup");
    await collection(page, "Office").click();
    await expect.poll(() => page.locator(".place-stack").getAttribute("aria-label")).toBe("Shown in the popup: mail.example.com");

    await collection(page, "Addresses").focus();
    await page.keyboard.press("Delete");
    await page.getByRole("dialog", { name: "Delete the collection “Addresses”?" }).getByRole("button", { name: "Delete" }).click();
    await sawToast(page, "Collection “Addresses” deleted");
    await expect.poll(order).toEqual(["Office"]);
    await shot(page, "library-real-collections");
    await axe(page, "library-real-collections");
  });

  it("a clip is saved, titled, filed, given a trigger that another clip then cannot take, and un-saved", async () => {
    const page = await openLibrary();
    await select(page, row(page, "Seeded clip 3 with"));
    await pane(page).getByRole("button", { name: "Save", exact: true }).click();
    const title = pane(page).locator(".library-details__title");
    await expect.poll(() => page.evaluate(() => document.activeElement?.className ?? "")).toContain("library-details__title");
    await page.keyboard.type("Greeting");
    await page.keyboard.press("Enter");
    await expect.poll(() => row(page, "Greeting").count()).toBe(1);
    await pane(page).locator(".library-chips").getByRole("button", { name: "Office" }).click();
    await expect.poll(() => collection(page, "Office").locator(".nav-item__count").textContent()).toBe("1");
    const trigger = pane(page).locator(".library-trigger input");
    await trigger.focus();
    await page.keyboard.type(" grt ");
    await page.keyboard.press("Enter");
    await sawToast(page, "Trigger “grt” set");
    await expect.poll(() => trigger.inputValue()).toBe("grt");
    await title.waitFor();

    await select(page, row(page, "Seeded clip 2 with"));
    await pane(page).getByRole("button", { name: "Save", exact: true }).click();
    await pane(page).locator(".library-trigger input").waitFor();
    await pane(page).locator(".library-trigger input").fill("GRT");
    await pane(page).locator(".library-trigger input").press("Enter");
    await sawToast(page, "Trigger “GRT” set");

    // The same letters again, now ignoring case on a third clip: "Greeting" holds them.
    await select(page, row(page, "Seeded clip 1 with"));
    await pane(page).getByRole("button", { name: "Save", exact: true }).click();
    const third = pane(page).locator(".library-trigger input");
    await third.fill("grt");
    await third.press("Enter");
    await sawToast(page, /“(Greeting|Seeded clip 2[^”]*)” has this trigger already/);

    // Stopping to save what is in a collection with a trigger asks first and takes both.
    await select(page, row(page, "Greeting"));
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Stop saving").click();
    const question = page.getByRole("dialog", { name: "Stop saving?" });
    expect(await question.textContent()).toContain("The title, collections and the trigger will be lost.");
    await question.getByRole("button", { name: "Stop saving" }).click();
    await sawToast(page, "No longer saved – the clip stays in the history");
    await expect.poll(() => collection(page, "Office").locator(".nav-item__count").textContent()).toBe("0");
    await expect.poll(() => row(page, "Greeting").count()).toBe(0);
  });

  it("a clip is copied, its link opened, its file shown in its folder, its picture saved, and it is masked", async () => {
    const page = await openLibrary();
    await select(page, row(page, "example.com/quillmere"));
    await page.keyboard.press("Enter");
    await sawToast(page, "Copied to the clipboard");
    await pane(page).getByRole("button", { name: "More actions" }).press("Enter");
    await menuItem(page, "Open link in the browser").click();
    await expect.poll(() => program.host.said("opened")).toContainEqual({ kind: "link", value: "https://example.com/quillmere?from=library" });

    await select(page, row(page, "Offer 2026"));
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Show in Explorer").click();
    const offer = join(program.seeded, "local", "Documents", "Offer 2026.txt");
    await expect.poll(() => program.host.said("opened")).toContainEqual({ kind: "folder", value: pathToFileURL(offer).href });

    // The save dialog in the settings' language, the picture written where the user chose.
    const target = join(program.seeded, "Saved picture.png");
    program.host.send({ saveAs: target });
    await select(page, page.locator("#library-list [role='option']:has(.library-row__icon--image)"));
    await pane(page).getByRole("button", { name: "More actions" }).press("Enter");
    await menuItem(page, "Save image as …").click();
    await sawToast(page, "Image saved");
    const dialog = program.host.said<{ title: string; type: string; name: string }>("saveDialog").at(-1)!;
    expect(dialog.title).toBe("Save image");
    expect(dialog.type).toBe("PNG image (*.png)");
    expect(dialog.name).toMatch(/^Picture \d{4}-\d\d-\d\d \d\d-\d\d\.png$/);
    expect(existsSync(target)).toBe(true);
    expect([...readFileSync(target).subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    program.host.send({ saveAs: null });
    const before = program.host.said("saveDialog").length;
    await pane(page).getByRole("button", { name: "More actions" }).press("Enter");
    await menuItem(page, "Save image as …").click();
    await expect.poll(() => program.host.said("saveDialog").length).toBe(before + 1);

    // Masked at once; the consent the stand-in desktop is never given keeps it masked.
    await select(page, row(page, "example.com/quillmere"));
    await pane(page).getByRole("button", { name: "More actions" }).press("Enter");
    await menuItem(page, "Mask").click();
    await sawToast(page, "Masked – unmasking needs Windows confirmation");
    await pane(page).locator(".library-preview--masked").waitFor();
    await shot(page, "library-real-masked");
    await pane(page).locator(".library-preview__unmask").click();
    await expect.poll(() => pane(page).locator(".library-preview__unmask").isDisabled()).toBe(false);
    expect(await pane(page).locator(".library-preview--masked").count()).toBe(1);
  });

  it("an edited text shows its original and is restored; a new clip is written; a deletion is undone", async () => {
    // The list's count follows the program's answer to the page's count, which comes after the
    // written clip shows; here that answer is a second late, as on a loaded machine.
    const page = await openLibrary({ late: { library_counts: 1000 } });
    await select(page, row(page, "Seeded clip 2 with"));
    await page.keyboard.press("F2");
    await page.locator(".library-editor textarea").waitFor();
    await page.keyboard.press("End");
    await page.keyboard.type(" and an edit");
    await page.keyboard.press("Control+s");
    await expect.poll(() => page.locator(".library-editor").count()).toBe(0);
    await expect.poll(() => row(page, "and an edit").count()).toBe(1);
    await page.locator("#library-list").focus();
    await page.keyboard.press("F2");
    await page.locator(".library-editor").getByRole("button", { name: "Show the original" }).click();
    await expect.poll(() => page.locator(".library-diff__cell--removed .library-diff__text").allTextContents()).toEqual(["Seeded clip 2 with a few words of text to show"]);
    await shot(page, "library-real-comparison");
    await axe(page, "library-real-comparison");
    await page.locator(".library-editor__restore").click();
    await sawToast(page, "Original restored");
    await expect.poll(() => row(page, "and an edit").count()).toBe(0);

    // The number of clips the list head gives, before the new clip and with it; each count comes a
    // second late, so a wait for one allows for that second and a loaded machine's on top.
    const counted = async () => Number(/\d+/.exec((await page.locator(".library-list-head__count").textContent()) ?? "")?.[0]);
    const countIs = (n: number) => expect.poll(counted, { timeout: 5_000 }).toBe(n);
    const before = await counted();
    await page.keyboard.press("Control+n");
    await page.locator(".library-new textarea").waitFor();
    await page.keyboard.type("Hello there");
    await page.locator(".library-new .library-details__title").fill("Written here");
    await page.locator(".library-new textarea").focus();
    await page.keyboard.press("Control+s");
    await sawToast(page, "Clip saved");
    await expect.poll(() => page.locator("#library-list [aria-selected='true'] .library-row__title").textContent()).toBe("Written here");

    // The written clip shows before the count has it: the figure to come back to is the counted one.
    const total = before + 1;
    await countIs(total);
    await select(page, row(page, "Seeded clip 1 with"));
    await page.keyboard.press("Delete");
    const question = page.getByRole("dialog", { name: "Delete saved clip?" });
    await question.getByRole("button", { name: "Delete" }).click();
    await sawToast(page, "Clip deleted");
    await countIs(total - 1);
    await page.keyboard.press("Control+z");
    await sawToast(page, "Clip restored");
    await countIs(total);

    // The sources of the history: the written clip and the programs the clips came from.
    await page.getByRole("button", { name: "Filters and view" }).click();
    const source = page.locator(".list-options__panel select").first();
    await expect.poll(() => source.locator("option").allTextContents()).toEqual(expect.arrayContaining(["All sources", "Written by you", "Notepad", "WINWORD", "Firefox", "Files", "Snipping Tool"]));
    await page.keyboard.press("Escape");
  });

  it("a form is made, a clip added to it by the menu, and the form queued", async () => {
    const page = await openLibrary();
    await name(page, "form", "Sign-up");
    await expect.poll(() => focused(page)).toBe("Sign-up");
    await page.locator('[data-nav-key="history"]').click();
    await select(page, row(page, "Seeded clip 3 with"));
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Add to form").click();
    await menuItem(page, "Sign-up").click();
    await sawToast(page, "Added to “Sign-up”");
    await form(page, "Sign-up").click();
    await page.locator("#library-list .library-row--slot").first().waitFor();
    await page.getByRole("button", { name: "Add form to queue" }).click();
    await sawToast(page, /fills one field at a time|fill it in/);
    await shot(page, "library-real-form");
    await axe(page, "library-real-form");
  });

  it("dark: the library after all of it looks right", async () => {
    const page = await openLibrary({ dark: true });
    await select(page, row(page, "Written here"));
    await shot(page, "library-real-dark");
    await axe(page, "library-real-dark");
  });
});
