// The transfer page's export against the real program: the e2e host runs the program's own command
// table on a data folder it seeds with a history of texts, a picture, a file list and a link; the
// page chooses what goes, types the password twice and exports, and the host tells the test which
// save dialog the program showed and takes the place the user chooses in it. What the program wrote
// there is read back as an export file. Opening picks such a file in the open dialog, which the host
// answers alike, and unlocks it with its password; importing takes it into a second program of a
// data folder of its own. The log is saved as a ZIP archive that unzip reads back.

import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { ProgramHost, seedDataFolder } from "./program_host";
import { launchSheetBrowser } from "./sheet_harness";

let host: ProgramHost;
let seeded: string;
let browser: Browser;
let context: BrowserContext | null = null;

beforeAll(async () => {
  seeded = seedDataFolder("quillmere-e2e-transfer-", { welcomeCompleted: true, language: "en" });
  host = await ProgramHost.startIn(seeded, ["--seed-clips=3", "--seed-library"]);
  browser = await launchSheetBrowser();
});

afterEach(async () => {
  await context?.close();
  context = null;
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  if (seeded) rmSync(seeded, { recursive: true, force: true });
});

async function openTransfer(of: ProgramHost = host): Promise<Page> {
  await context?.close();
  context = await browser.newContext({ viewport: { width: 1100, height: 760 }, locale: "en-US" });
  const page = await context.newPage();
  page.setDefaultTimeout(30_000);
  await page.goto(of.hello.pages.settings.replace("/self-test.html?", "/index.html?section=transfer&"));
  await page.getByRole("heading", { name: "Export", exact: true }).waitFor();
  return page;
}

const exportButton = (page: Page) => page.getByRole("button", { name: "Export …" });
const toasts = (page: Page) => page.locator(".toast").allTextContents();

async function typePasswords(page: Page, password: string) {
  await page.getByLabel("Password for the file").fill(password);
  await page.getByLabel("Repeat the password").fill(password);
}

/** The place the user picks in the program's next save dialogs (null closes them). */
function userSaves(path: string | null) {
  host.send({ saveAs: path });
}

/** The header an export of version 1 with the fixed costs starts with. */
const kHeaderStart = Buffer.from([...Buffer.from("QUILLMERE"), 1, 1, 0, 0, 1, 0, 3, 0, 0, 0, 1, 0, 0, 0]);

describe("the export over the real program", () => {
  it("writes a sealed file where the user saves it, replaces it when exported again, and empties the password fields", async () => {
    const folder = join(seeded, "Exports");
    mkdirSync(folder, { recursive: true });
    const target = join(folder, "backup.quillmere");
    userSaves(target);
    const page = await openTransfer();
    await page.getByRole("switch", { name: "History" }).click();
    await typePasswords(page, "correct horse 😀");
    await exportButton(page).click();
    await expect.poll(() => toasts(page), { timeout: 30_000 }).toContainEqual(expect.stringContaining("Export saved: 6 clips"));
    const dialogs = host.said<{ title: string; type: string; name: string }>("saveDialog");
    expect(dialogs.at(-1)?.title).toBe("Save export");
    expect(dialogs.at(-1)?.type).toBe("Quillmere export (*.quillmere)");
    expect(dialogs.at(-1)?.name).toMatch(/^Quillmere-Export-\d{4}-\d{2}-\d{2}\.quillmere$/);
    expect(await page.getByLabel("Password for the file").inputValue()).toBe("");
    expect(await page.getByLabel("Repeat the password").inputValue()).toBe("");

    const first = readFileSync(target);
    expect(first.subarray(0, 23)).toEqual(kHeaderStart);
    // Six clips with a picture in them: far more than a header and a tag.
    expect(first.length).toBeGreaterThan(51 + 16 + 1000);

    // Again over the same file: replaced by a new seal (another salt), nothing left beside it.
    await typePasswords(page, "correct horse 😀");
    await exportButton(page).click();
    await expect.poll(() => host.said("saveDialog").length).toBe(dialogs.length + 1);
    await expect.poll(() => readFileSync(target).subarray(23, 39).equals(first.subarray(23, 39)), { timeout: 30_000 }).toBe(false);
    expect(readdirSync(folder)).toEqual(["backup.quillmere"]);
  }, 90_000);

  it("a closed save dialog writes nothing; with nothing chosen to export no dialog is shown", async () => {
    userSaves(null);
    const page = await openTransfer();
    const shown = host.said("saveDialog").length;
    await typePasswords(page, "correct horse");
    await exportButton(page).click();
    await expect.poll(() => host.said("saveDialog").length).toBe(shown + 1);
    // The page's button is free again and no notice came.
    await expect.poll(() => exportButton(page).isDisabled()).toBe(false);
    expect(await toasts(page)).toEqual([]);

    // Saved clips only, of which the library has none.
    await page.getByRole("switch", { name: "Filter rules and templates" }).click();
    await page.getByRole("switch", { name: "Settings" }).click();
    await typePasswords(page, "correct horse");
    await exportButton(page).click();
    await expect.poll(() => toasts(page)).toContainEqual(expect.stringContaining("Nothing to export"));
    expect(host.said("saveDialog")).toHaveLength(shown + 1);
  }, 60_000);
});

