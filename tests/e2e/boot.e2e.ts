// The built front end in headless Chromium with a fake program behind the web view's message
// handler: the test sees every message the page sends, answers from a table, holds answers back
// and sends events, and traces what the page does to its document while it boots.

import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const kChromium = process.env.QM_CHROMIUM ?? "/usr/bin/chromium";
const kArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
const kDist = fileURLToPath(new URL("../../web/dist/", import.meta.url));
// The program's own policy for its pages (app/configuration/page_policy.h): no inline script.
const kPolicy = "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; font-src 'self' data:";
const kTypes: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
};

let server: Server;
let origin: string;
let browser: Browser;
let profile: string;

function serveDist(): Promise<string> {
  server = createServer(async (request, response) => {
    const path = normalize(new URL(request.url ?? "/", "http://x").pathname).replace(/^\/+/, "") || "index.html";
    try {
      const body = await readFile(join(kDist, path));
      response.writeHead(200, { "content-type": kTypes[extname(path)] ?? "application/octet-stream", "content-security-policy": kPolicy });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      resolve(`http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`);
    }),
  );
}

beforeAll(async () => {
  origin = await serveDist();
  profile = mkdtempSync(join(tmpdir(), "quillmere-boot-e2e-"));
  browser = await chromium.launch({ executablePath: kChromium, headless: true, args: kArgs });
});

afterAll(async () => {
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve));
  if (profile) rmSync(profile, { recursive: true, force: true });
});

type Canned = { value: unknown } | { error: string };

interface FakeOptions {
  label: string;
  answers?: Record<string, Canned>;
  hold?: string[];
}

interface Invoked {
  command: string;
  args: Record<string, unknown>;
}

/** Runs in the page before its own scripts. */
function installFakeProgram({ label, answers = {}, hold = [] }: FakeOptions) {
  const w = window as unknown as Record<string, unknown> & { __quillmereReceive?: (m: unknown) => void };
  const log: { command: string; args: unknown }[] = [];
  const trace: string[] = [];
  const held = new Map<string, (() => void)[]>(hold.map((command) => [command, []]));
  const setAttribute = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (name: string, value: string) {
    if (this === document.documentElement) trace.push(`attr ${name}=${value}`);
    return setAttribute.call(this, name, value);
  };
  const lang = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "lang")!;
  Object.defineProperty(HTMLElement.prototype, "lang", {
    ...lang,
    set(value: string) {
      if (this === document.documentElement) trace.push(`lang ${value}`);
      lang.set!.call(this, value);
    },
  });
  const addEventListener = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type: string, ...rest: unknown[]) {
    if (this === window || this === document) trace.push(`listen ${this === window ? "window" : "document"} ${type}`);
    return (addEventListener as (...a: unknown[]) => void).call(this, type, ...rest);
  };
  new MutationObserver((_, observer) => {
    if (document.getElementById("root")?.firstChild) {
      trace.push("mounted");
      observer.disconnect();
    }
  }).observe(document, { childList: true, subtree: true });

  const send = (message: unknown) => setTimeout(() => w.__quillmereReceive?.(message), 0);
  w.webkit = {
    messageHandlers: {
      quillmere: {
        postMessage(text: string) {
          const m = JSON.parse(text) as { id: number; command: string; args: unknown };
          log.push({ command: m.command, args: m.args });
          trace.push(`invoke ${m.command}${m.command.startsWith("plugin:event") ? ` ${(m.args as { event: string }).event}` : ""}`);
          const answer = () => {
            const canned = answers[m.command] ?? { value: null };
            send("error" in canned ? { kind: "answer", id: m.id, ok: false, error: canned.error } : { kind: "answer", id: m.id, ok: true, value: canned.value });
          };
          const waiting = held.get(m.command);
          if (waiting) waiting.push(answer);
          else answer();
        },
      },
    },
  };
  w.__quillmere = { window: label };
  w.__fake = {
    log,
    trace,
    emit: (event: string, payload: unknown) => send({ kind: "event", event, payload }),
    release: (command: string) => {
      const waiting = held.get(command) ?? [];
      held.delete(command);
      waiting.forEach((go) => go());
    },
  };
}

