// The assign dialog over the real program: the e2e host puts Word and a Firefox window showing a
// page of github.com on its desktop, Start-menu shortcuts to Word and Calculator, Firefox as the
// default browser and a clip copied from news.example.org, and the library's assign dialog offers
// what the program's own suggestion, installed-app and default-browser commands answer.

import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { mainWindowProgram } from "./main_window_program";
import { axe, shot } from "./sheet_harness";

const program = mainWindowProgram("quillmere-e2e-assign-", ["--seed-clips=3", "--seed-programs"]);

/** The library with the assign dialog open for its newest clip. */
async function openAssignDialog(): Promise<Page> {
  const page = await program.openLibrary();
  const first = page.locator("#library-list [role='option']").first();
  await first.click();
  await expect.poll(() => first.getAttribute("aria-selected")).toBe("true");
  // Places are offered for saved clips: the first opening saves it.
  const pane = page.locator(".library-details");
  const pick = pane.getByRole("button", { name: "App or website …", exact: true });
  if ((await pick.count()) === 0) await pane.getByRole("button", { name: "Save", exact: true }).click();
  await pick.click();
  await page.getByRole("dialog").waitFor();
  return page;
}

const dialog = (page: Page) => page.getByRole("dialog");
const options = (page: Page) => dialog(page).getByRole("option").allTextContents();
const groupOptions = (page: Page, name: string) => dialog(page).getByRole("group", { name, exact: true }).getByRole("option").allTextContents();

describe("the assign dialog over the real program", () => {
  it("groups the open places, the history's programs and the sites; Notepad.exe offers the app Notepad first", async () => {
    const page = await openAssignDialog();
    await expect.poll(() => groupOptions(page, "Open now")).toEqual(["github.com", "Firefox", "Microsoft Word"]);
    // The seeded clips share their copy time, so the history's two programs come in either order.
    expect((await groupOptions(page, "From the history")).sort()).toEqual(["Notepad", "WINWORD"]);
    expect(await groupOptions(page, "Websites")).toEqual(["news.example.org"]);
    await shot(page, "assign-real-suggestions");
    await axe(page, "assign-real-suggestions");
    await dialog(page).getByRole("combobox").focus();
    await page.keyboard.type("Notepad.exe");
    await expect.poll(async () => (await options(page))[0]).toBe("App “Notepad”");
  });

  it("all apps adds the installed programs, an app both suggested and installed once; a site carries the browser's badge", async () => {
    const page = await openAssignDialog();
    await dialog(page).getByRole("option", { name: "All apps …" }).click();
    await expect.poll(() => groupOptions(page, "All apps")).toContain("Calculator");
    const all = await groupOptions(page, "All apps");
    expect(all.filter((name) => name === "Microsoft Word")).toHaveLength(1);
    expect(all).not.toContain("Word");
    await dialog(page).getByRole("option", { name: "Back to the suggestions" }).click();
    await dialog(page).getByRole("option", { name: "news.example.org" }).click();
    await expect.poll(() => page.locator(".assign-picked .site-icon__badge").count()).toBe(1);
    await shot(page, "assign-real-site-badge");
  });
});
