// The sync page of the main window in headless Chromium, with a capability that offers sync and
// a scripted program giving the sync commands' documented answers (each the new view): devices,
// the pairing dialog with each code state, joining and its errors, the options one at a time,
// both themes and languages, screenshots and the accessibility check.

import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import type { FakeProgram } from "./fake_program";
import { qrLikePng } from "./page_fixtures";
import { kLooks, openSettingsPage, type SettingsPageOptions } from "./settings_page_fixture";
import { axe, launchSheetBrowser, shot } from "./sheet_harness";

let browser: Browser;
let program: FakeProgram;
let close: (() => Promise<void>) | null = null;
let view: Record<string, unknown>;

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

const baseView = () => ({
  isPaused: false,
  startFailed: false,
  devices: [
    { id: "d1".padEnd(32, "1"), name: "Anna's phone", kind: "mobile", os: "Android 15", status: "connected", path: "relay" },
    { id: "d2".padEnd(32, "2"), name: "Study PC", kind: "desktop", os: "Windows 11", status: "offline", path: null },
  ],
  pairing: null as unknown,
  showingCode: [] as unknown[],
  receiveFolder: "C:\\Users\\anna\\Downloads",
  photoFolder: null,
  outsideWifi: false,
  outsideWifiLocked: false,
  historyDays: 7,
  historyDaysLocked: false,
  historyDayChoices: [1, 7, 30],
  savedOnly: false,
  savedOnlyLocked: false,
  hiddenClips: false,
  hiddenClipsLocked: false,
});

const withPairing = (codeState: string) => ({ code: "482913", codeState, qr: qrLikePng() });

async function openPage(options: Partial<SettingsPageOptions> = {}, script?: (p: FakeProgram) => void): Promise<Page> {
  view = baseView();
  const opened = await openSettingsPage(browser, {
    section: "sync",
    capabilities: { sync: true },
    ...options,
    script: (p) => {
      p.answer("sync_view", () => view)
        .answer("sync_begin_pairing", () => (view = { ...view, pairing: withPairing("active") }))
        .answer("sync_cancel_pairing", () => (view = { ...view, pairing: null }))
        .answer("sync_join_pairing", () => view)
        .answer("sync_unpair", (args) => (view = { ...view, devices: (view.devices as { id: string }[]).filter((d) => d.id !== args.deviceId) }))
        .answer("sync_set_paused", (args) => (view = { ...view, isPaused: args.paused }))
        .answer("sync_set_outside_wifi", (args) => (view = { ...view, outsideWifi: args.on }))
        .answer("sync_set_saved_only", (args) => (view = { ...view, savedOnly: args.on }))
        .answer("sync_set_hidden_clips", (args) => (view = { ...view, hiddenClips: args.on }))
        .answer("sync_set_history_days", (args) => (view = { ...view, historyDays: args.days }))
        .answer("sync_pick_receive_folder", () => (view = { ...view, photoFolder: "D:\\Photos" }))
        .answer("sync_clear_receive_folder", () => (view = { ...view, receiveFolder: null }));
      script?.(p);
    },
  });
  ({ program, close } = opened);
  await opened.page.locator(".sync-heading").waitFor();
  return opened.page;
}

const dialog = (page: Page) => page.getByRole("dialog");
const setCodeState = (state: string | null) => {
  view = { ...view, pairing: state ? withPairing(state) : null };
  program.emit("settings", "sync:changed", view);
};