interface Opened {
  page: Page;
  close(): Promise<void>;
}

async function open(options: FakeOptions | null, context: Parameters<Browser["newContext"]>[0] = {}): Promise<Opened> {
  const ctx = await browser.newContext({ locale: "en-US", ...context });
  const page = await ctx.newPage();
  if (options) await page.addInitScript(installFakeProgram, options);
  await page.goto(`${origin}/index.html`);
  return { page, close: () => ctx.close() };
}

const fake = <T>(page: Page, what: "log" | "trace") =>
  page.evaluate((w) => (window as unknown as { __fake: Record<string, unknown> }).__fake[w], what) as Promise<T>;
const emit = (page: Page, event: string, payload: unknown) =>
  page.evaluate(([e, p]) => (window as unknown as { __fake: { emit(e: unknown, p: unknown): void } }).__fake.emit(e, p), [event, payload]);
const release = (page: Page, command: string) =>
  page.evaluate((c) => (window as unknown as { __fake: { release(c: string): void } }).__fake.release(c), command);
const rootAttr = (page: Page, name: string) => page.evaluate((n) => document.documentElement.getAttribute(n), name);
const rootVar = (page: Page, name: string) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
const inlineVars = (page: Page) => page.evaluate(() => document.documentElement.style.cssText);

async function logged(page: Page, command: string, count = 1): Promise<Invoked[]> {
  await expect.poll(async () => (await fake<Invoked[]>(page, "log")).filter((m) => m.command === command).length).toBeGreaterThanOrEqual(count);
  return (await fake<Invoked[]>(page, "log")).filter((m) => m.command === command);
}

const kPalette = {
  light: { accent: "#0f7b0f", accentHover: "#0d6e0d", accentPress: "#0b610b", onAccent: "#ffffff", accentTint: "rgba(15, 123, 15, 0.11)" },
  dark: { accent: "#6ccb5f", accentHover: "#7fd573", accentPress: "#5ab84d", onAccent: "#000000", accentTint: "rgba(108, 203, 95, 0.16)" },
  markTop: "#9be08f",
};

describe("boot", () => {
  it("prepares the document, installs the input guards and the error reporting, then mounts", async () => {
    const { page, close } = await open({ label: "notice" });
    await page.locator("main.notice-root").waitFor({ state: "attached" });
    await logged(page, "theme_current");
    const trace = (await fake<string[]>(page, "trace")).filter((t) => !t.startsWith("invoke plugin:event|listen page-test") && !t.startsWith("invoke page_test"));
    const at = (entry: string) => {
      const i = trace.indexOf(entry);
      expect(i, `${entry} in ${trace.join(", ")}`).toBeGreaterThanOrEqual(0);
      return i;
    };
    const order = [
      "attr data-theme=light",
      "lang en",
      "listen document pointerdown",
      "listen window keydown",
      "listen window contextmenu",
      "listen window error",
      "listen window unhandledrejection",
      "mounted",
      "invoke plugin:event|listen theme:changed",
      "invoke theme_current",
    ].map(at);
    expect(order).toEqual([...order].sort((a, b) => a - b));
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("en");
    expect(await rootAttr(page, "data-backdrop")).toBe("none");
    await close();
  });

  it("a German browser keeps the page German", async () => {
    const { page, close } = await open({ label: "notice" }, { locale: "de-DE" });
    await page.locator("main.notice-root").waitFor({ state: "attached" });
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("de");
    await close();
  });

  it("a dark platform starts dark", async () => {
    const { page, close } = await open({ label: "queue", hold: ["theme_current"] }, { colorScheme: "dark" });
    await page.locator("main.queue-root").waitFor();
    expect(await rootAttr(page, "data-theme")).toBe("dark");
    await close();
  });

  it.each(["popup", "main"])("the window %j shows the popup", async (label) => {
    const { page, close } = await open({ label });
    await page.locator("main.popup-root[data-screen='popup']").waitFor();
    expect((await fake<Invoked[]>(page, "log")).filter((m) => m.command.startsWith("page_test"))).toEqual([]);
    await close();
  });

  it.each([
    ["notice", "main.notice-root"],
    ["queue", "main.queue-root"],
    ["settings", "div.main-window"],
  ])("the window %j shows its own page", async (label, root) => {
    const { page, close } = await open({ label });
    await page.locator(root).waitFor({ state: "attached" });
    expect(await page.locator("main.pending-page").count()).toBe(0);
    await close();
  });

  it("outside the program's web view nothing is mounted and nothing is sent", async () => {
    const { page, close } = await open(null);
    const errors: string[] = [];
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    await page.reload();
    await expect.poll(() => errors.length).toBeGreaterThan(0);
    expect(errors.join("\n")).toContain("The native Quillmere backend is required outside development.");
    expect(await page.evaluate(() => document.getElementById("root")!.childElementCount)).toBe(0);
    await close();
  });
});

