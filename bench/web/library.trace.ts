// Figures of the main window's library from browser traces, on two cores (Chromium pinned with
// taskset):
//   first page       the real program with a seeded history (default 100,000 clips): from the
//                    arrival of the `query_clips` answer to the first frame painted with rows
//   full reload      a scripted program, 10,000 rows loaded: from `clips:changed` to the frame
//                    with the reloaded rows, the renderer main thread's busy time in between,
//                    and the page's script heap
//   wheel            scrolling 10,000 loaded rows, as a list and as a gallery
//   one copy         5,000 rows loaded with whole texts of 1 KB and of 100 KB: the bytes of the
//                    reload's answer, the time from `clips:changed` to the frame, main-thread time
//   comparison       the editor's comparison of 2,000 × 2,000 lines: click to the first rows (the
//                    table computed), click to all rows drawn, and the frames meanwhile
// For the wheel the trace's renderer main-thread tasks give the longest task and the number of
// tasks over 16.7 ms, and the frames drawn give the slowest frame.
// Reports figures, asserts nothing. Build the program (cmake --build build/release), then:
//   cd web && QM_E2E_HOST=$PWD/../build/release/tests/e2e/quillmere-e2e-host npx vitest run --config vitest.trace.config.ts library
// Options (environment): QM_TRACE_CLIPS=100000, QM_TRACE_CORES=0,1, QM_TRACE_ROUNDS=3.

import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";

import { FakeProgram } from "../../tests/e2e/fake_program";
import { ProgramHost } from "../../tests/e2e/program_host";
import { kDist, settingsView } from "../../tests/e2e/sheet_harness";

const kClips = Number(process.env.QM_TRACE_CLIPS ?? 100_000);
const kCores = process.env.QM_TRACE_CORES ?? "0,1";
const kRounds = Number(process.env.QM_TRACE_ROUNDS ?? 3);
const kArgs = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--enable-precise-memory-info"];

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

/** Marks in the page's clock: the first large list answer, the bytes of each answer, and the
 * frame painted after the list's rows change. */
function instrument() {
  const w = window as unknown as { __marks: Record<string, number>; __painted: number[]; __bytes: number[] };
  w.__marks = {};
  w.__painted = [];
  w.__bytes = [];
  const Native = WebSocket;
  class Watched extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      this.addEventListener("message", (e) => {
        const text = String(e.data);
        const at = performance.now();
        if (text.includes('"event":"clips:changed"')) w.__marks.changed = at;
        else if (text.startsWith('{"kind":"answer"') && text.includes('"value":[{"id"')) {
          w.__marks.answer ??= at;
          w.__bytes.push(text.length);
        }
      });
    }
  }
  (window as unknown as { WebSocket: typeof WebSocket }).WebSocket = Watched;
}

/** Arms a watch on the list: the frame after its next change of rows. */
async function armPaint(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { __marks: Record<string, number>; __painted: number[]; __bytes: number[] };
    w.__marks = {};
    w.__painted = [];
    w.__bytes = [];
    const watch = new MutationObserver(() => {
      if (w.__marks.answer === undefined || !document.querySelector("#library-list [role='option']")) return;
      watch.disconnect();
      requestAnimationFrame(() => setTimeout(() => w.__painted.push(performance.now()), 0));
    });
    watch.observe(document.body, { childList: true, subtree: true, attributes: true });
  });
}

const read = (page: Page) => page.evaluate(() => {
  const w = window as unknown as { __marks: Record<string, number>; __painted: number[]; __bytes: number[] };
  return { marks: w.__marks, painted: w.__painted[0] ?? null, bytes: w.__bytes.reduce((a, b) => a + b, 0) };
});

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

function mainTasks(events: TraceEvent[]): TraceEvent[] {
  const mains = events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain");
  const tasksOf = (m: TraceEvent) => events.filter((e) => e.pid === m.pid && e.tid === m.tid && (e.name === "RunTask" || e.name === "ThreadControllerImpl::RunTask") && e.ph === "X" && e.dur !== undefined);
  return mains.map(tasksOf).sort((a, b) => b.length - a.length)[0] ?? [];
}

