// The library screen of the main window in headless Chromium with a scripted program behind the
// loopback wire: paging, refreshing while hidden, search, selection and ticks by mouse and keys,
// the clip actions with their toasts and undo, the navigation pane's collections and the place
// stack, in both themes and languages, screenshotted and checked for accessibility.

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { FakeProgram } from "./fake_program";
import { axe, kDist, launchSheetBrowser, settingsView, shot } from "./sheet_harness";

let browser: Browser;
let program: FakeProgram;
let context: BrowserContext | null = null;

beforeAll(async () => {
  browser = await launchSheetBrowser();
});

afterAll(async () => {
  await browser?.close();
});

afterEach(async () => {
  made.length = 0;
  collections.push(...removed.splice(0));
  collections.sort((a, b) => a.id.localeCompare(b.id));
  await context?.close();
  context = null;
  await program?.close();
});

type Clip = Record<string, unknown> & { id: string; preview: string };

const hex = (n: number) => n.toString(16).padStart(32, "0");
const minutesAgo = (m: number) => new Date(Date.now() - m * 60_000).toISOString();

function clip(n: number, fields: Record<string, unknown> = {}): Clip {
  return {
    id: hex(n),
    kind: "text",
    preview: `Clip number ${n}`,
    isCode: false,
    sourceApp: "Notepad",
    sourceIconId: null,
    sourceSite: null,
    unassignedSource: null,
    createdAt: minutesAgo(n * 7),
    pinned: false,
    fileCount: 0,
    imageLabel: null,
    imageSize: null,
    text: `Clip number ${n}`,
    resolved: null,
    textTruncated: false,
    placeholders: [],
    unfilled: [],
    masked: false,
    maskedBy: null,
    saved: false,
    title: null,
    collections: [],
    written: false,
    windowsHistory: false,
    edited: false,
    lastPastedAt: null,
    trigger: null,
    triggerIgnoresCase: false,
    assignments: [],
    quickTransform: null,
    ...fields,
  };
}

const kSites = ["mail.example.com", "docs.example.com", "shop.example.com", "news.example.com", "bank.example.com", "tickets.example.com", "wiki.example.com"];

/** A few clips of every look: titled, code, masked, saved in collections, a picture, files. */
function sampleClips(): Clip[] {
  return [
    clip(1, { title: "Home address", preview: "Lindenstraße 12, 10115 Berlin", saved: true, collections: ["c1"] }),
    clip(2, { preview: "const total = items.reduce((a, b) => a + b, 0);", isCode: true }),
    clip(3, { masked: true, maskedBy: { by: "markedPrivate" }, preview: "" }),
    clip(4, { title: "Bank login", masked: true, maskedBy: { by: "user" }, saved: true, collections: ["c1", "c2"] }),
    clip(5, { kind: "image", preview: "Screenshot", imageLabel: "PNG · 1200 × 800", text: null }),
    clip(6, { kind: "files", preview: "report.pdf, notes.txt", fileCount: 2, text: null }),
    clip(7, { preview: "https://meet.example.com/abc-defg-hij", sourceSite: "meet.example.com", sourceApp: "Browser" }),
    clip(8, { preview: "Kind regards, Jana", trigger: "kr", saved: true }),
    ...Array.from({ length: 12 }, (_, i) => clip(9 + i)),
  ];
}

const made: typeof collections = [];
const removed: typeof collections = [];
const collections = [
  { id: "c1", name: "Addresses", count: 2, places: { everywhere: false, targets: kSites.map((domain) => ({ kind: "site", domain })) } },
  { id: "c2", name: "Work", count: 1, places: { everywhere: true, targets: [] } },
  { id: "c3", name: "Snippets", count: 0, places: { everywhere: false, targets: [] } },
];

interface OpenOptions {
  language?: string;
  dark?: boolean;
  clips?: Clip[];
  query?: Record<string, string>;
  settings?: Record<string, unknown>;
  viewport?: { width: number; height: number };
  places?: unknown;
  transforms?: unknown[];
}

/** The program: clips answered by the query's saved, collection, search, offset and limit. */
function script(p: FakeProgram, options: OpenOptions) {
  const stored: Record<string, unknown> = { theme: "system", language: options.language ?? "en", accent: "quillmere", ...options.settings };
  const all = options.clips ?? sampleClips();
  p.answer("get_settings", () => settingsView(stored))
    .answer("save_settings", (args) => {
      const sent = args.settings as Record<string, unknown>;
      for (const key of args.changed as string[]) stored[key] = sent[key];
      p.emit(null, "settings:changed", settingsView(stored));
      return settingsView(stored);
    })
    .answer("app_capabilities", { value: { channel: "beta", sync: false } })
    .answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } })
    .answer("welcome_pending", { value: false })
    .answer("plugin:window|is_visible", { value: true })
    .answer("update_status", { value: { state: "idle" } })
    .answer("popup_placing_state", { value: false })
    .answer("transform_list", { value: options.transforms ?? [] })
    .answer("library_counts", () => ({ total: all.length, saved: all.filter((c) => c.saved).length }))
    .answer("library_sources", { value: { apps: [{ name: "Notepad", count: 10 }], sites: [], written: 0, windowsHistory: 0 } })
    .answer("collections", () => collections.concat(made))
    .answer("forms", { value: [{ id: "f1", name: "Sign-up", fields: [hex(1), null], places: { everywhere: false, targets: [] } }] })
    .answer("library_places", {
      value: options.places ?? {
        assigned: [
          { key: "app:notepad", target: { kind: "app", name: "Notepad" }, count: 3, unassigned: 0, fields: [] },
          { key: "site:mail.example.com", target: { kind: "site", domain: "mail.example.com" }, count: 1, unassigned: 0, fields: [] },
        ],
        suggested: [],
      },
    })
    .answer("default_browser", { value: null })
    .answer("clip_thumbnails", { value: {} })
    .answer("query_clips", (args) => {
      const q = args.query as Record<string, unknown>;
      let list = all;
      if (q.saved) list = list.filter((c) => c.saved);
      if (typeof q.collection === "string") list = list.filter((c) => (c.collections as string[]).includes(q.collection as string));
      if (typeof q.search === "string") list = list.filter((c) => c.preview.toLowerCase().includes((q.search as string).toLowerCase()));
      const offset = Number(q.offset ?? 0);
      return list.slice(offset, offset + Number(q.limit ?? 201));
    });
}

async function openLibrary(options: OpenOptions = {}): Promise<Page> {
  program = await FakeProgram.start(kDist);
  script(program, options);
  await context?.close();
  context = await browser.newContext({ locale: "en-US", viewport: options.viewport ?? { width: 1200, height: 760 }, colorScheme: options.dark ? "dark" : "light" });
  const page = await context.newPage();
  page.setDefaultTimeout(10_000);
  await page.goto(program.pageAddress("settings", "index.html", options.query));
  await page.locator(".library-view").waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(options.language ?? "en");
  return page;
}

async function emit(event: string, payload: unknown) {
  await expect.poll(() => program.listeners(event)).toContain("settings");
  program.emit("settings", event, payload);
}

const rows = (page: Page) => page.locator("#library-list [role='option']");
const selectedTitle = (page: Page) => page.locator("#library-list [aria-selected='true'] .library-row__title, #library-list [aria-selected='true'] .clip-tile__title").first().textContent();
const checkedCount = (page: Page) => page.locator("#library-list [role='option'].library-row--checked, #library-list [role='option'].clip-tile--checked").count();
const queries = () => program.calls("query_clips").map((c) => c.args.query as Record<string, unknown>);
const toast = (page: Page) => page.locator(".toast");
const menuItem = (page: Page, name: string) => page.locator(".ctx-menu").getByRole("button", { name, exact: true });

async function focusList(page: Page) {
  await rows(page).first().waitFor();
  await page.locator("#library-list").focus();
}