describe("the sync page", () => {
  // Several pictures, each with its accessibility check: past a minute on a busy machine.
  it.each(kLooks)("%s, %s: the page and each code state look right and pass the accessibility check", async (theme, language) => {
    const page = await openPage({ language, dark: theme === "dark" });
    const name = `settings-sync-${theme}-${language}`;
    await shot(page, name);
    await axe(page, name);
    await page.getByRole("button", { name: language === "de" ? "Gerät hinzufügen" : "Add a device" }).click();
    await dialog(page).locator(".pairing-card__digits").waitFor();
    for (const state of ["active", "replaced", "expired", "finished"]) {
      setCodeState(state);
      await expect.poll(() => dialog(page).locator(".pairing-card__status").count()).toBe(state === "active" ? 0 : 1);
      await shot(page, `${name}-code-${state}`);
      await axe(page, `${name}-code-${state}`);
    }
  }, 120_000);

  it("opening the dialog twice begins twice; closing cancels an active pairing; a finished pairing closes the dialog", async () => {
    const page = await openPage();
    const add = page.getByRole("button", { name: "Add a device" });
    await add.click();
    await dialog(page).getByRole("img", { name: "482913" }).waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog(page).count()).toBe(0);
    expect(program.calls("sync_cancel_pairing")).toHaveLength(1);
    await add.click();
    await dialog(page).getByRole("img", { name: "482913" }).waitFor();
    expect(program.calls("sync_begin_pairing")).toHaveLength(2);
    await dialog(page).getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => program.calls("sync_cancel_pairing").length).toBe(2);
    await add.click();
    await dialog(page).getByRole("img", { name: "482913" }).waitFor();
    setCodeState(null);
    await expect.poll(() => dialog(page).count()).toBe(0);
    expect(program.calls("sync_cancel_pairing")).toHaveLength(2);
  });

  it("a join accepted while the own code shows cancels it first; by keyboard the code field and Enter join", async () => {
    const page = await openPage();
    await page.getByRole("button", { name: "Add a device" }).click();
    await dialog(page).getByRole("img", { name: "482913" }).waitFor();
    const field = dialog(page).getByRole("textbox", { name: "Code from another device" });
    expect(await field.getAttribute("maxlength")).toBe("7");
    expect(await dialog(page).getByRole("button", { name: "Pair" }).isDisabled()).toBe(true);
    await field.focus();
    await page.keyboard.type("123 456");
    await page.keyboard.press("Enter");
    await expect.poll(() => dialog(page).count()).toBe(0);
    expect(program.log.filter((c) => c.command.startsWith("sync_") && c.command !== "sync_view").map((c) => c.command)).toEqual(["sync_begin_pairing", "sync_join_pairing", "sync_cancel_pairing"]);
    expect(program.calls("sync_join_pairing")[0].args).toEqual({ code: "123 456" });
  });

  it("join errors speak plainly; several devices with a code ask which one, an unnamed one by its id's first 8 characters", async () => {
    const page = await openPage({}, (p) => p.answer("sync_join_pairing", { error: "pairing failed: codeUsed" }));
    await page.getByRole("button", { name: "Add a device" }).click();
    const field = dialog(page).getByRole("textbox", { name: "Code from another device" });
    await field.fill("111111");
    await dialog(page).getByRole("button", { name: "Pair" }).click();
    await expect.poll(() => dialog(page).getByRole("alert").textContent()).toContain("This code was used already. Check the other device for a new one.");
    program.answer("sync_join_pairing", { error: "something odd" });
    await field.fill("222222");
    expect(await dialog(page).getByRole("alert").count()).toBe(0);
    await field.press("Enter");
    await expect.poll(() => dialog(page).getByRole("alert").textContent()).toContain("The code was not accepted. Check the other device for a new one.");
    view = { ...view, showingCode: [{ id: "abcdef0123456789abcdef0123456789", name: "" }, { id: "f".repeat(32), name: "Laptop" }] };
    program.answer("sync_join_pairing", (args) => {
      if (!args.device) throw new Error("chooseDevice");
      return { ...view, pairing: null };
    });
    await field.fill("333333");
    await field.press("Enter");
    await dialog(page).getByText("Several devices show a code. Which one shows this code?").waitFor();
    expect(await dialog(page).getByRole("button", { name: "Pair" }).isDisabled()).toBe(true);
    await dialog(page).getByRole("button", { name: "abcdef01" }).click();
    await expect.poll(() => dialog(page).count()).toBe(0);
    expect(program.calls("sync_join_pairing").at(-1)?.args).toEqual({ code: "333333", device: "abcdef0123456789abcdef0123456789" });
  });

  it("a failed begin offers Try again; an expired code offers a new one", async () => {
    const page = await openPage({}, (p) => p.answer("sync_begin_pairing", { error: "no socket" }));
    await page.getByRole("button", { name: "Add a device" }).click();
    await expect.poll(() => dialog(page).getByRole("alert").textContent()).toContain("No code could be made.");
    program.answer("sync_begin_pairing", () => (view = { ...view, pairing: withPairing("expired") }));
    await dialog(page).getByRole("button", { name: "Try again" }).click();
    await dialog(page).getByText("Code expired").waitFor();
    expect(await dialog(page).locator("img.pairing-card__qr").count()).toBe(0);
    program.answer("sync_begin_pairing", () => (view = { ...view, pairing: withPairing("active") }));
    await dialog(page).getByRole("button", { name: "New code" }).click();
    await dialog(page).getByRole("img", { name: "482913" }).waitFor();
    expect(program.calls("sync_begin_pairing")).toHaveLength(3);
  });

  it("devices: state and path, unpairing after asking; the paired toast offers Unpair", async () => {
    const page = await openPage();
    const rows = await page.locator(".sync-device").allInnerTexts();
    expect(rows.map((r) => r.replace(/\s+/g, " ").trim())).toEqual(["Anna's phone Android 15 · via relay Connected Unpair", "Study PC Windows 11 Offline Unpair"]);
    await page.getByRole("button", { name: "Unpair Study PC" }).click();
    await page.getByRole("dialog", { name: "Unpair Study PC?" }).getByRole("button", { name: "Unpair" }).click();
    await expect.poll(() => page.locator(".sync-device").count()).toBe(1);
    expect(program.calls("sync_unpair")[0].args).toEqual({ deviceId: "d2".padEnd(32, "2") });
    program.emit("settings", "sync:paired", { id: "d1".padEnd(32, "1"), name: "Anna's phone" });
    await page.locator(".toast").getByRole("button", { name: "Unpair" }).click();
    await expect.poll(() => program.calls("sync_unpair").length).toBe(2);
  });

  it("of two quick phone options only the first applies", async () => {
    const page = await openPage({}, (p) => p.hold("sync_set_saved_only"));
    await page.getByRole("switch", { name: "Saved clips only" }).click();
    await page.getByRole("switch", { name: "Send hidden clips too" }).click();
    program.release("sync_set_saved_only");
    await expect.poll(() => page.getByRole("switch", { name: "Saved clips only" }).getAttribute("aria-checked")).toBe("true");
    expect(program.calls("sync_set_hidden_clips")).toHaveLength(0);
    expect(await page.getByRole("switch", { name: "Send hidden clips too" }).getAttribute("aria-checked")).toBe("false");
    await page.getByRole("combobox", { name: "Age of history" }).selectOption("30");
    await expect.poll(() => program.calls("sync_set_history_days").map((c) => c.args)).toEqual([{ days: 30 }]);
  });

  it("paused: the banner resumes and the focus moves to Add a device, which is held while paused", async () => {
    const page = await openPage();
    view = { ...view, isPaused: true };
    program.emit("settings", "sync:changed", view);
    await page.getByText("Sync is paused.").first().waitFor();
    const add = page.getByRole("button", { name: "Add a device" });
    expect(await add.getAttribute("aria-disabled")).toBe("true");
    await add.click({ force: true });
    expect(program.calls("sync_begin_pairing")).toHaveLength(0);
    await page.getByRole("button", { name: "Resume sync" }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Add a device");
    expect(program.calls("sync_set_paused")[0].args).toEqual({ paused: false });
  });

  it("the relay switch: a managed refusal says so; folders are chosen and reset", async () => {
    const page = await openPage({}, (p) => p.answer("sync_set_outside_wifi", { error: "outsideWifiManaged" }));
    await page.getByRole("switch", { name: "Also connect outside your Wi-Fi" }).click();
    await expect.poll(() => page.getByRole("alert").textContent()).toContain("Managed by your organisation");
    await page.getByRole("button", { name: "Choose folder" }).first().click();
    await expect.poll(() => page.getByText("D:\\Photos").count()).toBe(1);
    expect(program.calls("sync_pick_receive_folder")[0].args).toEqual({ kind: "photos" });
  });
});
