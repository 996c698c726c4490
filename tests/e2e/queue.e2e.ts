// The queue window's page in headless Chromium against a scripted program: the list with 1, 5 and
// 50 entries and while dragging, the drag's drops, the two-step clear, the mark kept in view, and
// the placing card with its picker, in both themes and languages, by pointer and keyboard.

import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { FakeProgram } from "./fake_program";
import { gridPng, openWindow, shotView, type WindowOptions } from "./page_fixtures";
import { axe, kDist, launchSheetBrowser } from "./sheet_harness";

let browser: Browser;

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
});

const kPictureId = "e".repeat(32);
const kThumb = gridPng(Array.from({ length: 6 }, (_, y) => Array.from({ length: 8 }, (_, x) => (x + y) % 3 === 0)), 4);

const kTexts = ["Meeting notes for Monday", "https://example.org/report", "SELECT * FROM clips;", "Kind regards, Ada", "+49 30 1234567"];

function row(i: number) {
  if (i === 3) return { type: "masked", entry: 100 + i, position: i + 1, title: null, maskedBy: { by: "markedPrivate" }, sourceApp: "KeePass", sourceSite: null, formField: null };
  if (i === 4) return { type: "plain", entry: 100 + i, position: i + 1, id: kPictureId, kind: "image", preview: "PNG 640 × 480", isCode: false, imageSize: [640, 480], fileCount: 0, formField: null };
  return { type: "plain", entry: 100 + i, position: i + 1, id: String(i).padStart(32, "0"), kind: "text", preview: kTexts[i % kTexts.length], isCode: i % kTexts.length === 2, imageSize: null, fileCount: 0, formField: null };
}

/** `QueueWindowData` for a queue of `total` entries of which the window lists up to 50. */
export function queueData(total: number, over: Record<string, unknown> = {}) {
  const rows = Array.from({ length: Math.min(total, 50) }, (_, i) => row(i));
  return { rows, visible: Math.min(3, Math.max(1, rows.length)), more: total - rows.length, total, marked: null, pinned: false, moved: false, placing: false, listMargin: 0, ...over };
}

/** The window's height as the program sizes it: the header, the rows it is sized for, the "more" line. */
const windowHeight = (d: ReturnType<typeof queueData>) => 36 + Math.max(1, d.visible) * 40 + (d.more > 0 ? 28 : 0);

const kState = {
  popup: "center",
  popupFallback: null,
  queue: { atPopup: true, spot: "rightTop" },
  popupMonitor: { monitor: "activeWindow", fixedMonitor: null },
  queueMonitor: { monitor: "activeWindow", fixedMonitor: null },
  queueList: { margin: 40, above: 40, below: 40 },
};

async function queue(data: unknown, options: WindowOptions = {}, script?: (p: FakeProgram) => void, shown = true) {
  const opened = await openWindow(browser, kDist, "queue", "index.html", { viewport: { width: 320, height: 220 }, ...options }, (p) => {
    p.answer("queue_window_ready", { value: data })
      .answer("popup_placing_state", { value: kState })
      .answer("monitor_list", { value: [{ id: "m1", name: "Built-in", internal: true, primary: true, bounds: { x: 0, y: 0, width: 1920, height: 1080 } }] })
      .answer("clip_thumbnails", (a) => Object.fromEntries((a.ids as string[]).filter((id) => id === kPictureId).map((id) => [id, kThumb])));
    for (const command of ["queue_move_to", "queue_clear", "queue_remove", "queue_window_pin", "queue_window_reset", "queue_placing_list", "popup_placing_queue_place", "popup_placing_anchor"]) p.answer(command, { value: null });
    script?.(p);
  });
  if (shown) await opened.page.locator(".queue-win").waitFor();
  return opened;
}

const kLooks: [string, WindowOptions][] = [
  ["light-en", { language: "en" }],
  ["dark-de", { language: "de", dark: true }],
];

const rowBox = async (page: Page, n: number) => (await page.locator(".queue-win__row").nth(n).boundingBox())!;