describe("theme", () => {
  it("applies the program's record: mode, backdrop, border and the eight accent properties", async () => {
    const record = { dark: true, accent: kPalette, backdrop: "mica", windowsBorder: true };
    const { page, close } = await open({ label: "settings", answers: { theme_current: { value: record } } });
    await expect.poll(() => rootAttr(page, "data-theme")).toBe("dark");
    expect(await rootAttr(page, "data-backdrop")).toBe("mica");
    expect(await rootAttr(page, "data-windows-border")).toBe("");
    expect(await rootVar(page, "--accent")).toBe("#6ccb5f");
    expect(await rootVar(page, "--on-accent")).toBe("#000000");
    expect(await rootVar(page, "--accent-light")).toBe("#0f7b0f");
    expect(await rootVar(page, "--accent-dark")).toBe("#6ccb5f");
    expect(await rootVar(page, "--mark-top")).toBe("#9be08f");
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor)).toBe("rgba(0, 0, 0, 0)");

    await emit(page, "theme:changed", { dark: false, backdrop: "none", windowsBorder: false });
    await expect.poll(() => rootAttr(page, "data-theme")).toBe("light");
    expect(await inlineVars(page)).toBe("");
    expect(await rootVar(page, "--accent")).toBe("#1f5fe0");
    expect(await rootVar(page, "--accent-dark")).toBe("#78a8ff");
    expect(await rootAttr(page, "data-windows-border")).toBeNull();
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor)).toBe("rgb(244, 244, 246)");
    await close();
  });

  it("a record without a palette falls back to the dark defaults", async () => {
    const { page, close } = await open({ label: "popup", answers: { theme_current: { value: { dark: true, backdrop: "acrylic" } } } });
    await expect.poll(() => rootAttr(page, "data-backdrop")).toBe("acrylic");
    expect(await rootVar(page, "--accent")).toBe("#78a8ff");
    expect(await rootVar(page, "--on-accent")).toBe("#000");
    await close();
  });

  it("a theme_current answer that comes after a theme:changed event does not overwrite it", async () => {
    const { page, close } = await open({
      label: "settings",
      hold: ["theme_current"],
      answers: { theme_current: { value: { dark: true, backdrop: "mica" } } },
    });
    await logged(page, "theme_current");
    await emit(page, "theme:changed", { dark: false, backdrop: "none", accent: kPalette });
    await expect.poll(() => rootVar(page, "--accent")).toBe("#0f7b0f");
    await release(page, "theme_current");
    await page.waitForTimeout(100);
    expect(await rootAttr(page, "data-theme")).toBe("light");
    expect(await rootAttr(page, "data-backdrop")).toBe("none");
    await close();
  });

  it("with the system setting the page follows the platform at once, record or not", async () => {
    const { page, close } = await open({ label: "settings", answers: { theme_current: { error: "no theme" } } });
    await logged(page, "theme_current");
    expect(await rootAttr(page, "data-theme")).toBe("light");
    await page.emulateMedia({ colorScheme: "dark" });
    await expect.poll(() => rootAttr(page, "data-theme")).toBe("dark");

    await emit(page, "theme:changed", { dark: true, accent: kPalette, backdrop: "none" });
    await expect.poll(() => rootVar(page, "--accent")).toBe("#6ccb5f");
    await page.emulateMedia({ colorScheme: "light" });
    await expect.poll(() => rootAttr(page, "data-theme")).toBe("light");
    expect(await rootVar(page, "--accent")).toBe("#0f7b0f");
    await close();
  });

  it("with reduced motion the entry animations only fade", async () => {
    const transformAtStart = (page: Page) =>
      page.evaluate(() => {
        const probe = document.createElement("div");
        probe.style.animation = "qm-fly 1s linear paused";
        document.body.append(probe);
        return getComputedStyle(probe).transform;
      });
    const { page, close } = await open({ label: "notice" });
    expect(await transformAtStart(page)).toBe("matrix(1, 0, 0, 1, 0, -6)");
    await page.emulateMedia({ reducedMotion: "reduce" });
    expect(await transformAtStart(page)).toBe("none");
    await close();
  });
});