function frameFigures(events: TraceEvent[]) {
  const tasks = mainTasks(events);
  if (process.env.QM_TRACE_DEBUG)
    for (const task of tasks.filter((e) => e.dur! > 16_700)) {
      const inside = events.filter((e) => e.tid === task.tid && e.ph === "X" && e.ts >= task.ts && e.ts < task.ts + task.dur! && e !== task && (e.dur ?? 0) > 2000);
      console.log("LONG", task.dur, JSON.stringify(inside.map((e) => `${e.name}:${Math.round(e.dur! / 1000)}`)));
    }
  const begins = events.filter((e) => e.name === "BeginFrame").map((e) => e.ts).sort((a, b) => a - b);
  const draws = events.filter((e) => e.name === "DrawFrame").map((e) => e.ts).sort((a, b) => a - b);
  let slowest = 0;
  for (const draw of draws) {
    const begin = begins.filter((b) => b <= draw).pop();
    if (begin !== undefined) slowest = Math.max(slowest, draw - begin);
  }
  return {
    longestTaskMs: +(Math.max(0, ...tasks.map((e) => e.dur!)) / 1000).toFixed(1),
    tasksOver16_7: tasks.filter((e) => e.dur! > 16_700).length,
    framesDrawn: draws.length,
    slowestFrameMs: +(slowest / 1000).toFixed(1),
  };
}

const busyMs = (events: TraceEvent[]) => +(mainTasks(events).reduce((sum, e) => sum + e.dur!, 0) / 1000).toFixed(1);

const summary = (values: number[]) => {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  return { fastest: +sorted[0].toFixed(1), median: +sorted[Math.floor(sorted.length / 2)].toFixed(1), slowest: +sorted[sorted.length - 1].toFixed(1) };
};

const hex = (n: number) => n.toString(16).padStart(32, "0");
function clip(n: number, text: string) {
  return {
    id: hex(n), kind: "text", preview: text.slice(0, 120), isCode: false, sourceApp: "Notepad", sourceIconId: null, sourceSite: null, unassignedSource: null,
    createdAt: new Date(Date.now() - n * 60_000).toISOString(), pinned: false, fileCount: 0, imageLabel: null, imageSize: null, text, resolved: null, textTruncated: false,
    placeholders: [], unfilled: [], masked: false, maskedBy: null, saved: false, title: null, collections: [], written: false, windowsHistory: false, edited: false,
    lastPastedAt: null, trigger: null, triggerIgnoresCase: false, assignments: [], quickTransform: null,
  };
}

/** A scripted program holding `count` clips whose texts are `bytes` long. */
async function scripted(count: number, bytes: number): Promise<FakeProgram> {
  const program = await FakeProgram.start(kDist);
  const filler = "lorem ipsum dolor sit amet ".repeat(Math.ceil(bytes / 27)).slice(0, bytes);
  const all = Array.from({ length: count }, (_, n) => clip(n + 1, `Clip ${n + 1} ${filler}`.slice(0, Math.max(bytes, 12))));
  program
    .answer("get_settings", () => settingsView({ language: "en", theme: "system" }))
    .answer("welcome_pending", { value: false })
    .answer("plugin:window|is_visible", { value: true })
    .answer("theme_current", { value: { dark: false, backdrop: "none", windowsBorder: false } })
    .answer("library_counts", { value: { total: count, saved: 0 } })
    .answer("collections", { value: [] })
    .answer("forms", { value: [] })
    .answer("library_places", { value: { assigned: [], suggested: [] } })
    .answer("query_clips", (args) => {
      const q = args.query as { offset?: number; limit?: number };
      return all.slice(q.offset ?? 0, (q.offset ?? 0) + (q.limit ?? 201));
    });
  return program;
}