describe("the library in both themes and languages", () => {
  it.each([
    ["light", "en"],
    ["dark", "en"],
    ["light", "de"],
    ["dark", "de"],
  ])("%s, %s: list, gallery, places, placeholders, bulk toolbar, menus and dialogs look right and pass the accessibility check", async (theme, language) => {
    const name = `${theme}-${language}`;
    const page = await openLibrary({ language, dark: theme === "dark" });
    await rows(page).first().waitFor();
    await page.locator(".nav-section").first().waitFor();
    await shot(page, `library-list-${name}`);
    await axe(page, `library-list-${name}`);

    // Ticks and the bulk toolbar, then the menu of the ticked clips.
    await focusList(page);
    await page.keyboard.press("Control+KeyA");
    await page.locator(".library-bulk").waitFor();
    await shot(page, `library-bulk-${name}`);
    await axe(page, `library-bulk-${name}`);
    await page.keyboard.press("Shift+F10");
    await page.locator(".ctx-menu").waitFor();
    await shot(page, `library-ticked-menu-${name}`);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    expect(await checkedCount(page)).toBe(0);

    // A clip's menu with its collection submenu.
    await page.keyboard.press("Shift+F10");
    await page.locator(".ctx-menu").waitFor();
    await shot(page, `library-clip-menu-${name}`);
    await axe(page, `library-clip-menu-${name}`);
    await page.keyboard.press("Escape");

    // A confirmation.
    await page.keyboard.press("Delete");
    await page.getByRole("dialog").waitFor();
    await shot(page, `library-delete-saved-${name}`);
    await axe(page, `library-delete-saved-${name}`);
    await page.keyboard.press("Escape");

    // The gallery.
    await page.locator(".filter-button").click();
    await page.getByRole("radio", { name: language === "de" ? "Galerie" : "Gallery" }).click();
    await page.keyboard.press("Escape");
    await page.locator(".clip-tile").first().waitFor();
    await shot(page, `library-gallery-${name}`);
    await axe(page, `library-gallery-${name}`);

    // A collection with its place stack, and the dialog behind it.
    await page.locator('[data-nav-key="collection:c1"]').click();
    await page.locator(".place-stack").waitFor();
    await page.locator(".place-stack").click();
    await page.getByRole("dialog").waitFor();
    await shot(page, `library-places-dialog-${name}`);
    await axe(page, `library-places-dialog-${name}`);
    await page.keyboard.press("Escape");

    // The places view and an empty search.
    await page.locator('[data-nav-key="targets"]').click();
    await page.locator(".target-tile").first().waitFor();
    await shot(page, `library-places-${name}`);
    await axe(page, `library-places-${name}`);
    await page.locator('[data-nav-key="history"]').click();
    await page.locator(".library-search input").fill("nothing matches this");
    await page.locator(".library-list-pane__placeholder").getByRole("button").waitFor();
    await shot(page, `library-empty-filtered-${name}`);
    await axe(page, `library-empty-filtered-${name}`);
  }, 240_000);
});

describe("paging and refreshing", () => {
  it("201 clips show 200, the rest load at the end, and clips already shown are skipped", async () => {
    const all = Array.from({ length: 201 }, (_, i) => clip(i + 1));
    const page = await openLibrary({ clips: all });
    await rows(page).first().waitFor();
    expect(queries()[0]).toMatchObject({ limit: 201, offset: 0, order: "newest" });
    await expect.poll(() => page.locator(".library-list__end").count()).toBe(1);
    // The second page repeats the last clip shown before its new one.
    program.answer("query_clips", (args) => {
      const q = args.query as Record<string, unknown>;
      return q.offset === 0 ? all.slice(0, 201) : [all[199], all[200]];
    });
    await page.locator("#library-list").evaluate((list) => (list.scrollTop = list.scrollHeight));
    await expect.poll(() => queries().length).toBe(2);
    expect(queries()[1]).toMatchObject({ limit: 201, offset: 200 });
    await expect.poll(() => page.locator(".library-list__end").count()).toBe(0);
    await page.locator("#library-list").focus();
    await page.keyboard.press("End");
    await expect.poll(() => selectedTitle(page)).toBe("Clip number 201");
    expect(await page.locator(".library-list-head__count").textContent()).toBe("201 clips");
    // One copy of every clip: the last row's id appears once.
    expect(await page.locator(`#library-clip-${hex(200)}`).count()).toBe(1);
  });

  it("a change while hidden drops the rows; showing reloads as many as were shown, with counts and places", async () => {
    const all = Array.from({ length: 450 }, (_, i) => clip(i + 1));
    const page = await openLibrary({ clips: all });
    await rows(page).first().waitFor();
    await page.locator("#library-list").evaluate((list) => (list.scrollTop = list.scrollHeight));
    await expect.poll(() => queries().length).toBe(2);
    await expect.poll(() => page.locator(".library-list-head__count").textContent()).toBe("450 clips");
    await emit("main:visible", false);
    const before = { queries: queries().length, counts: program.calls("library_counts").length, places: program.calls("library_places").length };
    await emit("clips:changed", null);
    await expect.poll(() => page.locator(".library-list-pane__placeholder").textContent()).toBe("Loading clips …");
    expect(queries().length).toBe(before.queries);
    // The places are asked for beside the counts but may reach the program after them.
    program.delay("library_places", 300);
    await emit("main:visible", true);
    await expect.poll(() => queries().length).toBe(before.queries + 1);
    expect(queries().at(-1)).toMatchObject({ limit: 401, offset: 0 });
    await expect.poll(() => program.calls("library_counts").length).toBeGreaterThan(before.counts);
    await expect.poll(() => program.calls("library_places").length).toBeGreaterThan(before.places);
  });

  it("search waits for 150 ms of quiet; clearing queries at once and the filtered count is read out", async () => {
    const page = await openLibrary();
    await rows(page).first().waitFor();
    const field = page.locator(".library-search input");
    const start = queries().length;
    // The page's timers stand still while the keys go in, so a loaded machine's slow typing
    // cannot open a gap of 150 ms between them: an installed clock still runs until it is paused.
    await page.clock.install();
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await field.pressSequentially("number 1", { delay: 200 }); // as slow as a loaded machine types
    await page.clock.runFor(149);
    expect(queries().length).toBe(start);
    await page.clock.runFor(1);
    await page.clock.resume();
    await expect.poll(() => queries().length).toBe(start + 1);
    expect(queries().at(-1)?.search).toBe("number 1");
    await expect.poll(() => page.locator("[role='status']").allTextContents()).toContainEqual(expect.stringMatching(/^\d+ results$/));
    await page.locator(".clearable-field__clear").click();
    await expect.poll(() => queries().length).toBe(start + 2);
    expect(queries().at(-1)?.search).toBeUndefined();
    expect(await page.evaluate(() => document.activeElement?.tagName)).toBe("INPUT");
  });
});

describe("thumbnails", () => {
  it("pictures drawn together ask in one call; one far below asks only once scrolled near", async () => {
    const all = Array.from({ length: 300 }, (_, i) => clip(i + 1, i === 2 || i === 3 || i === 289 ? { kind: "image", preview: "Screenshot", text: null } : {}));
    const page = await openLibrary({ clips: all });
    await rows(page).first().waitFor();
    await expect.poll(() => program.calls("clip_thumbnails").length).toBe(1);
    expect(program.calls("clip_thumbnails")[0].args.ids).toEqual([hex(3), hex(4)]);
    await page.locator("#library-list").evaluate((list) => (list.scrollTop = list.scrollHeight));
    await expect.poll(() => queries().length).toBe(2);
    expect(program.calls("clip_thumbnails").flatMap((c) => c.args.ids as string[])).not.toContain(hex(290));
    await page.locator("#library-list").evaluate((list) => (list.scrollTop = list.scrollHeight));
    await expect.poll(() => program.calls("clip_thumbnails").flatMap((c) => c.args.ids as string[])).toContain(hex(290));
  });
});

