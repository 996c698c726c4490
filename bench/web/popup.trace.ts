// Figures of the popup page from browser traces, on two cores (Chromium pinned with taskset):
//   answer to rows   the real program with a seeded history (default 100,000 clips): from the
//                    arrival of the `query_clips` answer (200 clips) to the first frame painted
//                    with the rows, and the answer's own time
//   opening          a scripted program answering 200 clips: from `popup:opened` to the frame
//                    with the rows, and to the end of the hold (the here answer)
//   ArrowDown held   199 presses 33 ms apart (a key's repeat rate) through 200 rows
//   wheel            scrolling the 200 rows down and up by the wheel
// For the last two the trace's renderer main-thread tasks give the longest task and the number
// of tasks over 16.7 ms, and the frames drawn give the longest gap between two frames.
// Reports figures, asserts nothing. Build the program (cmake --build build/release), then:
//   cd web && QM_E2E_HOST=$PWD/../build/release/tests/e2e/quillmere-e2e-host npx vitest run --config vitest.trace.config.ts
// Options (environment): QM_TRACE_CLIPS=100000, QM_TRACE_CORES=0,1, QM_TRACE_ROUNDS=3.

import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";

import { clip, PopupProgram } from "../../tests/e2e/popup_program";
import { ProgramHost } from "../../tests/e2e/program_host";
import { kDist } from "../../tests/e2e/sheet_harness";

const kClips = Number(process.env.QM_TRACE_CLIPS ?? 100_000);
const kCores = process.env.QM_TRACE_CORES ?? "0,1";
const kRounds = Number(process.env.QM_TRACE_ROUNDS ?? 3);
const kArgs = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];