/** Scrolls to the end until `count` rows are loaded. */
async function loadAll(page: Page, program: FakeProgram, count: number) {
  const pages = Math.ceil(count / 200);
  for (let n = program.calls("query_clips").length; n < pages; n = program.calls("query_clips").length) {
    await page.locator("#library-list").evaluate((list) => (list.scrollTop = list.scrollHeight));
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(300);
}

it(`first page with ${kClips} clips in the real program's store`, async () => {
  const data = join(folder, "data");
  mkdirSync(join(data, "local", "Quillmere"), { recursive: true });
  writeFileSync(join(data, "local", "Quillmere", "settings.json"), JSON.stringify({ welcomeCompleted: true, language: "en" }));
  const seededAt = Date.now();
  host = await ProgramHost.start([`--seed-clips=${kClips}`], { ...process.env, LOCALAPPDATA: join(data, "local"), QUILLMERE_OS_ROOT: join(data, "os") });
  console.log(`seeded ${kClips} clips in ${((Date.now() - seededAt) / 1000).toFixed(1)} s`);
  const address = host.hello.pages.settings.replace("/self-test.html", "/index.html");
  const toRows: number[] = [];
  for (let round = 0; round < kRounds; round++) {
    const context = await browser.newContext({ viewport: { width: 1200, height: 760 } });
    await context.addInitScript(instrument);
    const page = await context.newPage();
    // The answers the test host's program does not give yet.
    await page.routeWebSocket(/\/bridge/, (socket) => {
      const program = socket.connectToServer();
      socket.onMessage((message) => {
        const call = JSON.parse(String(message)) as { kind?: string; id?: number; command?: string };
        const local = call.command === "welcome_pending" ? false : call.command === "plugin:window|is_visible" ? true : undefined;
        if (call.kind === "invoke" && local !== undefined) socket.send(JSON.stringify({ kind: "answer", id: call.id, ok: true, value: local }));
        else program.send(message);
      });
    });
    await page.goto(address);
    await page.evaluate(() => undefined);
    await armPaint(page);
    await page.locator("#library-list [role='option']").first().waitFor({ timeout: 60_000 });
    await page.waitForTimeout(300);
    const { marks, painted } = await read(page);
    if (marks.answer !== undefined && painted !== null) toRows.push(painted - marks.answer);
    await context.close();
  }
  console.log("query_clips answer to the first painted rows (ms)", summary(toRows));
  await host.stop();
  host = null;
}, 900_000);

it("a full reload of 10,000 rows, and the wheel over them as a list and as a gallery", async () => {
  const program = await scripted(10_000, 60);
  const toRows: number[] = [];
  const busy: number[] = [];
  let heap = 0;
  let list: ReturnType<typeof frameFigures> | null = null;
  let gallery: ReturnType<typeof frameFigures> | null = null;
  for (let round = 0; round < kRounds; round++) {
    const context = await browser.newContext({ viewport: { width: 1200, height: 760 } });
    await context.addInitScript(instrument);
    const page = await context.newPage();
    await page.goto(program.pageAddress("settings", "index.html"));
    await page.locator("#library-list [role='option']").first().waitFor();
    await loadAll(page, program, 10_000);
    await armPaint(page);
    const events = await traced(page, async () => {
      program.emit("settings", "clips:changed", null);
      await page.waitForTimeout(1500);
    });
    const { marks, painted } = await read(page);
    if (marks.changed !== undefined && painted !== null) toRows.push(painted - marks.changed);
    busy.push(busyMs(events));
    if (round === kRounds - 1) {
      heap = await page.evaluate(() => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0);
      await page.locator("#library-list").evaluate((l) => (l.scrollTop = 0));
      await page.mouse.move(500, 400);
      const wheel = async () => {
        for (let n = 0; n < 60; n++) {
          await page.mouse.wheel(0, 600);
          await page.waitForTimeout(16);
        }
      };
      list = frameFigures(await traced(page, wheel));
      await page.locator("#library-list").evaluate((l) => (l.scrollTop = 0));
      await page.locator(".filter-button").click();
      await page.getByRole("radio", { name: "Gallery" }).click();
      await page.keyboard.press("Escape");
      await page.locator(".clip-tile").first().waitFor();
      await page.mouse.move(500, 400);
      gallery = frameFigures(await traced(page, wheel));
    }
    await context.close();
    program.log.length = 0;
  }
  await program.close();
  console.log("clips:changed to the painted reload of 10,000 rows (ms)", summary(toRows));
  console.log("renderer main-thread busy time over the reload (ms)", summary(busy));
  console.log("script heap with 10,000 rows (MB)", +(heap / 1e6).toFixed(1));
  console.log("wheel over 10,000 rows, list", list);
  console.log("wheel over 10,000 rows, gallery", gallery);
}, 900_000);

it("one copy while 5,000 rows are loaded, with texts of 1 KB and of 100 KB", async () => {
  for (const bytes of [1_000, 100_000]) {
    const program = await scripted(5_000, bytes);
    const context = await browser.newContext({ viewport: { width: 1200, height: 760 } });
    await context.addInitScript(instrument);
    const page = await context.newPage();
    await page.goto(program.pageAddress("settings", "index.html"));
    await page.locator("#library-list [role='option']").first().waitFor();
    await loadAll(page, program, 5_000);
    await armPaint(page);
    const events = await traced(page, async () => {
      program.emit("settings", "clips:changed", null);
      await page.waitForTimeout(bytes > 10_000 ? 30_000 : 3_000);
    });
    const { marks, painted, bytes: received } = await read(page);
    console.log(`one copy, texts of ${bytes} bytes`, {
      bytesReceived: received,
      changedToPaintedMs: marks.changed !== undefined && painted !== null ? +(painted - marks.changed).toFixed(1) : null,
      mainThreadMs: busyMs(events),
    });
    await context.close();
    await program.close();
  }
}, 900_000);

it("the editor's comparison of 2,000 × 2,000 lines: computing it, and the frames while its rows draw", async () => {
  const before = Array.from({ length: 2000 }, (_, i) => `Line ${i + 1} of the first version`);
  const after = before.map((line, i) => (i % 10 === 3 ? `${line}, edited` : line));
  const edited = { ...clip(1, after.join("\n")), saved: true, edited: true };
  const toComputed: number[] = [];
  const toAllRows: number[] = [];
  let frames: ReturnType<typeof frameFigures> | null = null;
  for (let round = 0; round < kRounds; round++) {
    const program = await scripted(1, 60);
    program.answer("query_clips", { value: [edited] }).answer("clip_original", { value: before.join("\n") });
    const context = await browser.newContext({ viewport: { width: 1200, height: 760 } });
    const page = await context.newPage();
    await page.goto(program.pageAddress("settings", "index.html"));
    await page.locator("#library-list [role='option']").first().click();
    await page.keyboard.press("F2");
    await page.locator(".library-editor__compare").waitFor();
    await page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
    let times = { first: 0, all: 0 };
    const events = await traced(page, async () => {
      times = await page.evaluate(
        () =>
          new Promise<{ first: number; all: number }>((resolve) => {
            const start = performance.now();
            let first = 0;
            const watch = () => {
              const drawn = document.querySelectorAll(".library-diff tbody tr").length;
              if (drawn > 0 && first === 0) first = performance.now() - start;
              if (drawn >= 2000) resolve({ first, all: performance.now() - start });
              else requestAnimationFrame(watch);
            };
            document.querySelector<HTMLButtonElement>(".library-editor__compare")!.click();
            requestAnimationFrame(watch);
          }),
      );
    });
    toComputed.push(times.first);
    toAllRows.push(times.all);
    frames = frameFigures(events);
    await context.close();
    await program.close();
  }
  console.log("click to the first 200 rows of the comparison, the table computed (ms)", summary(toComputed));
  console.log("click to all rows of the comparison drawn (ms)", summary(toAllRows));
  console.log("frames while the comparison draws (last round)", frames);
}, 900_000);
