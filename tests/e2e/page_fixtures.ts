// Small pictures and page openers the window tests share.

import { join } from "node:path";
import { crc32, deflateSync } from "node:zlib";

import type { Browser, Page } from "playwright-core";
import { expect } from "vitest";

import { FakeProgram } from "./fake_program";
import { kShots, scriptSettings } from "./sheet_harness";

/** A black-and-white PNG of a grid of cells (true is black), each cell `scale` pixels wide. */
export function gridPng(cells: readonly (readonly boolean[])[], scale = 4): string {
  const size = cells.length * scale;
  const raw = Buffer.alloc((size * 3 + 1) * size);
  for (let y = 0; y < size; y++) {
    raw[y * (size * 3 + 1)] = 0;
    for (let x = 0; x < size; x++) {
      const v = cells[Math.floor(y / scale)][Math.floor(x / scale)] ? 0 : 255;
      raw.fill(v, y * (size * 3 + 1) + 1 + x * 3, y * (size * 3 + 1) + 4 + x * 3);
    }
  }
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body) >>> 0, 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const png = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
  return `data:image/png;base64,${png.toString("base64")}`;
}

/** A QR-like pattern: three finder squares and a fixed scatter of cells. */
export function qrLikePng(): string {
  const n = 21;
  const finder = (x: number, y: number, ox: number, oy: number) => {
    const dx = x - ox;
    const dy = y - oy;
    if (dx < 0 || dy < 0 || dx > 6 || dy > 6) return null;
    return dx === 0 || dy === 0 || dx === 6 || dy === 6 || (dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4);
  };
  const cells = Array.from({ length: n }, (_, y) =>
    Array.from({ length: n }, (_, x) => finder(x, y, 0, 0) ?? finder(x, y, n - 7, 0) ?? finder(x, y, 0, n - 7) ?? ((x * 7 + y * 13 + x * y) % 5 < 2)),
  );
  return gridPng(cells, 4);
}

const kClockStart = Date.UTC(2026, 0, 5, 9, 0, 0);

export interface WindowOptions {
  language?: string;
  dark?: boolean;
  viewport?: { width: number; height: number };
  fakeClock?: boolean;
}

/** A scripted program serving `root` and a page of one window opened from it. */
export async function openWindow(browser: Browser, root: string, window: string, path: string, options: WindowOptions = {}, script?: (program: FakeProgram) => void) {
  const program = await FakeProgram.start(root);
  scriptSettings(program, options.language ?? "en");
  program.answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } });
  script?.(program);
  const context = await browser.newContext({ locale: "en-US", viewport: options.viewport ?? { width: 420, height: 520 }, colorScheme: options.dark ? "dark" : "light" });
  const page: Page = await context.newPage();
  // The page's clock stands still from the start, so only the test moves it.
  if (options.fakeClock) await page.clock.install({ time: kClockStart });
  await page.goto(`${program.pageAddress(window, path.split("?")[0])}`.replace("#", `${path.includes("?") ? `&${path.split("?")[1]}` : ""}#`));
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(options.language ?? "en");
  if (options.fakeClock) await page.clock.pauseAt(kClockStart + 60_000);
  return { program, page, close: async () => (await context.close(), await program.close()) };
}

/** A picture of the viewport as it is: a whole-page picture resizes the window, which closes
 * what closes on a resize. */
export const shotView = (page: Page, name: string) => page.screenshot({ path: join(kShots, `${name}.png`), animations: "disabled" });