let folder: string;
let browser: Browser;
let host: ProgramHost | null = null;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "quillmere-trace-"));
  const wrapper = join(folder, "chromium-pinned");
  writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${kCores} ${process.env.QM_CHROMIUM ?? "/usr/bin/chromium"} "$@"\n`);
  chmodSync(wrapper, 0o755);
  browser = await chromium.launch({ executablePath: wrapper, headless: true, args: kArgs });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  rmSync(folder, { recursive: true, force: true });
});

/** Marks, in the page's clock: each message from the program as it arrives, and the first frame
 * painted after rows appear. */
function instrument() {
  const w = window as unknown as { __marks: Record<string, number>; __rowsPainted: number[] };
  w.__marks = {};
  w.__rowsPainted = [];
  const Native = WebSocket;
  class Watched extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      this.addEventListener("message", (e) => {
        const text = String(e.data);
        const at = performance.now();
        if (text.includes('"event":"popup:opened"')) w.__marks.opened = at;
        else if (text.startsWith('{"kind":"answer"') && text.includes('"value":[{"id"') && text.length > 20_000) w.__marks.answer ??= at;
        else if (text.includes('"value":{"clips"') || text.includes("popup_assigned") || text.includes('"value":null')) w.__marks.here ??= at;
      });
    }
  }
  (window as unknown as { WebSocket: typeof WebSocket }).WebSocket = Watched;
  const seen = new MutationObserver(() => {
    const rows = document.querySelectorAll(".clip-row").length;
    if (rows === 0) return;
    w.__marks.rowsInDom = performance.now();
    requestAnimationFrame(() => setTimeout(() => w.__rowsPainted.push(performance.now()), 0));
    seen.disconnect();
  });
  document.addEventListener("DOMContentLoaded", () => seen.observe(document.body, { childList: true, subtree: true }));
}

const marks = (page: Page) => page.evaluate(() => (window as unknown as { __marks: Record<string, number> }).__marks);
const painted = (page: Page) => page.evaluate(() => (window as unknown as { __rowsPainted: number[] }).__rowsPainted[0] ?? null);

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  pid: number;
  tid: number;
  args?: { name?: string };
}

async function traced(page: Page, run: () => Promise<void>): Promise<TraceEvent[]> {
  const cdp = await page.context().newCDPSession(page);
  const events: TraceEvent[] = [];
  cdp.on("Tracing.dataCollected", (d) => events.push(...(d.value as unknown as TraceEvent[])));
  const done = new Promise<void>((resolve) => cdp.once("Tracing.tracingComplete", () => resolve()));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline.frame,toplevel", transferMode: "ReportEvents" });
  await run();
  await cdp.send("Tracing.end");
  await done;
  await cdp.detach();
  return events;
}

function frameFigures(events: TraceEvent[]) {
  // The page's main thread: of the renderer main threads, the busiest.
  const mains = events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain");
  const tasksOf = (m: TraceEvent) => events.filter((e) => e.pid === m.pid && e.tid === m.tid && (e.name === "RunTask" || e.name === "ThreadControllerImpl::RunTask") && e.ph === "X" && e.dur !== undefined);
  const tasks = mains.map(tasksOf).sort((a, b) => b.length - a.length)[0] ?? [];
  const longest = Math.max(0, ...tasks.map((e) => e.dur!)) / 1000;
  const over = tasks.filter((e) => e.dur! > 16_700).length;
  if (process.env.QM_TRACE_DEBUG)
    for (const task of tasks.filter((e) => e.dur! > 16_700)) {
      const inside = events.filter((e) => e.tid === task.tid && e.ph === "X" && e.ts >= task.ts && e.ts < task.ts + task.dur! && e !== task && (e.dur ?? 0) > 2000);
      console.log("LONG", task.dur, JSON.stringify(inside.map((e) => `${e.name}:${Math.round(e.dur! / 1000)}`)));
    }
  // Frames the compositor drew, and the longest time one took from its begin to its draw.
  const begins = events.filter((e) => e.name === "BeginFrame").map((e) => e.ts).sort((a, b) => a - b);
  const draws = events.filter((e) => e.name === "DrawFrame").map((e) => e.ts).sort((a, b) => a - b);
  let slowest = 0;
  for (const draw of draws) {
    const begin = begins.filter((b) => b <= draw).pop();
    if (begin !== undefined) slowest = Math.max(slowest, draw - begin);
  }
  return { tasks: tasks.length, longestTaskMs: +longest.toFixed(1), tasksOver16_7: over, framesDrawn: draws.length, slowestFrameMs: +(slowest / 1000).toFixed(1) };
}

const summary = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { fastest: +sorted[0].toFixed(1), median: +sorted[Math.floor(sorted.length / 2)].toFixed(1), slowest: +sorted[sorted.length - 1].toFixed(1) };
};

async function startHost(clips: number): Promise<Record<string, string>> {
  const data = join(folder, "data");
  host = await ProgramHost.start([`--seed-clips=${clips}`], { ...process.env, LOCALAPPDATA: join(data, "local"), QUILLMERE_OS_ROOT: join(data, "os") });
  // The host names each window's self-test page; the popup's own page is beside it.
  return { popup: host.hello.pages.popup.replace("/self-test.html", "/index.html") };
}

it(`answer to rows with ${kClips} clips in the real program's store`, async () => {
  const seededAt = Date.now();
  const pages = await startHost(kClips);
  console.log(`seeded ${kClips} clips in ${((Date.now() - seededAt) / 1000).toFixed(1)} s`);
  const toRows: number[] = [];
  const toSearchRows: number[] = [];
  for (let round = 0; round < kRounds; round++) {
    const context = await browser.newContext({ viewport: { width: 400, height: 530 } });
    await context.addInitScript(instrument);
    const page = await context.newPage();
    await page.goto(pages.popup);
    await page.locator(".clip-row").first().waitFor({ timeout: 60_000 });
    await page.waitForTimeout(200);
    const m = await marks(page);
    const at = await painted(page);
    if (m.answer !== undefined && at !== null) toRows.push(at - m.answer);
    // A search on the open page: from its answer to the frame with the new rows.
    for (const text of ["clip 9", "clip 8", "words"]) {
      await page.evaluate(() => {
        const w = window as unknown as { __marks: Record<string, number>; __rowsPainted: number[] };
        w.__marks = {};
        w.__rowsPainted = [];
        const list = document.getElementById("popup-clips")!;
        const watch = new MutationObserver(() => {
          if (w.__marks.answer === undefined) return;
          watch.disconnect();
          requestAnimationFrame(() => setTimeout(() => w.__rowsPainted.push(performance.now()), 0));
        });
        watch.observe(list, { childList: true, subtree: true, characterData: true, attributes: true });
      });
      await page.keyboard.press("Control+f");
      await page.keyboard.press("Control+a");
      await page.keyboard.type(text);
      await page.waitForTimeout(600);
      const search = await marks(page);
      const shown = await painted(page);
      if (search.answer !== undefined && shown !== null) toSearchRows.push(shown - search.answer);
    }
    await context.close();
  }
  console.log("query_clips answer to first painted rows, the page's first query (ms)", summary(toRows));
  console.log("query_clips answer to painted rows, a search on the open page (ms)", summary(toSearchRows));
}, 900_000);

