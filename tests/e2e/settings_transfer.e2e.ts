// The import and export page of the main window in headless Chromium, against a scripted program
// with the transfer commands' documented answers: the export's choice and password, the log, a
// file opened and imported part by part with the prune question, the import from Windows, both
// themes and languages, screenshots and the accessibility check.

import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import type { FakeProgram } from "./fake_program";
import { kLooks, openSettingsPage, type SettingsPageOptions } from "./settings_page_fixture";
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

const kSummary = { exportedAt: "2026-03-05T10:00:00Z", device: "Office PC", masked: 2, saved: 12, collections: ["Work", "Home"], history: 40, rules: 0, settings: true };

async function openPage(options: Partial<SettingsPageOptions> = {}, script?: (p: FakeProgram) => void): Promise<Page> {
  const opened = await openSettingsPage(browser, {
    section: "transfer",
    ...options,
    script: (p) => {
      p.answer("collections", {
        value: [
          { id: "a".repeat(32), name: "Work", count: 3 },
          { id: "b".repeat(32), name: "Home", count: 1 },
        ],
      })
        .answer("windows_history_status", { value: { count: 7 } })
        .answer("transfer_export", { value: { status: "exported", clips: 4 } })
        .answer("logs_export", { value: { status: "exported", files: 2 } })
        .answer("transfer_pick", { value: "backup.qmx" })
        .answer("transfer_unlock", (args) => (args.password === "right password" ? { status: "opened", summary: kSummary } : { status: "wrongPassword" }))
        .answer("transfer_prune_count", { value: { count: 3, age: true, limit: false, deleteAfterMinutes: 43200, maxClips: 0 } })
        .answer("transfer_import", { value: { imported: 12, skipped: 2, collection: null, rules: 0, settings: true } })
        .answer("transfer_forget", { value: null })
        .answer("windows_history_import", { value: { status: "done", imported: 7, saved: 0 } });
      script?.(p);
    },
  });
  ({ program, close } = opened);
  await opened.page.getByRole("heading", { name: "Export" }).or(opened.page.getByRole("heading", { name: "Export", exact: true })).first().waitFor();
  return opened.page;
}

const exportButton = (page: Page) => page.getByRole("button", { name: /^(Export …|Exportieren …)$/ });

async function openFile(page: Page) {
  await page.getByRole("button", { name: "Choose a file …" }).click();
  await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("type"))).toBe("password");
  await page.keyboard.type("right password");
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "Import", exact: true }).waitFor();
}

