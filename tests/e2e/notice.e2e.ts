// The notice window's page in headless Chromium against a scripted program: every kind of
// notice in both themes and languages, how long each stays (with the page's clock), what it reads
// out, and the commands its buttons send.

import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { FakeProgram } from "./fake_program";
import { openWindow, shotView, type WindowOptions } from "./page_fixtures";
import { axe, kDist, launchSheetBrowser } from "./sheet_harness";

let browser: Browser;

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
});

async function notice(options: WindowOptions = {}) {
  const opened = await openWindow(browser, kDist, "notice", "index.html", { viewport: { width: 400, height: 160 }, ...options }, (p) =>
    p.answer("notice_ready", { value: null }).answer("notice_announce", { value: null }),
  );
  await expect.poll(() => opened.program.calls("notice_ready").length).toBe(1);
  return opened;
}

const spoken = (program: FakeProgram) => program.calls("notice_announce").map((c) => c.args.text);
const live = (page: Page) => page.locator(".notice-root > [role=status]").textContent();
const send = (program: FakeProgram, event: string, payload: unknown) => program.emit("notice", event, payload);

const kPreview = { showing: 3, acceptKey: ["Tab"], toggleKey: ["Ctrl", "Space"], text: { kind: "text", text: "Kind regards, Ada" }, position: null, announce: "shown" };

const kNotices: [string, string, unknown][] = [
  ["toast", "notice:show", { message: { key: "toast.copyFailed" }, corner: "bottomRight" }],
  ["put-back", "notice:show", { message: { key: "toast.queuePasted", putBack: 4 }, corner: "topRight" }],
  ["help", "notice:show", { message: { key: "toast.hotkeyConflict", args: { hotkey: "Ctrl+Shift+V" }, settingsLink: { section: "keys" } }, corner: "bottomLeft" }],
  ["hint", "notice:show", { message: { key: "toast.fieldPick.hint", args: { keys: ["Ctrl", "Enter"] } }, corner: "topLeft", hint: true }],
  ["hint-collapsed", "notice:show", { message: { key: "toast.fieldPick.hint", args: { keys: ["Ctrl", "Enter"] } }, corner: "topLeft", hint: true, collapsed: true }],
  ["reminder", "notice:reminder", { id: "r1", title: "Weekly report", place: "Outlook", day: "Mon", minute: 545, more: 2, announce: true }],
  ["copied", "notice:copied", 1],
  ["preview", "notice:preview", kPreview],
  ["preview-masked", "notice:preview", { ...kPreview, acceptKey: ["Ctrl", "Enter"], text: { kind: "masked", maskedBy: { by: "markedPrivate" } }, position: { index: 2, count: 3 } }],
  ["search", "notice:preview", { ...kPreview, search: { above: false, hits: [{ text: "Kind regards" }, { kind: "masked", maskedBy: { by: "user" } }, { text: "Best wishes" }], selected: 0 } }],
  ["search-none", "notice:preview", { ...kPreview, search: { above: true, hits: [], selected: 0 } }],
];