it("opening, ArrowDown held and the wheel over 200 rows", async () => {
  const clips = Array.from({ length: 200 }, (_, n) => clip({ preview: `Clip number ${n + 1} with some words of text`, ageMinutes: n * 7 }));
  const toRows: number[] = [];
  const toHoldEnd: number[] = [];
  let arrows: ReturnType<typeof frameFigures> | null = null;
  let wheel: ReturnType<typeof frameFigures> | null = null;
  for (let round = 0; round < kRounds; round++) {
    const program = await PopupProgram.start(kDist, { clips });
    const context = await browser.newContext({ viewport: { width: 400, height: 530 } });
    await context.addInitScript(instrument);
    const page = await context.newPage();
    await page.goto(program.fake.pageAddress("popup"));
    await page.locator(".clip-row").first().waitFor();
    await page.waitForTimeout(500);
    // A fresh opening: the list is held back until the here answer, then drawn again.
    await page.evaluate(() => {
      const w = window as unknown as { __rowsPainted: number[]; __marks: Record<string, number> };
      w.__rowsPainted = [];
      w.__marks = {};
      const rows = () => document.querySelectorAll(".clip-row").length;
      let wasEmpty = false;
      const watch = new MutationObserver(() => {
        if (rows() === 0) wasEmpty = true;
        else if (wasEmpty) {
          watch.disconnect();
          w.__marks.rowsInDom = performance.now();
          requestAnimationFrame(() => setTimeout(() => w.__rowsPainted.push(performance.now()), 0));
        }
      });
      watch.observe(document.body, { childList: true, subtree: true });
    });
    program.fake.emit("popup", "popup:opened", null);
    await page.waitForTimeout(500);
    const m = await marks(page);
    const at = await painted(page);
    if (m.opened !== undefined && at !== null) toRows.push(at - m.opened);
    if (m.opened !== undefined && m.here !== undefined) toHoldEnd.push(m.here - m.opened);
    if (round === kRounds - 1) {
      arrows = frameFigures(
        await traced(page, async () => {
          for (let n = 0; n < 199; n++) {
            await page.keyboard.press("ArrowDown");
            await page.waitForTimeout(33);
          }
        }),
      );
      await page.keyboard.press("Home");
      await page.mouse.move(200, 300);
      wheel = frameFigures(
        await traced(page, async () => {
          for (let n = 0; n < 40; n++) {
            await page.mouse.wheel(0, 240);
            await page.waitForTimeout(16);
          }
          for (let n = 0; n < 40; n++) {
            await page.mouse.wheel(0, -240);
            await page.waitForTimeout(16);
          }
        }),
      );
    }
    await context.close();
    await program.close();
  }
  console.log("popup:opened to painted rows (ms)", summary(toRows));
  console.log("popup:opened to the end of the hold (ms)", summary(toHoldEnd));
  console.log("ArrowDown held through 200 rows", arrows);
  console.log("wheel down and up through 200 rows", wheel);
}, 900_000);
