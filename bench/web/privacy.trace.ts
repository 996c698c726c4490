// Figures of the privacy settings page with 500 excluded websites and 200 excluded applications,
// on two cores (Chromium pinned with taskset), against a scripted program:
//   settings to paint   from the arrival of the `get_settings` answer to the first frame painted
//                       with the page drawn from them (the folded lists' counts shown)
//   settings to rows    from the same answer to the first frame painted with the 500 site rows
//                       in the DOM (folded, so not on screen)
//   icon requests       the `site_icons_kept` and `site_icons` calls the list made
// Reports figures, asserts nothing. Build the front end (npm run build), then:
//   cd web && npx vitest run --config vitest.trace.config.ts privacy
// Options (environment): QM_TRACE_CORES=0,1, QM_TRACE_ROUNDS=7, QM_TRACE_SITES=500, QM_TRACE_APPS=200.

import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { chromium, type Browser } from "playwright-core";
import { afterAll, beforeAll, it } from "vitest";

import { FakeProgram } from "../../tests/e2e/fake_program";
import { kDist, settingsView } from "../../tests/e2e/sheet_harness";

const kCores = process.env.QM_TRACE_CORES ?? "0,1";
const kRounds = Number(process.env.QM_TRACE_ROUNDS ?? 7);
const kSites = Number(process.env.QM_TRACE_SITES ?? 500);
const kApps = Number(process.env.QM_TRACE_APPS ?? 200);
const kArgs = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];

let folder: string;
let browser: Browser;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "quillmere-trace-"));
  const wrapper = join(folder, "chromium-pinned");
  writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${kCores} ${process.env.QM_CHROMIUM ?? "/usr/bin/chromium"} "$@"\n`);
  chmodSync(wrapper, 0o755);
  browser = await chromium.launch({ executablePath: wrapper, headless: true, args: kArgs });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  rmSync(folder, { recursive: true, force: true });
});

/** Marks, in the page's clock: the settings answer's arrival, the first frame painted with the
 * page drawn from it, and the first with every site row. */
function instrument(sites: number) {
  const w = window as unknown as { __settingsAt?: number; __shown?: number; __painted?: number };
  const Native = WebSocket;
  class Watched extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      this.addEventListener("message", (e) => {
        const text = String(e.data);
        if (w.__settingsAt === undefined && text.startsWith('{"kind":"answer"') && text.includes('"excludedSites"')) w.__settingsAt = performance.now();
      });
    }
  }
  (window as unknown as { WebSocket: typeof WebSocket }).WebSocket = Watched;
  const countShown = `${sites} websites`;
  const seen = new MutationObserver(() => {
    if (w.__shown === undefined && w.__settingsAt !== undefined && document.querySelector(".privacy-page")?.textContent?.includes(countShown)) {
      w.__shown = -1;
      requestAnimationFrame(() => setTimeout(() => (w.__shown = performance.now()), 0));
    }
    if (!document.querySelector(".privacy-page") || document.querySelectorAll("#privacy-sites .row-card").length < sites) return;
    seen.disconnect();
    requestAnimationFrame(() => setTimeout(() => (w.__painted = performance.now()), 0));
  });
  document.addEventListener("DOMContentLoaded", () => seen.observe(document.body, { childList: true, subtree: true }));
}

const summary = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { rounds: sorted.length, fastest: +sorted[0].toFixed(1), median: +sorted[Math.floor(sorted.length / 2)].toFixed(1), slowest: +sorted[sorted.length - 1].toFixed(1) };
};

it(`the privacy page with ${kSites} websites and ${kApps} applications`, async () => {
  const stored = {
    theme: "system",
    language: "en",
    excludedSites: Array.from({ length: kSites }, (_, i) => `site${i}.example`),
    excludedApps: Array.from({ length: kApps }, (_, i) => ({ name: `Program${i}.exe` })),
    rules: [],
  };
  const toPaint: number[] = [];
  const toRows: number[] = [];
  const requests: string[] = [];
  for (let round = 0; round < kRounds; round++) {
    const program = await FakeProgram.start(kDist);
    program
      .answer("get_settings", () => ({ ...settingsView(stored), ruleTemplates: [], managedExcludedApps: [] }))
      .answer("app_capabilities", { value: { channel: "beta", sync: false } })
      .answer("theme_current", { value: { dark: false, backdrop: "none", windowsBorder: false } })
      .answer("welcome_pending", { value: false })
      .answer("update_status", { value: { state: "idle" } })
      .answer("clipboard_history_state", { value: { enabled: true, managed: false, cloud: true } })
      .answer("site_icons_kept", { value: {} })
      .answer("app_icons", { value: [] });
    const context = await browser.newContext({ viewport: { width: 1100, height: 760 } });
    await context.addInitScript(instrument, kSites);
    const page = await context.newPage();
    await page.goto(program.pageAddress("settings", "index.html", { section: "privacy" }));
    await page.waitForFunction(() => (window as unknown as { __painted?: number }).__painted !== undefined, undefined, { timeout: 60_000 });
    const { at, shown, painted } = await page.evaluate(() => {
      const w = window as unknown as { __settingsAt: number; __shown: number; __painted: number };
      return { at: w.__settingsAt, shown: w.__shown, painted: w.__painted };
    });
    toPaint.push(shown - at);
    toRows.push(painted - at);
    await page.waitForTimeout(200);
    requests.push(`site_icons_kept ×${program.calls("site_icons_kept").length}, site_icons ×${program.calls("site_icons").length}`);
    await context.close();
    await program.close();
  }
  console.log(`get_settings answer to the painted page (ms)`, summary(toPaint));
  console.log(`get_settings answer to the ${kSites} site rows painted in (ms)`, summary(toRows));
  console.log("icon requests per load", [...new Set(requests)]);
}, 900_000);
