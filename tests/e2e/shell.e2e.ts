// The real front end in headless Chromium, through the loopback shell: every window's page runs
// its self-test over the bridge, the bridge stays closed to anyone but the run's own pages, and
// the program's own commands answer from the data folder the test seeded.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { ProgramHost, type Hello } from "./program_host";

const kChromium = process.env.QM_CHROMIUM ?? "/usr/bin/chromium";
const kArgs = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

let host: ProgramHost;
let hello: Hello;
let profile: string;
let browser: BrowserContext;
let seeded: string;

/** A data folder whose settings say German and dark, and a desktop of its own. */
function seedDataFolder(): NodeJS.ProcessEnv {
  seeded = mkdtempSync(join(tmpdir(), "quillmere-e2e-data-"));
  mkdirSync(join(seeded, "local", "Quillmere"), { recursive: true });
  writeFileSync(join(seeded, "local", "Quillmere", "settings.json"), JSON.stringify({ language: "de", theme: "dark" }));
  return { ...process.env, LOCALAPPDATA: join(seeded, "local"), QUILLMERE_OS_ROOT: join(seeded, "os") };
}

beforeAll(async () => {
  host = await ProgramHost.start([], seedDataFolder());
  hello = host.hello;
  profile = mkdtempSync(join(tmpdir(), "quillmere-e2e-"));
  browser = await chromium.launchPersistentContext(profile, { executablePath: kChromium, headless: true, args: kArgs });
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
  if (profile) rmSync(profile, { recursive: true, force: true });
  if (seeded) rmSync(seeded, { recursive: true, force: true });
});

async function selfTest(page: Page) {
  await page.locator("main.self-test[data-state='done'], main.self-test[data-state='failed']").waitFor();
  const text = (name: string) => page.locator(`.self-test__${name}`).textContent();
  return {
    state: await page.locator("main.self-test").getAttribute("data-state"),
    answer: JSON.parse((await text("answer")) ?? "null"),
    event: JSON.parse((await text("event")) ?? "null"),
    inline: await text("inline"),
  };
}

/** Whether a WebSocket from the page's own context opens; false when the server refuses it. */
function socketOpens(page: Page, url: string): Promise<boolean> {
  return page.evaluate(
    (u) =>
      new Promise<boolean>((resolve) => {
        const socket = new WebSocket(u);
        socket.onopen = () => {
          socket.close();
          resolve(true);
        };
        socket.onerror = () => resolve(false);
      }),
    url,
  );
}