describe("selection and ticks", () => {
  it("Ctrl+click on a second row ticks both; Home then Shift+End ticks all; Escape clears", async () => {
    const page = await openLibrary();
    await rows(page).first().waitFor();
    await rows(page).nth(0).click();
    await rows(page).nth(2).click({ modifiers: ["Control"] });
    await expect.poll(() => checkedCount(page)).toBe(2);
    expect(await page.locator(".library-list-head__count").textContent()).toBe("2/20 clips selected");
    await page.keyboard.press("Escape");
    await expect.poll(() => checkedCount(page)).toBe(0);
    await page.keyboard.press("Home");
    await page.keyboard.press("Shift+End");
    await expect.poll(() => page.locator(".library-list-head__count").textContent()).toBe("20/20 clips selected");
    expect(await page.locator(".library-select-all").isChecked()).toBe(true);
    await page.keyboard.press("Escape");
    await expect.poll(() => checkedCount(page)).toBe(0);
  });

  it("deleting the selected row selects the next one, and the last row's the previous", async () => {
    const page = await openLibrary();
    await focusList(page);
    program.answer("delete_clips", (args) => ({ deleted: (args.ids as string[]).length, failed: 0, undoable: 1, undoUntil: Date.now() + 30_000 }));
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => selectedTitle(page)).toBe("const total = items.reduce((a, b) => a + b, 0);");
    await page.keyboard.press("Delete");
    await toast(page).filter({ hasText: "Clip deleted" }).waitFor();
    await expect.poll(() => selectedTitle(page)).toBe("●●●●●●●● Marked private");
    await page.keyboard.press("End");
    await page.keyboard.press("Delete");
    await expect.poll(() => program.calls("delete_clips").length).toBe(2);
    await expect.poll(() => selectedTitle(page)).toBe("Clip number 19");
  });

  it("ArrowDown in the gallery moves by a row of tiles", async () => {
    const page = await openLibrary({ query: { mode: "gallery" } });
    await page.locator(".clip-tile").first().waitFor();
    await page.locator("#library-list").focus();
    const columns = await page.locator(".library-gallery__line").first().locator(".clip-tile").count();
    expect(columns).toBeGreaterThan(1);
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => page.locator("#library-list").getAttribute("aria-activedescendant")).toBe(`library-clip-${hex(1 + columns)}`);
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => page.locator("#library-list").getAttribute("aria-activedescendant")).toBe(`library-clip-${hex(2 + columns)}`);
  });
});

describe("clip actions", () => {
  it("three deleted with one failing say so with Undo until undoUntil; Ctrl+Z after another toast does nothing", async () => {
    const page = await openLibrary();
    await focusList(page);
    program.answer("delete_clips", { value: { deleted: 2, failed: 1, undoable: 2, undoUntil: Date.now() + 60_000 } });
    program.answer("undo_delete", { value: { restored: 2, failed: 0 } });
    await rows(page).nth(1).click();
    await rows(page).nth(2).click({ modifiers: ["Control"] });
    await rows(page).nth(4).click({ modifiers: ["Control"] });
    await page.keyboard.press("Delete");
    await toast(page).filter({ hasText: "2 deleted, 1 could not be deleted" }).waitFor();
    expect(program.calls("delete_clips")[0].args.ids).toEqual([hex(2), hex(3), hex(5)]);
    await toast(page).getByRole("button", { name: "Undo" }).waitFor();
    await page.keyboard.press("Control+KeyZ");
    await toast(page).filter({ hasText: "2 clips restored" }).waitFor();
    expect(program.calls("undo_delete")).toHaveLength(1);

    // Another toast takes the undo toast's place: Ctrl+Z is then nothing.
    await page.keyboard.press("Delete");
    await toast(page).filter({ hasText: "could not be deleted" }).waitFor();
    program.answer("library_copy", { value: true });
    await page.keyboard.press("Enter");
    await toast(page).filter({ hasText: "Copied to the clipboard" }).waitFor();
    await page.keyboard.press("Control+KeyZ");
    await page.waitForTimeout(100);
    expect(program.calls("undo_delete")).toHaveLength(1);
  });

  it("an undo toast lasts until undoUntil, not a fixed time", async () => {
    const page = await openLibrary();
    await focusList(page);
    program.answer("delete_clips", () => ({ deleted: 1, failed: 0, undoable: 1, undoUntil: Date.now() + 900 }));
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Delete");
    await toast(page).filter({ hasText: "Clip deleted" }).waitFor();
    await expect.poll(() => toast(page).count(), { timeout: 3000 }).toBe(0);
  });

  it("stopping to save a clip in a collection asks; one with only a title does not", async () => {
    const collected = clip(31, { saved: true, collections: ["c2"] });
    const titled = clip(30, { title: "Only a title", saved: true });
    const page = await openLibrary({ clips: [collected, titled] });
    await focusList(page);
    program.answer("clips_set_saved", { value: 1 });
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Stop saving").click();
    const question = page.getByRole("dialog", { name: "Stop saving?" });
    await question.waitFor();
    expect(await question.textContent()).toContain("Collections will be lost.");
    await question.getByRole("button", { name: "Stop saving" }).click();
    await expect.poll(() => program.calls("clips_set_saved").map((c) => c.args)).toEqual([{ ids: [hex(31)], saved: false }]);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Stop saving").click();
    await expect.poll(() => program.calls("clips_set_saved").length).toBe(2);
    expect(await page.getByRole("dialog").count()).toBe(0);
    await toast(page).filter({ hasText: "No longer saved" }).waitFor();
  });

  it("unmasking twice quickly sends one request", async () => {
    const page = await openLibrary();
    await focusList(page);
    program.hold("clip_unmask").answer("clip_unmask", { value: "unmasked" });
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    for (let n = 0; n < 2; n++) {
      await page.keyboard.press("Shift+F10");
      await menuItem(page, "Unmask").click();
    }
    await expect.poll(() => program.calls("clip_unmask").length).toBe(1);
    program.release("clip_unmask");
    await toast(page).waitFor();
    expect(program.calls("clip_unmask").map((c) => c.args)).toEqual([{ id: hex(3) }]);
  });

  it("every clip action by keys and menus reaches its command", async () => {
    const page = await openLibrary();
    await focusList(page);
    program.answer("toggle_pin", { value: true }).answer("queue_add_many", { value: 1 }).answer("clips_file", { value: 1 }).answer("library_copy", { value: true });
    await page.keyboard.press("Control+KeyP");
    await toast(page).filter({ hasText: "Pinned" }).waitFor();
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Add to queue").click();
    await expect.poll(() => program.calls("queue_add_many").map((c) => c.args)).toEqual([{ ids: [hex(1)] }]);
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Add to collection").click();
    await menuItem(page, "Addresses").click();
    await toast(page).filter({ hasText: "Already in “Addresses”" }).waitFor();
    await page.keyboard.press("Control+KeyC");
    await toast(page).filter({ hasText: "Copied to the clipboard" }).waitFor();
    expect(program.calls("library_copy").map((c) => c.args)).toEqual([{ id: hex(1) }]);
  });
});