describe("the queue window", () => {
  it.each([
    ["empty", 0],
    ["one", 1],
    ["five", 5],
    ["fifty", 50],
    ["more", 57],
  ])("looks right with %s entries in both themes and languages", async (name, total) => {
    // Five entries all shown, with the mark, the masked clip and the picture.
    const data = queueData(total, total === 5 ? { marked: 102, pinned: true, moved: true, visible: 5 } : {});
    for (const [look, options] of kLooks) {
      const { page, close } = await queue(data, { ...options, viewport: { width: 320, height: windowHeight(data) } });
      await shotView(page, `queue-${name}-${look}`);
      await axe(page, `queue ${name} ${look}`);
      await close();
    }
  });

  it("draws a drag under way and drops the third row on the first's position", async () => {
    for (const [look, options] of kLooks) {
      const { program, page, close } = await queue(queueData(5), options);
      const third = await rowBox(page, 2);
      const first = await rowBox(page, 0);
      await page.mouse.move(third.x + 60, third.y + 20);
      await page.mouse.down();
      await page.mouse.move(third.x + 60, third.y + 10);
      await page.mouse.move(first.x + 60, first.y + 14);
      await expect.poll(() => page.locator(".queue-win__list--sorting").count()).toBe(1);
      await shotView(page, `queue-dragging-${look}`);
      await page.mouse.up();
      await expect.poll(() => program.calls("queue_move_to").map((c) => c.args)).toEqual([{ entry: 102, position: 1 }]);
      await close();
    }
  });

  it("drops on the more line after every entry, also those not listed", async () => {
    const { program, page, close } = await queue(queueData(57), { viewport: { width: 320, height: 300 } });
    const firstRow = await rowBox(page, 0);
    const more = (await page.locator(".queue-win__more").boundingBox())!;
    await page.mouse.move(firstRow.x + 60, firstRow.y + 20);
    await page.mouse.down();
    await page.mouse.move(more.x + 60, more.y + 12, { steps: 4 });
    await expect.poll(() => page.locator(".queue-win__more--drop").textContent()).toBe("Move to the end");
    await page.mouse.up();
    await expect.poll(() => program.calls("queue_move_to").map((c) => c.args)).toEqual([{ entry: 100, position: 57 }]);
    await close();
  });

  it("sends nothing for a press that moved less than 4 px", async () => {
    const { program, page, close } = await queue(queueData(5));
    const second = await rowBox(page, 1);
    await page.mouse.move(second.x + 60, second.y + 20);
    await page.mouse.down();
    await page.mouse.move(second.x + 60, second.y + 23);
    await page.mouse.up();
    await page.locator(".queue-win__row").nth(1).locator(".queue-win__remove").click({ force: true });
    await expect.poll(() => program.calls("queue_remove").length).toBe(1);
    expect(program.calls("queue_move_to")).toEqual([]);
    expect(program.calls("queue_remove")[0].args).toEqual({ entry: 101 });
    await close();
  });

  it("clears only on a second press at least 500 ms after the first", async () => {
    const { program, page, close } = await queue(queueData(5), { fakeClock: true });
    const clear = page.locator(".queue-win__clear");
    await clear.click();
    await clear.click();
    expect(await page.locator(".queue-win__title").textContent()).toBe("Remove all?");
    await page.clock.runFor(600);
    await clear.click();
    await expect.poll(() => program.calls("queue_clear").length).toBe(1);
    await clear.click();
    await page.clock.runFor(4000);
    await expect.poll(() => page.locator(".queue-win__title").textContent()).toBe("Paste queue (5)");
    expect(program.calls("queue_clear")).toHaveLength(1);
    await close();
  });

  it("shows its empty text with the clear marked unavailable", async () => {
    const { page, close } = await queue(queueData(0));
    expect(await page.locator(".queue-win__empty").textContent()).toBe("Nothing yet – add clips with +.");
    expect(await page.locator(".queue-win__clear").getAttribute("aria-disabled")).toBe("true");
    expect(await page.locator(".queue-win__title").textContent()).toBe("Paste queue (0)");
    await close();
  });

  it("scrolls a mark out of view just far enough, and back to the top when it goes", async () => {
    const { program, page, close } = await queue(queueData(10));
    const list = page.locator(".queue-win__list");
    program.emit("queue", "queue-window:data", queueData(10, { marked: 106 }));
    await expect.poll(() => list.evaluate((el) => el.scrollTop)).toBe(40 * 7 - 120);
    program.emit("queue", "queue-window:data", queueData(10, { marked: 105 }));
    await page.waitForFunction(() => document.querySelector(".queue-win__row--marked")?.getAttribute("data-entry") === "105");
    expect(await list.evaluate((el) => el.scrollTop)).toBe(40 * 7 - 120);
    program.emit("queue", "queue-window:data", queueData(10, { marked: 101 }));
    await expect.poll(() => list.evaluate((el) => el.scrollTop)).toBe(40);
    program.emit("queue", "queue-window:data", queueData(10, { marked: null }));
    await expect.poll(() => list.evaluate((el) => el.scrollTop)).toBe(0);
    await close();
  });

  it("takes the data that came before the ready answer, and fades as told", async () => {
    const { program, page, close } = await queue(queueData(1), {}, (p) => p.hold("queue_window_ready"), false);
    await expect.poll(() => program.listeners("queue-window:data")).toEqual(["queue"]);
    program.emit("queue", "queue-window:data", queueData(2));
    program.release("queue_window_ready");
    await expect.poll(() => page.locator(".queue-win__row").count()).toBe(2);
    program.emit("queue", "queue-window:fade", { shown: false, instant: true });
    await expect.poll(() => page.locator(".queue-root--faded.queue-root--instant").count()).toBe(1);
    await close();
  });
});