describe("page errors", () => {
  it("an uncaught error is reported once in 10 s; a rejection names its value's type", async () => {
    const { page, close } = await open({ label: "notice" });
    await page.locator("main.notice-root").waitFor({ state: "attached" });
    for (let i = 0; i < 2; i++)
      await page.evaluate(() => setTimeout(() => {
        throw new TypeError("view broke");
      }));
    await page.evaluate(() => void Promise.reject(5));
    const reports = await logged(page, "log_page_error", 2);
    await page.waitForTimeout(200);
    expect((await logged(page, "log_page_error")).map((m) => m.args)).toEqual([
      { kind: "error", name: "TypeError", message: "view broke", place: null },
      { kind: "rejection", name: "number", message: "", place: null },
    ]);
    expect(reports).toHaveLength(2);
    await close();
  });
});

describe("input state", () => {
  it("a secondary press marks data-press until the pointer moves with no button held", async () => {
    const { page, close } = await open({ label: "settings" });
    await page.mouse.move(50, 50);
    await page.mouse.down({ button: "right" });
    expect(await rootAttr(page, "data-press")).toBe("secondary");
    await page.mouse.up({ button: "right" });
    await page.mouse.move(60, 60);
    expect(await rootAttr(page, "data-press")).toBeNull();
    await page.mouse.down({ button: "left" });
    expect(await rootAttr(page, "data-press")).toBeNull();
    await close();
  });

  it("a keyboard menu after a view handled the menu key is stopped; a right click or a late one is not", async () => {
    const { page, close } = await open({ label: "notice" });
    await page.locator("main.notice-root").waitFor({ state: "attached" });
    // Stopped: the event never reaches a listener after the guard. (Its default is prevented
    // either way: the window's text menu keeps the web view's own menu closed.)
    const stopped = (button: number) =>
      page.evaluate((b) => {
        let reached = false;
        const reach = () => (reached = true);
        window.addEventListener("contextmenu", reach);
        document.body.dispatchEvent(new MouseEvent("contextmenu", { button: b, cancelable: true, bubbles: true }));
        window.removeEventListener("contextmenu", reach);
        return !reached;
      }, button);
    expect(await stopped(0)).toBe(false);
    await page.evaluate(() => {
      window.addEventListener("keydown", (e) => e.key === "ContextMenu" && e.preventDefault());
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ContextMenu", cancelable: true }));
    });
    expect(await stopped(2)).toBe(false);
    expect(await stopped(0)).toBe(true);
    await page.waitForTimeout(1200);
    expect(await stopped(0)).toBe(false);
    await close();
  });
});