describe("navigation", () => {
  it("a rename to another collection's name in other case is marked; Enter keeps editing; a click elsewhere drops it", async () => {
    const page = await openLibrary();
    await page.locator('[data-nav-key="collection:c3"]').waitFor();
    await page.locator('[data-nav-key="collection:c3"]').focus();
    await page.keyboard.press("F2");
    const field = page.locator(".nav-item__edit");
    await field.fill("work");
    await expect.poll(() => field.getAttribute("aria-invalid")).toBe("true");
    await page.getByRole("alert").filter({ hasText: "Name already used" }).waitFor();
    await shot(page, "library-name-taken-light-en");
    await page.keyboard.press("Enter");
    expect(await field.count()).toBe(1);
    await page.locator(".library-title").click();
    await expect.poll(() => field.count()).toBe(0);
    expect(program.calls("collection_rename")).toHaveLength(0);
  });

  it("a new collection of spaces is not made; a named one is, and opens", async () => {
    const page = await openLibrary();
    program.answer("collection_create", (args) => {
      made.push({ id: "c9", name: String(args.name), count: 0, places: { everywhere: false, targets: [] } });
      return { id: "c9", name: args.name, count: 0 };
    });
    await page.locator(".library-nav__add").first().click();
    await page.keyboard.type("   ");
    await page.keyboard.press("Enter");
    expect(program.calls("collection_create")).toHaveLength(0);
    await page.locator(".library-nav__add").first().click();
    await page.keyboard.type(" Recipes ");
    await page.keyboard.press("Enter");
    await expect.poll(() => program.calls("collection_create").map((c) => c.args)).toEqual([{ name: "Recipes" }]);
    await expect.poll(() => page.locator(".library-title").textContent()).toBe("Recipes");
  });

  it("a new form opens its empty view with the focus on its title", async () => {
    const page = await openLibrary();
    const signUp = { id: "f1", name: "Sign-up", fields: [hex(1), null], places: { everywhere: false, targets: [] } };
    const made = { id: "f2", name: "Travel", fields: [], places: { everywhere: false, targets: [] } };
    program.answer("form_create", () => {
      program.answer("forms", { value: [signUp, made] });
      return made;
    });
    await page.locator('[data-nav-key="add:form"]').click();
    await page.keyboard.type("Travel");
    await page.keyboard.press("Enter");
    await expect.poll(() => program.calls("form_create").map((c) => c.args)).toEqual([{ name: "Travel" }]);
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Travel");
    expect(await page.locator(".library-list-pane__placeholder").textContent()).toBe("No fields yet.");
  });

  it("move down on the second-to-last collection sends before null; move up the previous one", async () => {
    const page = await openLibrary();
    program.answer("collection_move", { value: true });
    await page.locator('[data-nav-key="collection:c2"]').click({ button: "right" });
    await menuItem(page, "Move down").click();
    await expect.poll(() => program.calls("collection_move").map((c) => c.args)).toEqual([{ id: "c2", before: null }]);
    await page.locator('[data-nav-key="collection:c2"]').focus();
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Move up").click();
    await expect.poll(() => program.calls("collection_move").at(-1)?.args).toEqual({ id: "c2", before: "c1" });
  });

  it("the collections and forms appear once loaded, or after a second when an answer does not come", async () => {
    program = await FakeProgram.start(kDist);
    script(program, {});
    program.hold("collections");
    context = await browser.newContext({ viewport: { width: 1200, height: 760 } });
    const page = await context.newPage();
    await page.goto(program.pageAddress("settings", "index.html"));
    await rows(page).first().waitFor();
    await page.locator(".nav-section").first().waitFor();
    expect(await page.locator(".library-nav__add").count()).toBe(2);
  });

  it("clips dropped on Saved are saved; a collection dropped on another moves before it, on itself nothing", async () => {
    const page = await openLibrary();
    program.answer("clips_set_saved", { value: 2 }).answer("collection_move", { value: true });
    await rows(page).first().waitFor();
    await rows(page).nth(1).click();
    await rows(page).nth(2).click({ modifiers: ["Control"] });
    await rows(page).nth(2).dragTo(page.locator('[data-nav-key="saved"]'));
    await expect.poll(() => program.calls("clips_set_saved").map((c) => c.args)).toEqual([{ ids: [hex(2), hex(3)], saved: true }]);
    await page.locator('[data-nav-key="collection:c3"]').dragTo(page.locator('[data-nav-key="collection:c3"]'));
    await page.locator('[data-nav-key="collection:c3"]').dragTo(page.locator('[data-nav-key="collection:c1"]'));
    await expect.poll(() => program.calls("collection_move").map((c) => c.args)).toEqual([{ id: "c3", before: "c1" }]);
  });

  it("a jump to a place opens its view and focuses the list once loaded; the places view clears the search both ways", async () => {
    const page = await openLibrary();
    await rows(page).first().waitFor();
    await emit("library:open", { place: "app:notepad" });
    await expect.poll(() => page.locator(".library-title").textContent()).toBe("Notepad");
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("library-list");
    expect(queries().at(-1)).toMatchObject({ place: "app:notepad" });
    await page.locator(".library-search input").fill("clip");
    await page.locator('[data-nav-key="targets"]').click();
    await expect.poll(() => page.locator(".library-search input").inputValue()).toBe("");
    await page.locator(".library-search input").fill("mail");
    await expect.poll(() => page.locator(".target-tile").count()).toBe(1);
    await page.locator(".target-tile").click();
    await expect.poll(() => page.locator(".library-title").textContent()).toBe("mail.example.com");
    expect(await page.locator(".library-search input").inputValue()).toBe("");
  });

  it("Delete on a collection asks, deletes it and leaves the focus on the active entry once it is gone", async () => {
    const page = await openLibrary();
    program.answer("collection_delete", (args) => {
      const at = collections.findIndex((c) => c.id === args.id);
      removed.push(...collections.splice(at, 1));
      return true;
    });
    await page.locator('[data-nav-key="collection:c3"]').focus();
    await page.keyboard.press("Delete");
    const question = page.getByRole("dialog", { name: "Delete the collection “Snippets”?" });
    await question.waitFor();
    await question.getByRole("button", { name: "Delete" }).click();
    await toast(page).filter({ hasText: "Collection “Snippets” deleted" }).waitFor();
    await emit("collections:changed", null);
    await expect.poll(() => page.locator('[data-nav-key="collection:c3"]').count()).toBe(0);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-nav-key"))).toBe("history");
  });

  it("a place shows its own clips first, then those of each input field in the fields' order", async () => {
    const field = (key: string, name: string) => ({ kind: "field", key, name, app: "Notepad", domain: null, control: "edit" });
    const on = (target: unknown) => [{ id: "a", target, schedule: null }];
    const clips = [
      clip(1, { preview: "By the name field", assignments: on(field("f1", "Name")) }),
      clip(2, { preview: "Not here" }),
      clip(3, { preview: "In Notepad", assignments: on({ kind: "app", name: "Notepad" }) }),
      clip(4, { preview: "By the mail field", assignments: on(field("f2", "Mail")) }),
    ];
    const places = { assigned: [{ key: "app:notepad", target: { kind: "app", name: "Notepad" }, count: 3, unassigned: 0, fields: [{ target: field("f2", "Mail") }, { target: field("f1", "Name") }] }], suggested: [] };
    const page = await openLibrary({ clips, places, query: { view: "target:app:notepad" } });
    await expect.poll(() => page.locator("#library-list .library-row__title").allTextContents()).toEqual(["In Notepad", "By the mail field", "By the name field"]);
    expect(queries().at(-1)).toMatchObject({ place: "app:notepad" });
  });

  it("seven places in little room show four icons and +3", async () => {
    const page = await openLibrary({ viewport: { width: 860, height: 700 }, query: { view: "collection:c1" } });
    await page.locator(".place-stack").waitFor();
    await expect.poll(() => page.locator(".place-stack__icon").count()).toBe(4);
    expect(await page.locator(".place-stack__more").getAttribute("data-text")).toBe("+3");
    await shot(page, "library-place-stack-light-en");
    await page.setViewportSize({ width: 1200, height: 700 });
    await expect.poll(() => page.locator(".place-stack__icon").count()).toBe(7);
    expect(await page.locator(".place-stack__more").count()).toBe(0);
  });
});