describe("the notice window", () => {
  it.each(kNotices)("shows %s in both themes and languages", async (name, event, payload) => {
    for (const [look, options] of [
      ["light-en", { language: "en" }],
      ["dark-de", { language: "de", dark: true }],
    ] as const) {
      const { program, page, close } = await notice(options);
      send(program, event, payload);
      await page.locator(".notice-root__content > *").first().waitFor();
      await shotView(page, `notice-${name}-${look}`);
      await axe(page, `notice ${name} ${look}`);
      expect(await page.locator(".notice-root__content").getAttribute("aria-hidden")).toBe("true");
      await close();
    }
  });

  it("reads every notice out in the live region and through the program", async () => {
    const { program, page, close } = await notice();
    send(program, "notice:show", { message: { key: "toast.copyFailed" } });
    await expect.poll(() => live(page)).toBe("Could not copy – please try again");
    send(program, "notice:reminder", { id: "r1", title: null, place: "Outlook", day: "Tue", minute: 600, more: 0, announce: true });
    await expect.poll(() => live(page)).toContain("Quillmere reminder, Tuesday 10:00: Saved clip for Outlook.");
    send(program, "notice:preview", kPreview);
    await expect.poll(() => live(page)).toBe("Quillmere preview: Kind regards, Ada. Tab inserts, Esc hides.");
    await expect.poll(() => spoken(program).length).toBe(3);
    expect(spoken(program)[0]).toBe("Could not copy – please try again");
    await expect.poll(() => program.calls("notice_preview_drawn").map((c) => c.args)).toEqual([{ showing: 3 }]);
    await close();
  });

  it("lets a copy confirmation go after 1200 ms", async () => {
    const { program, page, close } = await notice({ fakeClock: true });
    send(program, "notice:copied", 1);
    await page.locator(".copy-confirmation").waitFor();
    await page.clock.runFor(1150);
    expect(await page.locator(".copy-confirmation").count()).toBe(1);
    await page.clock.runFor(60);
    await expect.poll(() => page.locator(".copy-confirmation").count()).toBe(0);
    await close();
  });

  it("keeps a put-back toast, and its action dismisses before it puts back", async () => {
    const { program, page, close } = await notice({ fakeClock: true });
    send(program, "notice:show", { message: { key: "toast.queuePasted", putBack: 4 } });
    await page.locator(".toast__action").waitFor();
    await page.clock.runFor(60_000);
    await page.locator(".toast__action").click();
    await expect.poll(() => program.log.map((c) => c.command).filter((c) => c === "notice_dismiss" || c === "queue_put_back")).toEqual(["notice_dismiss", "queue_put_back"]);
    expect(program.calls("queue_put_back")[0].args).toEqual({ token: 4 });
    await close();
  });

  it("keeps a plain toast under the pointer for 10 s, then lets it go 3400 ms after the pointer leaves", async () => {
    const { program, page, close } = await notice({ fakeClock: true });
    send(program, "notice:show", { message: { key: "toast.copyFailed" } });
    const toast = page.locator(".notice-root .toast");
    await toast.hover();
    await expect.poll(() => program.calls("notice_hover").map((c) => c.args.hovered)).toEqual([true]);
    await page.clock.runFor(10_000);
    expect(await toast.count()).toBe(1);
    await page.mouse.move(2, 2);
    await expect.poll(() => program.calls("notice_hover").map((c) => c.args.hovered)).toEqual([true, false]);
    await page.clock.runFor(3300);
    expect(await toast.count()).toBe(1);
    await page.clock.runFor(150);
    await expect.poll(() => toast.count()).toBe(0);
    await close();
  });

  it("leaves a newer preview for an older clear, and takes it for its own", async () => {
    const { program, page, close } = await notice();
    send(program, "notice:preview", { ...kPreview, showing: 8 });
    await page.locator(".field-preview").waitFor();
    send(program, "notice:clear", 7);
    send(program, "notice:show", { message: { key: "toast.copyFailed" } });
    await page.locator(".notice-root .toast").waitFor();
    send(program, "notice:preview", { ...kPreview, showing: 9 });
    send(program, "notice:clear", 8);
    await page.waitForFunction(() => document.querySelector(".field-preview") !== null);
    expect(await page.locator(".field-preview").count()).toBe(1);
    send(program, "notice:clear", 9);
    await expect.poll(() => page.locator(".field-preview").count()).toBe(0);
    await close();
  });

  it("sends the pick bar's and the reminder's buttons, never taking the focus", async () => {
    const { program, page, close } = await notice();
    send(program, "notice:show", { message: { key: "toast.fieldPick.hint", args: { keys: ["Ctrl", "Enter"] } }, hint: true });
    await page.locator(".pick-bar").waitFor();
    await page.locator(".pick-bar__button").first().click();
    await page.locator(".pick-bar__button").nth(2).click();
    await expect.poll(() => program.calls("field_pick_dim").map((c) => c.args)).toEqual([{ dimmed: false }]);
    expect(program.calls("field_pick_collapse").map((c) => c.args)).toEqual([{ collapsed: true }]);
    send(program, "notice:reminder", { id: "r9", title: "Report", place: "Outlook", day: "Fri", minute: 60, more: 0, announce: false });
    await page.locator(".reminder-card").waitFor();
    await page.getByText("Add to queue", { exact: true }).dblclick();
    await page.locator(".reminder-card__close").click();
    await expect.poll(() => program.calls("reminder_close").map((c) => c.args)).toEqual([{ id: "r9" }]);
    expect(program.calls("reminder_queue").map((c) => c.args)).toEqual([{ id: "r9" }]);
    expect(await page.evaluate(() => document.activeElement === document.body)).toBe(true);
    await close();
  });
});