/** The file the user picks in the program's next open dialogs (null closes them). */
function userOpens(path: string | null) {
  host.send({ openAs: path });
}

describe("opening an export file over the real program", () => {
  it("shows the picked file's name, refuses a wrong password and opens it with the right one", async () => {
    const folder = join(seeded, "Exports");
    mkdirSync(folder, { recursive: true });
    const target = join(folder, "to-open.quillmere");
    userSaves(target);
    const page = await openTransfer();
    await page.getByRole("switch", { name: "History" }).click();
    await typePasswords(page, "correct horse");
    await exportButton(page).click();
    await expect.poll(() => toasts(page), { timeout: 30_000 }).toContainEqual(expect.stringContaining("Export saved"));

    userOpens(target);
    await page.getByRole("button", { name: "Choose a file …" }).click();
    await page.getByText("to-open.quillmere").waitFor();
    const dialogs = host.said<{ title: string; type: string }>("openDialog");
    expect(dialogs.at(-1)).toEqual({ title: "Open export", type: "Quillmere export" });

    const password = page.getByLabel("Password of the file");
    await password.fill("wrong password");
    await page.getByRole("button", { name: "Open", exact: true }).click();
    await page.getByText("The password is wrong – or the file was changed.").waitFor({ timeout: 30_000 });
    expect(await password.inputValue()).toBe("");

    await password.fill("correct horse");
    await page.getByRole("button", { name: "Open", exact: true }).click();
    await page.getByText(/Exported on .* on “/).waitFor({ timeout: 30_000 });
  }, 90_000);

  it("a closed open dialog keeps the page as it was", async () => {
    userOpens(null);
    const page = await openTransfer();
    const shown = host.said("openDialog").length;
    await page.getByRole("button", { name: "Choose a file …" }).click();
    await expect.poll(() => host.said("openDialog").length).toBe(shown + 1);
    expect(await page.getByLabel("Password of the file").count()).toBe(0);
  }, 60_000);
});

describe("importing an export file over the real program", () => {
  it("takes the file's clips into another program once; the same file again brings nothing new", async () => {
    const folder = join(seeded, "Exports");
    mkdirSync(folder, { recursive: true });
    const target = join(folder, "to-import.quillmere");
    userSaves(target);
    const page = await openTransfer();
    await page.getByRole("switch", { name: "History" }).click();
    await typePasswords(page, "correct horse");
    await exportButton(page).click();
    await expect.poll(() => toasts(page), { timeout: 30_000 }).toContainEqual(expect.stringContaining("Export saved: 6 clips"));

    const other = seedDataFolder("quillmere-e2e-import-", { welcomeCompleted: true, language: "en" });
    const second = await ProgramHost.startIn(other, []);
    try {
      // The file list names paths of this computer's own form, not of a drive: skipped.
      for (const expected of ["5 clips imported, 1 skipped", "Nothing new: 6 clips skipped"]) {
        second.send({ openAs: target });
        const importing = await openTransfer(second);
        await importing.getByRole("button", { name: "Choose a file …" }).click();
        await importing.getByText("to-import.quillmere").waitFor();
        await importing.getByLabel("Password of the file").fill("correct horse");
        await importing.getByRole("button", { name: "Open", exact: true }).click();
        await importing.getByRole("button", { name: "Import", exact: true }).click();
        await expect.poll(() => toasts(importing), { timeout: 30_000 }).toContainEqual(expect.stringContaining(expected));
      }
    } finally {
      await context?.close();
      context = null;
      await second.stop();
      rmSync(other, { recursive: true, force: true });
    }
  }, 120_000);
});

describe("the log over the real program", () => {
  it("saves the log folder as a ZIP archive that unzip reads back", async () => {
    const logs = join(seeded, "local", "Quillmere", "logs");
    mkdirSync(logs, { recursive: true });
    const earlier = "quillmere_2025-03-01_10-00-00.log";
    writeFileSync(join(logs, earlier), "[2025-03-01][10:00:00] one\n[2025-03-01][10:00:01] two\nhalf a line");
    const target = join(seeded, "Exports", "log.zip");
    mkdirSync(join(seeded, "Exports"), { recursive: true });
    userSaves(target);
    const page = await openTransfer();
    await page.getByRole("button", { name: "Save …" }).click();
    await expect.poll(() => toasts(page), { timeout: 30_000 }).toContainEqual(expect.stringMatching(/^Log saved: (1 file|\d+ files)/));
    const dialog = host.said<{ title: string; type: string; name: string }>("saveDialog").at(-1);
    expect(dialog?.title).toBe("Save log");
    expect(dialog?.type).toBe("ZIP archive (*.zip)");
    expect(dialog?.name).toMatch(/^Quillmere-log-\d{4}-\d{2}-\d{2}\.zip$/);
    execFileSync("unzip", ["-tq", target]);
    expect(execFileSync("unzip", ["-Z1", target]).toString().split("\n")).toContain(earlier);
    expect(execFileSync("unzip", ["-p", target, earlier]).toString()).toBe("[2025-03-01][10:00:00] one\n[2025-03-01][10:00:01] two\n");
  }, 60_000);
});