describe("the details pane", () => {
  const pane = (page: Page) => page.locator(".library-details");
  const pick = async (page: Page, n: number) => {
    await page.locator(`#library-clip-${hex(n)}`).click();
    await expect.poll(() => pane(page).getAttribute("class")).toBe("library-details");
  };
  const withTrigger = (fields: Record<string, unknown> = {}) =>
    sampleClips().map((c) => (c.id === hex(8) ? { ...c, ...fields } : c));

  it.each([
    ["light", "en"],
    ["dark", "en"],
    ["light", "de"],
    ["dark", "de"],
  ])("%s, %s: text, masked, picture, file and unsaved clips look right and pass the accessibility check", async (theme, language) => {
    const name = `${theme}-${language}`;
    const all = sampleClips().map((c) =>
      c.id === hex(1)
        ? { ...c, trigger: "addr", quickTransform: "upper", lastPastedAt: minutesAgo(3), assignments: [{ id: "a1", target: { kind: "app", name: "Notepad" }, schedule: { days: ["Mon", "Tue", "Wed", "Thu", "Fri"], hours: { from: 480, until: 1020 }, remind: false } }, { id: "a2", target: { kind: "field", key: "f", label: "Street", app: "Notepad", previewImmediately: true }, schedule: null }] }
        : c,
    );
    const page = await openLibrary({ language, dark: theme === "dark", clips: all, settings: { screenReader: false } });
    await rows(page).first().waitFor();
    for (const [n, what] of [[1, "text"], [4, "masked"], [5, "picture"], [6, "files"], [2, "unsaved"]] as const) {
      await pick(page, n);
      await shot(page, `library-details-${what}-${name}`);
      await axe(page, `library-details-${what}-${name}`);
    }
  }, 240_000);

  it("an unsaved clip shows only its kind, preview and the hint; saving from the footer focuses the new title field", async () => {
    const all = sampleClips();
    const page = await openLibrary({ clips: all });
    program.answer("clips_set_saved", (args) => {
      for (const c of all) if ((args.ids as string[]).includes(c.id)) c.saved = args.saved as boolean;
      program.emit("settings", "clips:changed", null);
      return (args.ids as string[]).length;
    });
    await rows(page).first().waitFor();
    await pick(page, 2);
    expect(await pane(page).locator(".library-details__unsaved").textContent()).toBe("Save to unlock more features");
    for (const part of [".library-details__title", ".library-section", ".library-trigger", ".library-quick__caption"]) expect(await pane(page).locator(part).count()).toBe(0);
    await pane(page).getByRole("button", { name: "Save", exact: true }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toContain("library-details__title");
    expect(program.calls("clips_set_saved")[0].args).toEqual({ ids: [hex(2)], saved: true });
  });

  it.each([
    ["the clip ignores case", true, false],
    ["the settings' trigger ignores case", false, true],
  ])("a trigger equal but for case to the field-search trigger clashes when %s", async (_, clipIgnores, settingIgnores) => {
    const page = await openLibrary({ clips: withTrigger({ triggerIgnoresCase: clipIgnores }) });
    program.answer("get_settings", () => ({ ...settingsView({ theme: "system", language: "en", accent: "quillmere" }), settingTriggers: [{ owner: "fieldSearch", text: "qqq", ignoreCase: settingIgnores }] }));
    await page.reload();
    await rows(page).first().waitFor();
    await pick(page, 8);
    const field = pane(page).locator(".library-trigger input");
    await field.fill("QQQ");
    await expect.poll(() => pane(page).locator(".library-trigger__clash").textContent()).toBe("“QQQ” already starts QuillmereSearch – this trigger won’t fire.");
    await field.fill("QQ");
    expect(await pane(page).locator(".library-trigger__clash").count()).toBe(0);
  });

  it("the clear button of a trigger sends null once, even when the field is then left; Enter sends a changed one", async () => {
    const page = await openLibrary({ clips: withTrigger() });
    program.answer("clip_set_trigger", { value: { status: "removed" } });
    await rows(page).first().waitFor();
    await pick(page, 8);
    const field = pane(page).locator(".library-trigger input");
    await field.focus();
    await pane(page).locator(".library-trigger .clearable-field__clear").click();
    expect(await page.evaluate(() => document.activeElement?.closest(".library-trigger") !== null)).toBe(true);
    await page.keyboard.press("Tab");
    await expect.poll(() => toast(page).allTextContents()).toContainEqual(expect.stringContaining("Trigger removed"));
    expect(program.calls("clip_set_trigger").map((c) => c.args)).toEqual([{ id: hex(8), trigger: null, ignoreCase: false }]);

    program.answer("clip_set_trigger", { value: { status: "set" } });
    await field.fill(" mfg ");
    await field.press("Enter");
    await expect.poll(() => program.calls("clip_set_trigger").length).toBe(2);
    expect(program.calls("clip_set_trigger")[1].args).toEqual({ id: hex(8), trigger: "mfg", ignoreCase: false });
  });

  it("a masked picture offers no Save image, and its transform menu is held until unmasked", async () => {
    const all = sampleClips().map((c) => (c.id === hex(5) ? { ...c, masked: true, maskedBy: { by: "user" } } : c));
    const page = await openLibrary({ clips: all, transforms: [{ id: "ocrText", category: "image", i18nKey: "transform.ocrText", input: "image", editsText: false }] });
    await rows(page).first().waitFor();
    await pick(page, 5);
    const transform = pane(page).getByRole("button", { name: "Transform into new clip" });
    expect(await transform.isDisabled()).toBe(true);
    expect(await transform.getAttribute("title")).toBe("Unmask it first");
    await pane(page).getByRole("button", { name: "More actions" }).click();
    const items = await page.locator(".ctx-menu [role='menuitem'], .ctx-menu button").allTextContents();
    expect(items.join("|")).toContain("Unmask");
    expect(items.join("|")).not.toContain("Save image as");
    await page.keyboard.press("Escape");
  });

  it("the title commits once on Enter and not again when left; Escape reverts a typed one; a chip sets the collections", async () => {
    const page = await openLibrary();
    program.answer("clip_set_title", { value: true }).answer("clip_set_collections", { value: true });
    await rows(page).first().waitFor();
    await pick(page, 1);
    const title = pane(page).locator(".library-details__title");
    await title.fill("  Home address  ");
    await title.press("Enter");
    await title.fill("Office");
    await title.press("Enter");
    await title.fill("Elsewhere");
    await title.press("Escape");
    expect(await title.inputValue()).toBe("Home address");
    await page.locator(".library-search input").focus();
    expect(program.calls("clip_set_title").map((c) => c.args.title)).toEqual(["Office"]);
    await pane(page).locator(".library-chips").getByRole("button", { name: "Work" }).click();
    await expect.poll(() => program.calls("clip_set_collections").length).toBe(1);
    expect(program.calls("clip_set_collections")[0].args).toEqual({ id: hex(1), collections: ["c1", "c2"] });
  });
});

describe("the clip editor and the new clip", () => {
  const editor = (page: Page) => page.locator(".library-editor");
  const editClip = async (page: Page, n: number) => {
    await page.locator(`#library-clip-${hex(n)}`).click();
    await page.locator("#library-list").focus();
    await page.keyboard.press("F2");
    await editor(page).locator("textarea").waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toContain("library-editor__text");
  };

  it.each([
    ["light", "en"],
    ["dark", "de"],
  ])("%s, %s: the editor, the comparison and the new-clip pane look right and pass the accessibility check", async (theme, language) => {
    const name = `${theme}-${language}`;
    const all = sampleClips().map((c) => (c.id === hex(8) ? { ...c, edited: true, text: "Kind regards,\nJana\nSales team" } : c));
    const page = await openLibrary({ language, dark: theme === "dark", clips: all });
    program.answer("clip_original", { value: "Best regards,\nJana\nSales" });
    await rows(page).first().waitFor();
    await editClip(page, 8);
    expect(await page.locator(".library-nav").getAttribute("inert")).toBe("");
    await shot(page, `library-editor-${name}`);
    await axe(page, `library-editor-${name}`);
    await editor(page).locator(".library-editor__compare").click();
    await editor(page).locator(".library-diff").waitFor();
    await shot(page, `library-compare-${name}`);
    await axe(page, `library-compare-${name}`);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await expect.poll(() => editor(page).count()).toBe(0);
    expect(await page.locator(".library-nav").getAttribute("inert")).toBeNull();

    await page.keyboard.press("Control+KeyN");
    await page.locator(".library-new textarea").waitFor();
    await page.keyboard.type(language === "de" ? "Mit freundlichen Grüßen" : "With kind regards");
    await shot(page, `library-new-clip-${name}`);
    await axe(page, `library-new-clip-${name}`);
  }, 240_000);

  it("Escape in an unchanged editor closes it; in a changed one it asks first", async () => {
    const page = await openLibrary();
    await rows(page).first().waitFor();
    await editClip(page, 9);
    await page.keyboard.press("Escape");
    await expect.poll(() => editor(page).count()).toBe(0);
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("library-list");
    await page.keyboard.press("F2");
    await page.keyboard.type(" more");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Discard changes?" }).waitFor();
    await page.keyboard.press("Escape");
    expect(await editor(page).count()).toBe(1);
    await editor(page).getByRole("button", { name: "Cancel", exact: true }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Discard" }).click();
    await expect.poll(() => editor(page).count()).toBe(0);
    expect(program.calls("save_clip_text")).toEqual([]);
  });

  it("a text over 1 MB shows the problem with its help button and stays open; an empty text cannot be saved", async () => {
    const page = await openLibrary();
    program.answer("save_clip_text", { value: "tooLarge" });
    await rows(page).first().waitFor();
    await editClip(page, 9);
    await page.keyboard.type("!");
    await page.keyboard.press("Control+KeyS");
    await expect.poll(() => editor(page).locator(".library-editor__problem").textContent()).toBe("Not saved – the text is larger than 1 MB");
    expect(await editor(page).locator(".library-editor__problem .error-help").count()).toBe(1);
    expect(await editor(page).locator(".library-editor__box--invalid").count()).toBe(1);
    expect(program.calls("save_clip_text")[0].args).toEqual({ id: hex(9), text: "Clip number 9!" });
    await editor(page).locator("textarea").fill("");
    expect(await editor(page).locator(".library-editor__problem").count()).toBe(0);
    expect(await editor(page).getByRole("button", { name: "Save", exact: true }).isDisabled()).toBe(true);
    program.answer("save_clip_text", { value: "saved" });
    await editor(page).locator("textarea").fill("New text");
    await page.keyboard.press("Control+Enter");
    await expect.poll(() => editor(page).count()).toBe(0);
  });

  it("comparing 2,001 × 2,001 lines shows all removed and all added, drawn in steps", async () => {
    const before = Array.from({ length: 2001 }, (_, i) => `line ${i}`).join("\n");
    const after = Array.from({ length: 2001 }, (_, i) => (i === 7 ? "changed" : `line ${i}`)).join("\n");
    const all = sampleClips().map((c) => (c.id === hex(9) ? { ...c, edited: true, text: after } : c));
    const page = await openLibrary({ clips: all });
    program.answer("clip_original", { value: before });
    await rows(page).first().waitFor();
    await editClip(page, 9);
    await editor(page).locator(".library-editor__compare").click();
    await expect.poll(() => editor(page).locator(".library-diff tbody tr").count(), { timeout: 30_000 }).toBe(2001);
    expect(await editor(page).locator(".library-diff__cell--same").count()).toBe(0);
    expect(await editor(page).locator(".library-diff__cell--removed").count()).toBe(2001);
    expect(await editor(page).locator(".library-diff__cell--added").count()).toBe(2001);
    // Leaving the comparison returns to the text.
    await page.keyboard.press("Escape");
    await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toContain("library-editor__text");
  });

  it("an inserted {Date} replaces the selection and the field's own undo takes it back", async () => {
    const page = await openLibrary();
    await rows(page).first().waitFor();
    await editClip(page, 8);
    const field = editor(page).locator("textarea");
    await field.evaluate((box: HTMLTextAreaElement) => box.setSelectionRange(5, 11));
    await editor(page).getByRole("button", { name: "Insert placeholder" }).click();
    await page.locator(".ctx-menu").getByText("Date", { exact: true }).click();
    await expect.poll(() => field.inputValue()).toBe("Clip {Date} 8");
    await expect.poll(() => field.evaluate((box: HTMLTextAreaElement) => [box.selectionStart, box.selectionEnd, document.activeElement === box])).toEqual([11, 11, true]);
    await page.keyboard.press("Control+KeyZ");
    await expect.poll(() => field.inputValue()).toBe("Clip number 8");
  });

  it("a transform result arriving after more typing is dropped", async () => {
    const page = await openLibrary({ transforms: [{ id: "upper", category: "casing", i18nKey: "transform.uppercase", input: "text", editsText: true }] });
    program.hold("transform_text");
    program.answer("transform_text", (args) => ({ ok: true, text: String(args.text).toUpperCase() }));
    await rows(page).first().waitFor();
    await editClip(page, 9);
    await editor(page).getByRole("button", { name: "Transform the text" }).click();
    await page.locator(".ctx-menu").getByText("UPPERCASE").click();
    await expect.poll(() => program.calls("transform_text").length).toBe(1);
    await editor(page).locator("textarea").press("End");
    await page.keyboard.type("!");
    program.release("transform_text");
    await page.waitForTimeout(300);
    expect(await editor(page).locator("textarea").inputValue()).toBe("Clip number 9!");
  });

  it("a new clip written with Ctrl+N is saved, selected and shown; Escape with text asks first", async () => {
    const all = sampleClips();
    const page = await openLibrary({ clips: all });
    const made = clip(99, { written: true, saved: true, title: "Greeting", preview: "Hello there", text: "Hello there", createdAt: new Date().toISOString() });
    program.answer("clip_write", () => {
      all.unshift(made);
      program.emit("settings", "clips:changed", null);
      return { outcome: "saved", clip: made };
    });
    await rows(page).first().waitFor();
    await page.locator(".library-search input").focus();
    await page.keyboard.press("Control+KeyN");
    const text = page.locator(".library-new textarea");
    await text.waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toContain("library-new__text");
    expect(await page.locator(".library-new").getByRole("button", { name: "Save", exact: true }).isDisabled()).toBe(true);
    await page.keyboard.type("Hello there");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Discard changes?" }).waitFor();
    await page.keyboard.press("Escape");
    await page.locator(".library-new .library-details__title").fill(" Greeting ");
    await page.locator(".library-new").getByRole("button", { name: "Work" }).click();
    await text.focus();
    await page.keyboard.press("Control+KeyS");
    await expect.poll(() => toast(page).allTextContents()).toContainEqual(expect.stringContaining("Clip saved"));
    expect(program.calls("clip_write")[0].args).toEqual({ text: "Hello there", title: "Greeting", collections: ["c2"] });
    await expect.poll(() => selectedTitle(page)).toBe("Greeting");
    expect(await page.locator(".library-new").count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("library-list");
  });
});

describe("forms in the library", () => {
  /** A form of five fields kept by the scripted program, which applies a write only against its
   * current fields, as the program does. */
  function scriptForm(fields: (string | null)[]) {
    const form = { id: "f1", name: "Sign-up", fields: [...fields], places: { everywhere: false, targets: [] } };
    const byId = new Map(sampleClips().map((c) => [c.id, c]));
    program
      .answer("forms", () => [{ ...form, fields: [...form.fields] }, { id: "f2", name: "Travel", fields: [], places: { everywhere: false, targets: [] } }])
      .answer("form_clips", () => form.fields.flatMap((id, i) => (id === null ? [] : [{ position: i + 1, id, clip: byId.get(id) ?? null }])))
      .answer("form_set_fields", (args) => {
        const expected = args.expected as (string | null)[];
        const applied = JSON.stringify(expected) === JSON.stringify(form.fields);
        if (applied) form.fields = [...(args.fields as (string | null)[])];
        return { applied, form: { ...form, fields: [...form.fields] } };
      });
    return form;
  }
  const openForm = async (page: Page) => {
    await emit("forms:changed", null);
    await page.locator('[data-nav-key="form:f1"]').click();
    await page.locator("#library-list .library-row--slot").first().waitFor();
    await page.locator("#library-list").focus();
  };
  const order = (page: Page) => page.locator("#library-list [role='option']").evaluateAll((list) => list.map((o) => o.getAttribute("data-row-key")));

  it.each([
    ["light", "en"],
    ["dark", "de"],
  ])("%s, %s: a form with a gap looks right and passes the accessibility check", async (theme, language) => {
    const page = await openLibrary({ language, dark: theme === "dark" });
    scriptForm([hex(1), null, hex(8), "f".repeat(32)]);
    await openForm(page);
    await page.keyboard.press("ArrowDown");
    await shot(page, `library-form-gap-${theme}-${language}`);
    await axe(page, `library-form-gap-${theme}-${language}`);
  }, 120_000);

  it("the first field moved up does nothing; moves send few writes against the confirmed order and the queue names the gap", async () => {
    const page = await openLibrary();
    const form = scriptForm([hex(1), hex(2), hex(7), hex(8)]);
    await openForm(page);
    await page.keyboard.press("Alt+ArrowUp");
    await page.waitForTimeout(200);
    expect(program.calls("form_set_fields")).toEqual([]);
    await page.keyboard.press("End");
    for (let i = 0; i < 3; i++) await page.keyboard.press("Alt+ArrowUp");
    await expect.poll(() => form.fields).toEqual([hex(8), hex(1), hex(2), hex(7)]);
    const writes = program.calls("form_set_fields").map((c) => c.args);
    expect(writes.length).toBeLessThanOrEqual(3);
    expect(writes[0].expected).toEqual([hex(1), hex(2), hex(7), hex(8)]);
    for (let i = 1; i < writes.length; i++) expect(writes[i].expected).toEqual(writes[i - 1].fields);
    await expect.poll(() => selectedTitle(page)).toBe("Kind regards, Jana");
    await expect.poll(() => page.locator("[role='status']").allTextContents()).toContainEqual("Field now at position 1 of 4");
  });

  it("a change made elsewhere takes the stored order and says so", async () => {
    const page = await openLibrary();
    const form = scriptForm([hex(1), hex(2), hex(7)]);
    await openForm(page);
    form.fields = [hex(7), hex(2), hex(1)];
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Alt+ArrowDown");
    await expect.poll(() => toast(page).allTextContents()).toContainEqual(expect.stringContaining("The form changed meanwhile – please try again"));
    await expect.poll(() => order(page)).toEqual([hex(7), hex(2), hex(1)]);
  });

  it("a removed gap comes back on Undo", async () => {
    const page = await openLibrary();
    const form = scriptForm([hex(1), null, hex(2)]);
    await openForm(page);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Delete");
    await expect.poll(() => toast(page).allTextContents()).toContainEqual(expect.stringContaining("Missing field removed from the form"));
    await expect.poll(() => form.fields).toEqual([hex(1), hex(2)]);
    await toast(page).getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => form.fields).toEqual([hex(1), null, hex(2)]);
    await expect.poll(() => order(page)).toEqual([hex(1), "gap:2", hex(2)]);
  });

  it("queueing with field 2 missing names position 2 and queues nothing; a complete form is queued", async () => {
    const page = await openLibrary();
    scriptForm([hex(1), "f".repeat(32)]);
    program.answer("form_queue", { value: { kind: "missing", field: 2 } });
    await openForm(page);
    const queue = page.getByRole("button", { name: "Add form to queue" });
    expect(await queue.getAttribute("aria-disabled")).toBe("true");
    expect(await page.locator(".form-toolbar__reason").textContent()).toBe("Field 2 is missing");
    await page.locator('[data-nav-key="form:f1"]').click({ button: "right" });
    await page.locator(".ctx-menu").getByRole("button", { name: "Add to queue" }).click();
    await expect.poll(() => toast(page).allTextContents()).toContainEqual(expect.stringContaining("Field 2 is missing – nothing was queued"));
    expect(program.calls("queue_add_many")).toEqual([]);
  });

  it("fields 1 and 2 dropped on field 5 of five land after the former 3 and 4", async () => {
    const page = await openLibrary();
    const form = scriptForm([hex(1), hex(2), hex(6), hex(7), hex(8)]);
    await openForm(page);
    await page.keyboard.press("Home");
    await page.keyboard.press("Shift+ArrowDown");
    const source = page.locator(`#library-clip-${hex(1)}`);
    const target = page.locator(`#library-clip-${hex(8)}`);
    await source.dragTo(target);
    await expect.poll(() => form.fields).toEqual([hex(6), hex(7), hex(8), hex(1), hex(2)]);
  });
});

describe("assignments and picking input fields", () => {
  const picked = (fields: Record<string, unknown> = {}) => ({ kind: "picked", pick: "p1", clipId: hex(8), control: "edit", label: "Email address", app: "Mail", domain: "mail.example.com", alike: false, already: false, taken: false, ...fields });
  const startPick = async (page: Page) => {
    program.answer("field_pick_begin", { value: true }).answer("field_pick_discard", { value: null });
    await rows(page).first().waitFor();
    await page.locator(`#library-clip-${hex(8)}`).click();
    await page.locator(".library-fields-block .library-assign-pick").click();
    await expect.poll(() => program.calls("field_pick_begin").map((c) => c.args)).toEqual([{ id: hex(8) }]);
  };

  it.each([
    ["light", "en"],
    ["dark", "de"],
  ])("%s, %s: the pick dialogs look right and pass the accessibility check", async (theme, language) => {
    const page = await openLibrary({ language, dark: theme === "dark" });
    await startPick(page);
    await emit("field-pick:done", picked({ alike: true, taken: true }));
    await page.getByRole("dialog").waitFor();
    await shot(page, `library-field-pick-${theme}-${language}`);
    await axe(page, `library-field-pick-${theme}-${language}`);
    await page.keyboard.press("Escape");
    await emit("field-pick:done", { kind: "choose", pick: "p2", control: "edit", label: "Name", app: "Notepad", domain: null });
    await page.getByRole("dialog").locator(".app-field__option").first().waitFor();
    await shot(page, `library-clip-chooser-${theme}-${language}`);
    await axe(page, `library-clip-chooser-${theme}-${language}`);
  }, 120_000);

  it("an already assigned pick offers only Close, which discards it", async () => {
    const page = await openLibrary();
    await startPick(page);
    await emit("field-pick:done", picked({ already: true }));
    const dialog = page.getByRole("dialog", { name: "Field already assigned" });
    await dialog.waitFor();
    expect(await dialog.getByRole("button").allTextContents()).toContain("Close");
    expect(await dialog.getByRole("button", { name: "Assign" }).count()).toBe(0);
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Close");
    await page.keyboard.press("Enter");
    await expect.poll(() => program.calls("field_pick_discard").map((c) => c.args)).toEqual([{ pick: "p1" }]);
    expect(program.calls("clip_set_assignments")).toEqual([]);
  });

  it("an expired pick says so and gives the focus back to the pick button", async () => {
    const page = await openLibrary();
    program.answer("clip_set_assignments", { value: false });
    await startPick(page);
    await emit("field-pick:done", picked());
    await page.getByRole("dialog", { name: "Assign this field?" }).getByRole("button", { name: "Assign" }).click();
    await expect.poll(() => toast(page).allTextContents()).toContainEqual(expect.stringContaining("The choice expired – please choose the field again."));
    const sent = program.calls("clip_set_assignments")[0].args;
    expect(sent).toEqual({ id: hex(8), assignments: [{ target: { kind: "field", pick: "p1", previewImmediately: true, name: null }, schedule: null }] });
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Choose an input field");
  });

  it("a pick timed out while the window was in the background is told when it is in front again", async () => {
    const page = await openLibrary();
    await startPick(page);
    await page.evaluate(() => {
      Object.defineProperty(document, "hasFocus", { configurable: true, value: () => false });
    });
    await emit("field-pick:done", { kind: "cancelled", clipId: hex(8), reason: "timedOut" });
    await page.waitForTimeout(300);
    expect(await toast(page).allTextContents()).not.toContainEqual(expect.stringContaining("No input field chosen."));
    await page.evaluate(() => {
      Object.defineProperty(document, "hasFocus", { configurable: true, value: () => true });
      window.dispatchEvent(new Event("focus"));
    });
    await expect.poll(() => toast(page).allTextContents()).toContainEqual(expect.stringContaining("No input field chosen."));
  });

  const assigned = () =>
    sampleClips().map((c) =>
      c.id === hex(8)
        ? {
            ...c,
            assignments: [
              { id: "a1", target: { kind: "app", name: "Notepad", process: "notepad.exe" }, schedule: null },
              { id: "a2", target: { kind: "field", key: "fk", control: "edit", label: "Email address", app: "Mail", domain: "mail.example.com", previewImmediately: false }, schedule: null, quickTransform: "upper" },
            ],
          }
        : c,
    );
  const pickClip8 = async (page: Page) => {
    await rows(page).first().waitFor();
    await page.locator(`#library-clip-${hex(8)}`).click();
    await page.locator(".library-assignments").waitFor();
  };

  it("Add in the pane assigns a typed website with its days; the clip's own places are not offered", async () => {
    const page = await openLibrary({ clips: assigned() });
    program.answer("clip_set_assignments", { value: true }).answer("assignment_suggestions", { value: { openSites: [], apps: [{ name: "Notepad", process: "notepad.exe", open: true }, { name: "Word", process: "winword.exe", open: true }], sites: [] } });
    await pickClip8(page);
    await page.locator(".library-assignments ~ .library-section__add").focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Assign to an app or website" });
    await dialog.waitFor();
    await expect.poll(() => dialog.getByRole("option").allTextContents()).toContain("Word");
    expect(await dialog.getByRole("option").allTextContents()).not.toContain("Notepad");
    await page.keyboard.type("shop.example.com");
    await page.keyboard.press("Enter");
    await dialog.getByRole("switch", { name: "Only on certain days" }).click();
    await dialog.getByRole("button", { name: "Assign", exact: true }).click();
    await expect.poll(() => toast(page).allTextContents()).toContainEqual(expect.stringContaining("Assigned: shop.example.com"));
    expect(program.calls("clip_set_assignments")[0].args).toEqual({
      id: hex(8),
      assignments: [
        { id: "a1", target: { kind: "app", name: "Notepad", process: "notepad.exe" }, schedule: null },
        { id: "a2", target: { kind: "field", previewImmediately: false, name: null }, schedule: null, quickTransform: "upper" },
        { target: { kind: "site", domain: "shop.example.com" }, schedule: { days: ["Mon", "Tue", "Wed", "Thu", "Fri"], hours: null } },
      ],
    });
    expect(await page.getByRole("dialog").count()).toBe(0);
  });

  it("Edit on an assignment changes its schedule in place and says so", async () => {
    const page = await openLibrary({ clips: assigned() });
    program.answer("clip_set_assignments", { value: true });
    await pickClip8(page);
    await page.getByRole("button", { name: "Edit the assignment to Notepad" }).click();
    const dialog = page.getByRole("dialog", { name: "Edit the assignment" });
    await dialog.waitFor();
    await dialog.getByRole("switch", { name: "Only on certain days" }).click();
    await dialog.getByRole("button", { name: "Saturday" }).click();
    await dialog.getByRole("button", { name: "Apply" }).click();
    await expect.poll(() => toast(page).allTextContents()).toContainEqual(expect.stringContaining("Assignment changed"));
    const sent = program.calls("clip_set_assignments")[0].args.assignments as Record<string, unknown>[];
    expect(sent[0]).toEqual({ id: "a1", target: { kind: "app", name: "Notepad", process: "notepad.exe" }, schedule: { days: ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat"], hours: null } });
    expect(sent).toHaveLength(2);
  });

  it.each([
    ["light", "en"],
    ["dark", "de"],
  ])("%s, %s: an input field's edit dialog renames it, sets its preview and when it applies, by keys alone", async (theme, language) => {
    const de = language === "de";
    const page = await openLibrary({ clips: assigned(), language, dark: theme === "dark" });
    program.answer("clip_set_assignments", { value: true });
    await pickClip8(page);
    await page.getByRole("button", { name: de ? "Zuordnung zu Email address bearbeiten" : "Edit the assignment to Email address" }).focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: de ? "Eingabefeld bearbeiten" : "Edit input field" });
    await dialog.waitFor();
    await shot(page, `library-field-edit-${theme}-${language}`);
    await axe(page, `library-field-edit-${theme}-${language}`);
    await dialog.getByRole("button", { name: de ? "Eingabefeld umbenennen" : "Rename the input field" }).focus();
    await page.keyboard.press("Enter");
    await page.keyboard.type("Work mail");
    await page.keyboard.press("Enter");
    await expect.poll(() => dialog.locator(".assign-picked__name").textContent()).toBe("Work mail");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe(de ? "Eingabefeld umbenennen" : "Rename the input field");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Space");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Space");
    // No day left: Apply says why and does nothing.
    for (let n = 0; n < 5; n++) {
      await page.keyboard.press("Tab");
      await page.keyboard.press("Space");
    }
    const apply = dialog.getByRole("button", { name: de ? "Übernehmen" : "Apply" });
    expect(await apply.getAttribute("title")).toBe(de ? "Wähle mindestens einen Tag." : "Choose at least one day.");
    await apply.focus();
    await page.keyboard.press("Enter");
    expect(program.calls("clip_set_assignments")).toEqual([]);
    await dialog.getByRole("button", { name: de ? "Samstag" : "Saturday" }).focus();
    await page.keyboard.press("Space");
    await apply.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => program.calls("clip_set_assignments").length).toBe(1);
    const sent = program.calls("clip_set_assignments")[0].args.assignments as Record<string, unknown>[];
    expect(sent[1]).toEqual({ id: "a2", target: { kind: "field", previewImmediately: true, name: "Work mail" }, schedule: { days: ["Sat"], hours: null }, quickTransform: "upper" });
    await expect.poll(() => toast(page).allTextContents()).toContainEqual(expect.stringContaining(de ? "Zuordnung geändert" : "Assignment changed"));
  }, 120_000);

  it("Add in the places dialog appends a typed website over the dialog, whose Escape closes only itself", async () => {
    const page = await openLibrary();
    program.answer("collection_set_places", { value: true });
    await page.locator('[data-nav-key="collection:c3"]').focus();
    await page.keyboard.press("Shift+F10");
    await menuItem(page, "Show in popup …").click();
    const places = page.getByRole("dialog", { name: "Show “Snippets” in the popup" });
    await places.getByRole("switch", { name: "Show in the popup" }).click();
    await places.getByRole("radio", { name: "In chosen apps and websites" }).click();
    await places.getByRole("button", { name: "Add", exact: true }).click();
    const picker = page.getByRole("dialog", { name: "Add an app or website" });
    await picker.waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => picker.count()).toBe(0);
    expect(await places.count()).toBe(1);
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Add");
    await page.keyboard.press("Enter");
    await picker.waitFor();
    await page.keyboard.type("tickets.example.com");
    await page.keyboard.press("Enter");
    await expect.poll(() => picker.count()).toBe(0);
    await expect.poll(() => places.locator(".library-assignments__name").allTextContents()).toEqual(["tickets.example.com"]);
    await shot(page, "library-folder-places-added-light-en");
    await axe(page, "library-folder-places-added-light-en");
    await places.getByRole("button", { name: "Save" }).click();
    await expect.poll(() => program.calls("collection_set_places").map((c) => c.args)).toEqual([{ id: "c3", places: { everywhere: false, targets: [{ kind: "site", domain: "tickets.example.com" }] } }]);
    await toast(page).filter({ hasText: "Saved where “Snippets” shows in the popup" }).waitFor();
  });

  it("the place chooser never lists clips assigned there and pages on until it has 50 others", async () => {
    const assigned = Array.from({ length: 60 }, (_, i) => clip(100 + i, { saved: true, assignments: [{ id: `a${i}`, target: { kind: "app", name: "Notepad" }, schedule: null }] }));
    const others = Array.from({ length: 55 }, (_, i) => clip(200 + i, { saved: true }));
    const page = await openLibrary({
      clips: [...assigned, ...others],
      places: { assigned: [{ key: "app:notepad", target: { kind: "app", name: "Notepad" }, count: 60, unassigned: 0, fields: [] }], suggested: [] },
    });
    await page.locator('[data-nav-key="place:app:notepad"]').click();
    await page.locator(".library-list-head__add").click();
    const dialog = page.getByRole("dialog", { name: "Assign a clip to Notepad" });
    await expect.poll(() => dialog.locator(".app-field__option").count()).toBe(50);
    const names = await dialog.locator(".app-field__name").allTextContents();
    expect(names.some((n) => /Clip number 1[0-5]\d$/.test(n))).toBe(false);
    const pages = queries().filter((q) => q.limit === 50).map((q) => q.offset);
    expect(pages).toEqual([0, 50, 100]);
  });
});