describe("the queue window's placing card", () => {
  const placing = { ...queueData(3), placing: true, listMargin: 40 };

  it.each(kLooks)("looks right in %s, with its picker", async (look, options) => {
    const { page, close } = await queue(placing, { viewport: { width: 400, height: 200 }, ...options });
    await page.locator(".queue-card__tile[aria-checked=true]").waitFor();
    await shotView(page, `queue-placing-${look}`);
    await axe(page, `queue placing ${look}`);
    await page.locator(".queue-card__buttons button", { hasText: options.language === "de" ? "Position wählen" : "Choose position" }).click();
    await page.locator(".queue-spots").waitFor();
    await shotView(page, `queue-picker-${look}`);
    await axe(page, `queue picker ${look}`);
    await close();
  });

  it("opens the picker from the keyboard on the choice and closes it back onto Choose position", async () => {
    const { program, page, close } = await queue(placing, { viewport: { width: 400, height: 200 } });
    const choose = page.getByRole("button", { name: "Choose position" });
    await page.locator(".queue-card__tile[aria-checked=true]").waitFor();
    await choose.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-choice"))).toBe("rightTop");
    await page.keyboard.press("ArrowDown");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-choice"))).toBe("rightBottom");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Choose position");
    expect(program.calls("popup_cancel_placing")).toEqual([]);
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-choice"))).toBe("rightTop");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Enter");
    await expect.poll(() => program.calls("popup_placing_queue_place").map((c) => c.args)).toEqual([{ place: "above" }]);
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Choose position");
    await page.keyboard.press("Escape");
    await expect.poll(() => program.calls("popup_cancel_placing").length).toBe(1);
    await close();
  });

  it("names the spot, and the monitor follows the popup while aligned to it", async () => {
    const { page, close } = await queue(placing, { viewport: { width: 400, height: 200 } });
    await page.locator(".queue-card__tile[aria-checked=true]").waitFor();
    expect(await page.locator(".queue-card__tile .placement-tile__label").textContent()).toBe("Right, top aligned");
    const select = page.locator(".monitor-select select");
    expect(await select.isDisabled()).toBe(true);
    expect(await select.getAttribute("title")).toBe("Follows the popup's monitor");
    await close();
  });
});