describe("the transfer page", () => {
  // Several pictures, each with its accessibility check: past a minute on a busy machine.
  it.each(kLooks)("%s, %s: the export and each import state look right and pass the accessibility check", async (theme, language) => {
    const page = await openPage({ language, dark: theme === "dark" });
    const name = `settings-transfer-${theme}-${language}`;
    await page.getByRole("button", { name: language === "de" ? "Home" : "Home" }).waitFor();
    await shot(page, `${name}-export`);
    await axe(page, `${name}-export`);
    await page.getByRole("button", { name: language === "de" ? "Datei wählen …" : "Choose a file …" }).click();
    await page.keyboard.type("wrong");
    await page.keyboard.press("Enter");
    await page.getByRole("alert").waitFor();
    await shot(page, `${name}-picked`);
    await axe(page, `${name}-picked`);
    await page.keyboard.type("right password");
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: language === "de" ? "Importieren" : "Import", exact: true }).waitFor();
    await shot(page, `${name}-opened`);
    await axe(page, `${name}-opened`);
  }, 120_000);

  it("seven characters and one emoji count as eight; the export sends the choice and empties the fields", async () => {
    const page = await openPage();
    const [first, second] = [page.getByLabel("Password for the file"), page.getByLabel("Repeat the password")];
    await first.fill("seven77");
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("The password needs at least 8 characters.");
    expect(await exportButton(page).isDisabled()).toBe(true);
    await first.fill("seven77😀");
    await second.fill("seven77😁");
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("The two passwords are not the same.");
    await second.fill("seven77😀");
    await expect.poll(() => page.getByRole("alert").count()).toBe(0);
    await page.getByRole("button", { name: "Work" }).click();
    expect(await page.locator(".transfer-actions__summary").textContent()).toBe("Home · Filter rules and templates · Settings");
    await page.getByRole("switch", { name: "History" }).click();
    await second.press("Enter");
    await expect.poll(() => program.calls("transfer_export").map((c) => c.args)).toEqual([
      { choice: { saved: true, collections: ["b".repeat(32)], history: true, rules: true, settings: true, masked: false }, password: "seven77😀" },
    ]);
    await expect.poll(() => page.locator(".toast").textContent()).toContain("Export saved: 4 clips");
    expect(await first.inputValue()).toBe("");
    expect(await second.inputValue()).toBe("");
  });

  it("under the policy the export is held and importing still works", async () => {
    const page = await openPage({ managed: ["disableExport"] });
    expect(await page.getByText("Your organisation has switched the export off. Importing still works.").count()).toBe(1);
    expect(await exportButton(page).getAttribute("aria-disabled")).toBe("true");
    expect(await exportButton(page).getAttribute("title")).toBe("Managed by your organisation");
    expect(await page.getByRole("switch", { name: "History" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Choose a file …" }).isDisabled()).toBe(false);
  });

  it("a wrong password empties the field; a file with 0 rules does not preselect rules; settings are never preselected", async () => {
    const page = await openPage();
    await page.getByRole("button", { name: "Choose a file …" }).click();
    await page.keyboard.type("nope");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByRole("alert").textContent()).toContain("The password is wrong – or the file was changed.");
    expect(await page.getByLabel("Password of the file").inputValue()).toBe("");
    expect(await page.getByLabel("Password of the file").getAttribute("aria-invalid")).toBe("true");
    await page.keyboard.type("right password");
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Import", exact: true }).waitFor();
    expect(await page.locator(".transfer-import").innerText()).toContain("Exported on 3/5/2026 on “Office PC” · 2 of them masked");
    const switches = await page.locator(".transfer-import [role=switch]").evaluateAll((all) => all.map((s) => `${s.getAttribute("aria-label")}=${s.getAttribute("aria-checked")}`));
    expect(switches).toEqual(["Saved clips=true", "History=true", "Filter rules and templates=false", "Settings=false"]);
  });

  it("Delete in the prune question imports as chosen, Cancel keeps the local limits, dismissing imports nothing", async () => {
    const page = await openPage();
    await openFile(page);
    await page.locator(".transfer-import").getByRole("switch", { name: "Settings" }).click();
    const importNow = page.getByRole("button", { name: "Import", exact: true });
    await importNow.click();
    const dialog = page.getByRole("dialog", { name: "Delete 3 clips?" });
    await dialog.waitFor();
    expect(await dialog.innerText()).toContain("They are older than 30 days.");
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog.count()).toBe(0);
    expect(program.calls("transfer_import")).toHaveLength(0);
    await importNow.click();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => program.calls("transfer_import").map((c) => c.args)).toEqual([{ choice: { saved: true, history: true, rules: false, settings: true, keepLimits: true } }]);
    await expect.poll(() => page.locator(".toast").textContent()).toContain("12 clips imported, 2 skipped");
    await openFile(page);
    await page.locator(".transfer-import").getByRole("switch", { name: "Settings" }).click();
    await importNow.click();
    await dialog.getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => program.calls("transfer_import").length).toBe(2);
    expect(program.calls("transfer_import")[1].args).toEqual({ choice: { saved: true, history: true, rules: false, settings: true } });
  });

  it("leaving the page forgets an unlocked file; Cancel forgets it too", async () => {
    const page = await openPage();
    await openFile(page);
    await page.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => program.calls("transfer_forget").length).toBe(1);
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Choose a file …");
    await openFile(page);
    await page.getByRole("tab", { name: "General" }).or(page.getByRole("link", { name: "General" })).or(page.getByRole("button", { name: "General" })).first().click();
    await expect.poll(() => program.calls("transfer_forget").length).toBe(2);
  });

  it("imports from Windows and refreshes its count; an empty history holds the button", async () => {
    const page = await openPage({}, (p) => p.answer("windows_history_status", { value: { count: 0 } }));
    const button = page.getByRole("button", { name: "From Windows" });
    await expect.poll(() => button.getAttribute("title")).toBe("The Windows clipboard history is empty");
    await button.click({ force: true });
    expect(program.calls("windows_history_import")).toHaveLength(0);
    program.answer("windows_history_status", { value: { count: 7 } });
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(() => button.getAttribute("aria-disabled")).toBeNull();
    await button.click();
    await expect.poll(() => page.locator(".toast").textContent()).toContain("7 entries imported");
    expect(program.calls("windows_history_status").length).toBeGreaterThanOrEqual(3);
  });

  it("the log: saved, nothing yet, or a failure", async () => {
    const page = await openPage();
    await page.getByRole("button", { name: "Save …" }).click();
    await expect.poll(() => page.locator(".toast").textContent()).toContain("Log saved: 2 files");
    program.answer("logs_export", { error: "disk full" });
    await page.getByRole("button", { name: "Save …" }).click();
    await expect.poll(() => page.locator(".toast").allTextContents()).toContainEqual(expect.stringContaining("The log could not be saved – please try again"));
  });
});