describe("the pages in a browser", () => {
  it.each(["popup", "settings", "notice", "queue"])("the %s page calls a command and receives an event", async (window) => {
    const page = await browser.newPage();
    const response = await page.goto(hello.pages[window]);
    expect(response?.headers()["content-security-policy"]).toBe(hello.policy);
    const result = await selfTest(page);
    expect(result).toEqual({
      state: "done",
      answer: { window, pong: true },
      event: { window },
      inline: "true",
    });
    await page.close();
  });

  it("every page speaks the stored language and shows the stored theme (get_settings, theme_current)", async () => {
    const pages = await Promise.all(
      ["popup", "settings", "notice", "queue"].map(async (window) => {
        const page = await browser.newPage();
        await page.goto(hello.pages[window]);
        return page;
      }),
    );
    const root = (name: "lang" | "data-theme") =>
      Promise.all(pages.map((page) => page.evaluate((n) => document.documentElement.getAttribute(n), name)));
    await expect.poll(() => root("lang")).toEqual(["de", "de", "de", "de"]);
    await expect.poll(() => root("data-theme")).toEqual(["dark", "dark", "dark", "dark"]);
    await Promise.all(pages.map((page) => page.close()));
  });

  it("a page of another origin cannot open the bridge", async () => {
    const page = await browser.newPage();
    await page.goto("about:blank");
    const url = `ws://127.0.0.1:${hello.port}/bridge?window=popup&token=${hello.token}`;
    expect(await socketOpens(page, url)).toBe(false);
    await page.close();
  });

  it("the run's own page needs the run's token", async () => {
    const page = await browser.newPage();
    await page.goto(hello.pages.popup);
    const base = `ws://127.0.0.1:${hello.port}/bridge?window=popup&token=`;
    expect(await socketOpens(page, base + "0".repeat(64))).toBe(false);
    expect(await socketOpens(page, base + hello.token)).toBe(true);
    await page.close();
  });

  it("the pages are not served under another name for this machine", async () => {
    const page = await browser.newPage();
    const response = await page.goto(`http://localhost:${hello.port}/index.html?window=popup#token=${hello.token}`);
    expect(response?.status()).toBe(403);
    await page.close();
  });

  it("a call whose message does not read is still answered, with why", async () => {
    const page = await browser.newPage();
    await page.goto(hello.pages.popup);
    const url = `ws://127.0.0.1:${hello.port}/bridge?window=popup&token=${hello.token}`;
    const answers = await page.evaluate(
      (u) =>
        new Promise<unknown[]>((resolve, reject) => {
          const invoke = (id: number, args: string) => `{"kind":"invoke","id":${id},"command":"query_clips","args":${args}}`;
          const texts = [
            // What JSON.stringify makes of a text cut inside a surrogate pair.
            JSON.stringify({ kind: "invoke", id: 1, command: "query_clips", args: { query: "a\u{1F600}".slice(0, 2) } }),
            invoke(2, `{"query":${"[".repeat(200)}${"]".repeat(200)}}`),
            invoke(3, "{}") + "\u0000",
            invoke(4, `{"query":{},"query":{}}`),
          ];
          const got: unknown[] = [];
          const socket = new WebSocket(u);
          socket.onopen = () => texts.forEach((text) => socket.send(text));
          socket.onmessage = (e) => {
            const message = JSON.parse(String(e.data));
            if (message.kind !== "answer") return;
            got.push(message);
            if (got.length < texts.length) return;
            socket.close();
            resolve(got);
          };
          socket.onerror = () => reject(new Error("the bridge refused the socket"));
        }),
      url,
    );
    const failure = (id: number, error: string) => ({ kind: "answer", id, ok: false, error });
    expect(answers).toEqual([
      failure(1, "unexpected end of hex escape at line 1 column 73"),
      failure(2, "recursion limit exceeded at line 1 column 191"),
      failure(3, "trailing characters at line 1 column 59"),
      failure(4, "duplicate field `query` at line 1 column 74"),
    ]);
    await page.close();
  });
});

describe("the main window against the program", () => {
  const mainPage = () => `http://127.0.0.1:${hello.port}/index.html?window=settings#token=${hello.token}`;

  it("shows the program's version in its title bar, in the stored language and theme", async () => {
    const page = await browser.newPage();
    await page.goto(mainPage());
    await expect.poll(() => page.locator(".titlebar__version").textContent()).toBe("v0.2.3-beta");
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.getAttribute("data-theme")])).toEqual(["de", "dark"]);
    expect(await page.getByRole("button", { name: "Minimieren" }).count()).toBe(1);
    await page.close();
  });

  // The Exit button waits for the welcome check (welcome_pending) before the page shows it; the
  // program's app_quit is asked over the page's own bridge meanwhile.
  it("app_quit answers and asks the program to exit with code 0", async () => {
    const page = await browser.newPage();
    await page.goto(mainPage());
    const url = `ws://127.0.0.1:${hello.port}/bridge?window=settings&token=${hello.token}`;
    const answer = await page.evaluate(
      (u) =>
        new Promise<unknown>((resolve, reject) => {
          const socket = new WebSocket(u);
          socket.onopen = () => socket.send(JSON.stringify({ kind: "invoke", id: 1, command: "app_quit", args: {} }));
          socket.onmessage = (e) => {
            const message = JSON.parse(String(e.data));
            if (message.kind !== "answer") return;
            socket.close();
            resolve(message);
          };
          socket.onerror = () => reject(new Error("the bridge refused the socket"));
        }),
      url,
    );
    expect(answer).toEqual({ kind: "answer", id: 1, ok: true, value: null });
    await expect.poll(() => host.lines).toContainEqual({ exit: 0 });
    await page.close();
  });
});
