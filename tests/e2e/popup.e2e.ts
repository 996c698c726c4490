// The popup page in headless Chromium with a scripted program behind the loopback wire: the list
// with its sections and rows in both themes and languages, every footer mode, the edit card and
// the toast line, screenshotted and checked for accessibility; the keyboard alone, once with the
// page focused and once with the keys the program captures arriving as `popup:key`. Then the
// transform view, the filter panel and the placing panel in their places, opened the way the page
// opens them (Tab, the filter button, the program's placing event).

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { kTransformCatalogue } from "../../web/src/testing/transform_catalogue";
import type { HereRecord } from "../../web/src/windows/popup/popup_model";
import { qrLikePng } from "./page_fixtures";
import { clip, kPicture, PopupProgram, type PopupScript } from "./popup_program";
import { axe, kDist, launchSheetBrowser, shot } from "./sheet_harness";

let browser: Browser;
let program: PopupProgram | null = null;
let context: BrowserContext | null = null;

beforeAll(async () => {
  browser = await launchSheetBrowser();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(async () => {
  await context?.close();
  context = null;
  await program?.close();
  program = null;
});

const kXss = "<img src=x onerror=alert(1)>";

/** A history with every kind of row: pinned, today, yesterday, older, masked, a picture, files. */
function history() {
  const day = 24 * 60;
  return [
    clip({ preview: "Meeting notes for Thursday", pinned: true, saved: true, ageMinutes: 3 * day }),
    clip({ preview: "https://example.org/quillmere/release-notes", sourceSite: "example.org", sourceApp: "Firefox", ageMinutes: 2 }),
    clip({ preview: "const answer = compute(42);", isCode: true, sourceApp: "Code", ageMinutes: 14 }),
    clip({ preview: "", kind: "image", imageLabel: "PNG · 160 × 90", imageSize: { width: 160, height: 90 }, ageMinutes: 30 }),
    clip({ preview: "", masked: true, maskedBy: { by: "template", id: "password" }, title: "Mail login", ageMinutes: 50 }),
    clip({ preview: "", masked: true, maskedBy: { by: "markedPrivate" }, ageMinutes: 70 }),
    clip({ preview: "report.pdf, budget.xlsx", kind: "files", fileCount: 2, text: "C:\\Users\\me\\report.pdf\nC:\\Users\\me\\budget.xlsx", ageMinutes: day + 30 }),
    clip({ preview: "Shipping address: 12 Harbour Lane", ageMinutes: day + 90 }),
    clip({ preview: "An older clip from last week", windowsHistory: true, ageMinutes: 6 * day }),
  ];
}

function hereFor(clips: ReturnType<typeof history>): HereRecord {
  const assigned = (c: (typeof clips)[number]) => ({ ...c, assignments: [{ id: "as1", target: { kind: "app" as const, name: "Notepad" }, schedule: null }] });
  return {
    clips: [
      { clip: assigned(clip({ preview: "Standup: what I did yesterday", title: "Standup" })), due: true, reminded: true, names: ["Notepad"] },
      { clip: assigned(clip({ preview: "Kind regards, Robin" })), due: false, reminded: false, names: ["Notepad"] },
      { clip: assigned(clip({ preview: "Order number 4711" })), due: false, reminded: false, names: ["Notepad"] },
    ],
    names: ["Notepad"],
    folders: [{ id: "c1", name: "Signatures", count: 4, only: null, everywhere: false }],
    forms: [{ id: "f1", name: "Shipping", fields: 3, missing: null }],
    place: { kind: "app", name: "Notepad" },
    opening: 1,
  };
}

interface Opened {
  page: Page;
  program: PopupProgram;
}

async function openPopup(script: PopupScript = {}, options: { dark?: boolean; height?: number } = {}): Promise<Opened> {
  const started = await PopupProgram.start(kDist, script);
  program = started;
  started.fake.answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } });
  context = await browser.newContext({ viewport: { width: 400, height: options.height ?? 530 }, colorScheme: options.dark ? "dark" : "light", locale: "en-US" });
  const page = await context.newPage();
  page.setDefaultTimeout(10_000);
  page.on("dialog", (dialog) => void dialog.dismiss());
  await page.goto(started.fake.pageAddress("popup"));
  await page.locator(".popup-root").waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(script.language ?? "en");
  await expect.poll(() => started.fake.calls("query_clips").length).toBeGreaterThan(0);
  if ((script.clips ?? []).length > 0) await page.locator(".clip-row").first().waitFor();
  return { page, program: started };
}

/** Rows in the list, drawn or not. */
const rowCount = (page: Page) => page.locator("#popup-clips [role='option']").first().getAttribute("aria-setsize").then(Number, () => 0);
const selectedId = (page: Page) => page.locator("#popup-clips [aria-selected='true']").getAttribute("id");
const said = (page: Page) => page.locator(".sr-only[role='status']").textContent();
const toastText = (page: Page) => page.locator(".popup-toast .toast__text").textContent();
const hintLabels = (page: Page) => page.locator(".popup-footer__label").allTextContents();

describe("the list, the footer modes, the edit card and the toast line in both themes and languages", () => {
  it.each([
    ["light", "en"],
    ["dark", "en"],
    ["light", "de"],
    ["dark", "de"],
  ])("%s, %s", async (theme, language) => {
    const clips = history();
    const { page, program: p } = await openPopup({ language, clips, here: hereFor(clips), clipsWithoutOwnRules: 2 }, { dark: theme === "dark", height: 900 });
    await expect.poll(() => rowCount(page)).toBe(4 + clips.length);
    p.queue.push({ entry: 1, position: 1, clip: clips[1], formField: null }, { entry: 2, position: 2, clip: clips[1], formField: null });
    p.fake.emit("popup", "queue:changed", p.queue);
    await page.locator(".clip-row--queued").first().waitFor();
    await page.locator(".clip-row__picture img").first().waitFor();
    const name = `popup-${theme}-${language}`;
    await shot(page, `${name}-list`);
    await axe(page, `${name}-list`);

    // Footer modes: list, search, a form row, an entry, the queue, a menu.
    const modes: [string, () => Promise<void>][] = [
      ["list", async () => undefined],
      ["search", () => page.keyboard.press("Control+f")],
      ["form", async () => {
        await page.keyboard.press("Escape");
        await page.keyboard.press("Home");
        await page.keyboard.press("ArrowDown");
      }],
      ["entry", () => page.keyboard.press("ArrowDown")],
      ["queue", () => page.keyboard.press("Control+q")],
      ["menu", async () => {
        await page.keyboard.press("Escape");
        await page.keyboard.press("End");
        await page.keyboard.press("Shift+F10");
      }],
    ];
    for (const [mode, go] of modes) {
      await go();
      await page.waitForTimeout(50);
      await shot(page, `${name}-footer-${mode}`);
    }
    expect(await hintLabels(page)).toEqual(language === "en" ? ["Run", "Close"] : ["Ausführen", "Schließen"]);
    await axe(page, `${name}-menu`);
    await page.keyboard.press("Escape");

    // The edit card, and the toast line over the footer.
    await page.keyboard.press("Home");
    for (let n = 0; n < 5; n++) await page.keyboard.press("ArrowDown");
    await page.keyboard.press("F2");
    await page.locator(".edit-card").waitFor();
    await shot(page, `${name}-edit`);
    await axe(page, `${name}-edit`);
    await page.keyboard.type(" – changed");
    await page.keyboard.press("Escape");
    await page.locator(".popup-toast").waitFor();
    await shot(page, `${name}-toast`);
    await axe(page, `${name}-toast`);
  });

  it.each([
    ["light", "en"],
    ["dark", "de"],
  ])("the empty states, %s, %s", async (theme, language) => {
    const { page, program: p } = await openPopup({ language, clips: [] }, { dark: theme === "dark" });
    await page.locator(".popup-empty").waitFor();
    expect(await page.locator(".popup-empty").textContent()).toBe(language === "en" ? "Nothing copied yet" + "Copy something with Ctrl+C." : "Noch nichts kopiert" + "Kopiere etwas mit Strg+C.");
    expect(await page.locator(".popup-footer__count").textContent()).toBe(language === "en" ? "0 clips" : "0 Clips");
    expect(await hintLabels(page)).toEqual([language === "en" ? "Transform" : "Umwandeln"]);
    await shot(page, `popup-${theme}-${language}-empty`);
    await axe(page, `popup-${theme}-${language}-empty`);
    p.clips.push(clip({ preview: "only this" }));
    p.changed();
    await page.locator(".clip-row").waitFor();
    await page.keyboard.press("Control+f");
    await page.keyboard.type("nothing like it");
    await expect.poll(() => page.locator(".popup-empty").textContent()).toBe(language === "en" ? "No results" : "Keine Treffer");
    await shot(page, `popup-${theme}-${language}-no-results`);
  });
});

/** One key press, either to the focused page or as the program's captured `popup:key`. */
type Mode = "page" | "captured";
interface Press {
  key: string;
  code: string;
  ctrl?: boolean;
  alt?: boolean;
  shift?: boolean;
  dead?: string;
}

const k = (spec: string): Press => {
  const parts = spec.split("+");
  const last = parts[parts.length - 1];
  const mods = new Set(parts.slice(0, -1));
  const named: Record<string, string> = { Enter: "Enter", Escape: "Escape", ArrowDown: "ArrowDown", ArrowUp: "ArrowUp", PageDown: "PageDown", Home: "Home", End: "End", F2: "F2", F10: "F10", Delete: "Delete", Backspace: "Backspace", Tab: "Tab" };
  let key = last;
  let code = named[last] ?? "";
  if (!named[last]) {
    if (/^[0-9]$/.test(last)) code = `Digit${last}`;
    else code = `Key${last.toUpperCase()}`;
    key = mods.has("Shift") && /^[a-z]$/.test(last) ? last.toUpperCase() : last;
  }
  return { key, code, ctrl: mods.has("Control"), alt: mods.has("Alt"), shift: mods.has("Shift") };
};

async function send(page: Page, p: PopupProgram, mode: Mode, press: Press) {
  if (mode === "captured") {
    p.fake.emit("popup", "popup:key", {
      key: press.dead ? "Dead" : press.key,
      code: press.code,
      ctrlKey: press.ctrl === true,
      altKey: press.alt === true,
      shiftKey: press.shift === true,
      metaKey: false,
      repeat: false,
      ...(press.dead ? { dead: press.dead } : {}),
    });
    await page.waitForTimeout(30);
    return;
  }
  if (press.dead) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", key: "Dead", code: press.code, windowsVirtualKeyCode: 221 });
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Dead", code: press.code, windowsVirtualKeyCode: 221 });
    await cdp.detach();
    return;
  }
  const mods = [press.ctrl && "Control", press.alt && "Alt", press.shift && "Shift"].filter(Boolean);
  const key = press.code.startsWith("Digit") || press.code.startsWith("Key") ? press.code : press.key;
  await page.keyboard.press([...mods, key].join("+"));
}

/** Types what an accent and a letter compose to: captured as the two keys, in the page as the
 * dead key and the composed character the system hands over. */
async function typeAccented(page: Page, p: PopupProgram, mode: Mode) {
  await send(page, p, mode, { key: "Dead", code: "Equal", dead: "´" });
  if (mode === "captured") await send(page, p, mode, k("e"));
  else await page.keyboard.insertText("é");
}

describe.each<Mode>(["page", "captured"])("by keyboard alone, keys %s", (mode) => {
  const start = async (script: PopupScript = {}) => {
    const clips = script.clips ?? Array.from({ length: 30 }, (_, n) => clip({ preview: `entry ${n + 1}`, ageMinutes: n }));
    const opened = await openPopup({ clips, ...script });
    if (mode === "captured") {
      opened.program.fake.emit("popup", "popup:capturing", true);
      await opened.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    }
    const press = (spec: string) => send(opened.page, opened.program, mode, k(spec));
    return { ...opened, clips, press };
  };

  it("types with a dead key, moves, pages, pastes by digit and through a row menu", async () => {
    const { page, program: p, clips, press } = await start();
    await press("Control+f");
    await typeAccented(page, p, mode);
    await expect.poll(() => (mode === "captured" ? page.locator(".popup-search__typed").textContent() : page.locator(".popup-search").inputValue())).toBe("é");
    await press("Backspace");
    await expect.poll(() => page.locator(".popup-search").inputValue()).toBe("");
    await expect.poll(() => rowCount(page)).toBe(clips.length);
    await press("ArrowDown");
    await press("ArrowDown");
    await expect.poll(() => selectedId(page)).toBe(`popup-clip-${clips[2].id}`);
    await press("PageDown");
    await expect.poll(() => selectedId(page)).not.toBe(`popup-clip-${clips[2].id}`);
    const paged = await selectedId(page);
    await press("Shift+PageDown");
    await expect.poll(() => selectedId(page)).not.toBe(paged);
    await press("Home");
    await press("Alt+3");
    await expect.poll(() => p.fake.calls("paste_clip").map((c) => c.args.id)).toEqual([clips[2].id]);
    await press("Shift+F10");
    await page.locator(".ctx-menu").waitFor();
    await press("c");
    await press("Enter");
    await expect.poll(() => p.fake.calls("copy_clip").map((c) => c.args.id)).toEqual([clips[0].id]);
  });

  it("adds to the queue with Ctrl+Enter and pastes from it with Ctrl+Q, edits with F2 and Ctrl+S, deletes and undoes", async () => {
    const { page, program: p, clips, press } = await start();
    await press("ArrowDown");
    await press("Control+Enter");
    await press("ArrowDown");
    await press("Control+Enter");
    await expect.poll(() => page.locator(".popup-badge").getAttribute("data-text")).toBe("2");
    await press("Control+q");
    await expect.poll(() => said(page)).toBe("Entry 1 of 2: entry 2 · Up next");
    await press("ArrowDown");
    await press("Enter");
    await expect.poll(() => p.fake.calls("queue_remove").map((c) => c.args)).toEqual([{ entry: 2, pasted: true }]);
    expect(p.fake.calls("paste_clip").map((c) => c.args.id)).toEqual([clips[2].id]);
    await press("Escape");

    await press("Home");
    await press("F2");
    await page.locator(".edit-card").waitFor();
    await page.keyboard.press("End");
    await page.keyboard.type(" edited");
    await page.keyboard.press("Control+s");
    await page.keyboard.press("Control+s");
    await page.locator(".edit-card").waitFor({ state: "detached" });
    expect(p.fake.calls("save_clip_text").map((c) => c.args)).toEqual([{ id: clips[0].id, text: "entry 1 edited" }]);
    await expect.poll(() => page.locator(`#popup-clip-${clips[0].id} .clip-row__preview`).textContent()).toBe("entry 1 edited");
    if (mode === "captured") await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());

    await press("Delete");
    await expect.poll(() => toastText(page)).toBe("Clip deleted");
    await expect.poll(() => rowCount(page)).toBe(29);
    await press("Control+z");
    await expect.poll(() => p.fake.calls("undo_delete").length).toBe(1);
    await expect.poll(() => rowCount(page)).toBe(30);
    await expect.poll(() => toastText(page)).toBe("Clip restored");
  });

  it("Escape steps back: search, filters, folder, sticky, then closes", async () => {
    const { page, program: p, press } = await start({
      here: {
        clips: ["a", "b"].map((n) => ({ clip: clip({ preview: `here ${n}` }), due: false, reminded: false, names: ["Notepad"] })),
        names: ["Notepad"],
        folders: [],
        forms: [],
        place: { kind: "app", name: "Notepad" },
        opening: 1,
      },
    });
    await press("Control+f");
    await press("Escape");
    await expect.poll(() => page.locator(".popup-search").getAttribute("placeholder")).toBe("Search with Ctrl+F");
    await press("Control+Tab");
    await expect.poll(() => said(page)).toBe("Notepad");
    await press("Escape");
    await expect.poll(() => said(page)).toBe("Filters reset");
    await press("Home");
    await press("Enter");
    await page.locator(".popup-folder-bar").waitFor();
    await press("Escape");
    await page.locator(".popup-folder-bar").waitFor({ state: "detached" });
    await expect.poll(() => selectedId(page)).toBe("popup-folder-here");
    p.fake.emit("popup", "popup:sticky", true);
    await page.locator(".popup-footer__sticky--on").waitFor();
    await press("Escape");
    await page.locator(".popup-footer__sticky--on").waitFor({ state: "detached" });
    expect(p.fake.calls("popup_close")).toEqual([]);
    await press("Escape");
    await expect.poll(() => p.fake.calls("popup_close").map((c) => c.args)).toEqual([{ restoreFocus: true }]);
  });

  it("pasteAt rebound to Ctrl+Shift acts on all nine digits", async () => {
    const { program: p, clips, press } = await start({ keybindings: { pasteAt: "Ctrl+Shift+Digit#" } });
    for (let n = 1; n <= 9; n++) await press(`Control+Shift+${n}`);
    await press("Alt+1");
    await expect.poll(() => p.fake.calls("paste_clip").map((c) => c.args.id)).toEqual(clips.slice(0, 9).map((c) => c.id));
  });
});

describe("edge cases in the page", () => {
  it("a clip whose text is markup shows that text in its row, its tooltip and the edit card", async () => {
    const { page } = await openPopup({
      clips: [clip({ preview: kXss }), clip({ preview: "files", kind: "files", fileCount: 1, text: kXss })],
    });
    const dialogs: string[] = [];
    page.on("dialog", (d) => dialogs.push(d.message()));
    const rows = page.locator(".clip-row__preview");
    expect(await rows.first().textContent()).toBe(kXss);
    expect(await rows.nth(1).getAttribute("title")).toBe(kXss);
    expect(await page.locator("#popup-clips img[src='x']").count()).toBe(0);
    await page.keyboard.press("F2");
    await expect.poll(() => page.locator(".edit-card__text").inputValue()).toBe(kXss);
    expect(dialogs).toEqual([]);
  });

  it("the search box is a combobox whose active descendant is the selected row; row buttons stay out of the tab order", async () => {
    const clips = history();
    const { page } = await openPopup({ clips, here: hereFor(clips) });
    const search = page.locator(".popup-search");
    expect(await search.getAttribute("role")).toBe("combobox");
    expect(await search.getAttribute("aria-controls")).toBe("popup-clips");
    await page.keyboard.press("ArrowDown");
    expect(await search.getAttribute("aria-activedescendant")).toBe(await selectedId(page));
    const groups = await page.locator("#popup-clips [role='group']").evaluateAll((g) => g.map((e) => e.getAttribute("aria-label")));
    expect(groups).toEqual(["For Notepad", "Pinned", "Today", "Yesterday", "Older"]);
    const names = await page.locator("#popup-clips [role='option']").evaluateAll((o) => o.map((e) => e.getAttribute("aria-label") ?? ""));
    expect(names.every((n) => n.length > 0)).toBe(true);
    expect(names).toContain("●●●●●●●● · Marked private".replace("●●●●●●●● · ", "Masked: ") + " · Notepad");
    const tabbable = await page.evaluate(() => {
      const found: string[] = [];
      document.querySelectorAll<HTMLElement>("button, input, textarea, [tabindex]").forEach((e) => {
        if (e.tabIndex >= 0 && !(e as HTMLButtonElement).disabled) found.push(e.className);
      });
      return found;
    });
    expect(tabbable.some((c) => c.includes("popup-row-btn") || c.includes("popup-footer__btn"))).toBe(false);
  });

  it("the thumbnail tooltip shows after 350 ms over a picture, sized to fit, and goes with a key", async () => {
    const { page } = await openPopup({ clips: [clip({ kind: "image", preview: "", imageSize: { width: 1920, height: 1080 } }), clip()] });
    await page.locator(".clip-row__picture img").waitFor();
    await page.locator(".clip-row__picture").hover();
    await page.locator(".clip-tooltip").waitFor();
    expect(await page.locator(".clip-tooltip").evaluate((e) => [e.clientWidth, e.clientHeight])).toEqual([192, 108]);
    expect(await page.locator(".clip-tooltip img").getAttribute("src")).toBe(kPicture);
    await page.keyboard.press("ArrowDown");
    await page.locator(".clip-tooltip").waitFor({ state: "detached" });
  });

  it("a late answer to an older query is dropped", async () => {
    const { page, program: p } = await openPopup({ clips: [clip({ preview: "alpha" }), clip({ preview: "alphabet" })] });
    p.fake.hold("query_clips");
    await page.keyboard.press("Control+f");
    await page.keyboard.type("alpha");
    await page.waitForTimeout(150);
    await page.keyboard.type("b");
    await page.waitForTimeout(150);
    p.fake.release("query_clips");
    await expect.poll(() => page.locator(".clip-row__preview").allTextContents()).toEqual(["alphabet"]);
  });
});

const kViewLooks = [
  ["light", "en"],
  ["dark", "de"],
  ["light", "de"],
  ["dark", "en"],
] as const;

const kQr = qrLikePng();

function viewsHistory() {
  return [
    clip({ preview: "hello world", ageMinutes: 1 }),
    clip({ preview: "", kind: "image", imageLabel: "PNG · 160 × 90", imageSize: { width: 160, height: 90 }, ageMinutes: 2 }),
    clip({ preview: "", masked: true, maskedBy: { by: "markedPrivate" }, ageMinutes: 3 }),
    clip({ preview: "Shipping address: 12 Harbour Lane", sourceSite: "example.org", sourceApp: "Firefox", ageMinutes: 4 }),
  ];
}

/** The program's transform commands: a preview per transform, some failing, a QR picture. */
function transforms(p: PopupProgram, failing: readonly string[] = []) {
  p.fake
    .answer("transform_list", { value: kTransformCatalogue })
    .answer("transform_fits", { value: {} })
    .answer("transform_preview", (args) => {
      const id = String(args.transform);
      if (failing.includes(id)) throw new Error("the clip is gone");
      if (id === "qrEncode") return { ok: true, text: "", error: null, imageDataUrl: kQr };
      if (id === "ocrText") return { ok: false, text: "", error: "ocrUnavailable" };
      if (id === "newGuid") return { ok: true, text: "3f2b8c1e-5d4a-4c3b-9a8e-1f2d3c4b5a69", error: null };
      return { ok: true, text: `${id}: ${p.find(String(args.clipId))?.preview ?? ""}`, error: null };
    })
    .answer("paste_text", { value: "pasted" })
    .answer("paste_transformed_image", { value: "pasted" });
}

/** The popup with the transform commands answered, in a theme and language. */
async function openViews(script: PopupScript, look: readonly [string, string] = ["light", "en"], failing: readonly string[] = []) {
  const [theme, language] = look;
  const opened = await openPopup({ language, ...script }, { dark: theme === "dark" });
  transforms(opened.program, failing);
  return { page: opened.page, p: opened.program };
}

const active = (page: Page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.className || document.activeElement?.tagName);
const activeEntry = (page: Page) => page.locator(".popup-search").getAttribute("aria-activedescendant");
const shown = async (page: Page) => page.locator(".transform-view:not(.transform-view--pending)").waitFor();
const previewed = (page: Page) => page.locator(".transform-view__preview:not(.transform-view__preview--waiting)").waitFor();
const argsOf = (p: PopupProgram, command: string) => p.fake.calls(command).map((c) => c.args);

describe("the transform view in the popup", () => {
  it.each(kViewLooks)("opens on the selected clip with Tab, %s %s", async (theme, language) => {
    const { page } = await openViews({ clips: viewsHistory() }, [theme, language]);
    await page.keyboard.press("Tab");
    await shown(page);
    await previewed(page);
    const search = page.locator(".popup-search");
    expect(await search.getAttribute("aria-controls")).toBe("popup-transforms");
    expect(await activeEntry(page)).toBe("popup-transform-upper");
    expect(await page.locator(".popup-list").isHidden()).toBe(true);
    await shot(page, `popup-transform-text-${theme}-${language}`);
    await axe(page, `popup transform ${theme} ${language}`);
    if ((theme === "light" && language === "en") || (theme === "dark" && language === "de")) {
      // The other clips' looks: a picture's failed recognition, a masked clip, a QR picture.
      await page.keyboard.type("qr");
      await page.keyboard.press("ArrowDown");
      await page.locator(".transform-view__preview--picture img").waitFor();
      await shot(page, `popup-transform-qr-${theme}-${language}`);
      await axe(page, `popup transform qr ${theme} ${language}`);
      for (const [row, name] of [
        [1, "picture"],
        [2, "masked"],
      ] as const) {
        await page.keyboard.press("Escape");
        await page.locator(".popup-list").waitFor();
        await page.keyboard.press("ArrowDown");
        await expect.poll(() => page.locator("#popup-clips [aria-selected=true]").getAttribute("aria-posinset")).toBe(String(row + 1));
        await page.keyboard.press("Tab");
        await shown(page);
        await previewed(page);
        await shot(page, `popup-transform-${name}-${theme}-${language}`);
        await axe(page, `popup transform ${name} ${theme} ${language}`);
      }
      expect(await page.locator(".transform-view__note").isVisible()).toBe(true);
    }
  });

  it.each(["page", "captured"] as const)("goes by keyboard, keys %s: filter, move, Enter and Alt+digit paste, Escape back to the list", async (mode) => {
    const { page, p } = await openViews({ clips: viewsHistory() });
    const key = async (press: string, fields: { key: string; code: string; altKey?: boolean }) => {
      if (mode === "page") return page.keyboard.press(press);
      p.fake.emit("popup", "popup:key", { ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, repeat: false, ...fields });
      await page.waitForTimeout(30);
    };
    if (mode === "captured") {
      p.fake.emit("popup", "popup:capturing", true);
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    }
    await key("ArrowDown", { key: "ArrowDown", code: "ArrowDown" });
    await key("ArrowUp", { key: "ArrowUp", code: "ArrowUp" });
    await key("Tab", { key: "Tab", code: "Tab" });
    await shown(page);
    for (const c of "low") await key(c, { key: c, code: `Key${c.toUpperCase()}` });
    await expect.poll(() => page.locator("#popup-transforms [role=option]").allTextContents()).toEqual(["1lowercase"]);
    await expect.poll(() => page.locator(".popup-search").inputValue()).toBe("low");
    await previewed(page);
    await key("Enter", { key: "Enter", code: "Enter" });
    await expect.poll(() => argsOf(p, "paste_text")).toEqual([{ text: "lower: hello world", sourceClipId: p.clips[0].id }]);
    for (let n = 0; n < 3; n++) await key("Backspace", { key: "Backspace", code: "Backspace" });
    await expect.poll(() => activeEntry(page)).toBe("popup-transform-upper");
    await key("ArrowDown", { key: "ArrowDown", code: "ArrowDown" });
    expect(await activeEntry(page)).toBe("popup-transform-lower");
    await previewed(page);
    await key("Alt+Digit1", { key: "1", code: "Digit1", altKey: true });
    await expect.poll(() => argsOf(p, "paste_text").length).toBe(2);
    expect(argsOf(p, "paste_text")[1]).toEqual({ text: "upper: hello world", sourceClipId: p.clips[0].id });
    await key("Escape", { key: "Escape", code: "Escape" });
    await page.locator(".popup-list").waitFor();
    expect(await page.locator(".transform-view").count()).toBe(0);
    expect(await page.locator(".popup-search").getAttribute("aria-controls")).toBe("popup-clips");
    expect(await page.locator("#popup-clips [aria-selected=true]").getAttribute("aria-posinset")).toBe("1");
  });

  it("does nothing on Enter while the selected preview failed, and opens from nothing in an empty history", async () => {
    const { page, p } = await openViews({ clips: viewsHistory() }, ["light", "en"], ["upper"]);
    await page.keyboard.press("Tab");
    await shown(page);
    await page.locator(".transform-view__preview--error").waitFor();
    expect(await page.locator(".transform-view__preview--error").textContent()).toBe("Could not transform – please try again");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Alt+Digit1");
    await page.waitForTimeout(100);
    expect(argsOf(p, "paste_text")).toEqual([]);
    await context?.close();
    await p.close();

    const empty = await openViews({ clips: [] });
    await empty.page.locator(".popup-empty").waitFor();
    await empty.page.keyboard.press("Tab");
    await shown(empty.page);
    expect(await empty.page.locator("#popup-transforms [role=option]").allTextContents()).toEqual(["1Generate GUID"]);
    await previewed(empty.page);
    await empty.page.keyboard.press("Enter");
    await expect.poll(() => argsOf(empty.p, "paste_text")).toEqual([{ text: "3f2b8c1e-5d4a-4c3b-9a8e-1f2d3c4b5a69", sourceClipId: null }]);
  });
});

/** Shift+Tab from the search box walks back to the filter button. */
async function toFilterButton(page: Page) {
  await page.locator(".popup-search").focus();
  for (let n = 0; n < 8 && !(await page.evaluate(() => document.activeElement?.classList.contains("filter-button"))); n++) await page.keyboard.press("Shift+Tab");
  expect(await page.evaluate(() => document.activeElement?.classList.contains("filter-button"))).toBe(true);
}

describe("the filter panel in the popup", () => {
  it.each(kViewLooks)("opens from its button, %s %s", async (theme, language) => {
    const { page } = await openViews({ clips: viewsHistory(), windowsHistory: 2 }, [theme, language]);
    await toFilterButton(page);
    await page.keyboard.press("Enter");
    await page.locator(".list-options__panel").waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.tagName)).toBe("SELECT");
    await shot(page, `popup-filters-${theme}-${language}`);
    await axe(page, `popup filters ${theme} ${language}`);
  });

  it("filters by keyboard: the source, the time and the kind, Escape back to its button", async () => {
    const { page, p } = await openViews({ clips: viewsHistory() });
    await toFilterButton(page);
    await page.keyboard.press("Enter");
    await page.locator(".list-options__panel").waitFor();
    expect(await page.locator(".filter-button").getAttribute("aria-label")).toBe(null);
    expect(await page.locator(".filter-button").textContent()).toBe("Filter");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Any time");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("All kinds");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => page.locator(".filter-button").textContent()).toContain("Filter (2 active)");
    const last = () => p.fake.calls("query_clips").at(-1)?.args.query as Record<string, unknown>;
    await expect.poll(() => last().kind).toBe("text");
    expect(typeof last().since).toBe("string");
    expect(await page.locator(".filter-button").getAttribute("title")).toBe("Filter, 2 active (Ctrl+Tab)");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator(".list-options__panel").count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.classList.contains("filter-button"))).toBe(true);
    // Escape on the page now resets the filters, as the list's dismiss key does.
    await page.locator(".popup-list__scroll").focus();
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator(".filter-button").textContent()).toBe("Filter");
  });

  it("a press outside only closes it and still gives the popup the keyboard", async () => {
    const more = Array.from({ length: 4 }, (_, n) => clip({ preview: `more ${n}`, ageMinutes: 10 + n }));
    const { page, p } = await openViews({ clips: [...viewsHistory(), ...more] });
    await page.locator(".filter-button").click();
    await page.locator(".list-options__panel").waitFor();
    const presses = p.fake.calls("popup_pointer_down").length;
    const row = (await page.locator(".clip-row").nth(6).boundingBox())!;
    await page.mouse.click(row.x + 40, row.y + row.height / 2);
    await expect.poll(() => page.locator(".list-options__panel").count()).toBe(0);
    expect(p.fake.calls("popup_pointer_down").length).toBe(presses + 1);
    expect(await page.locator("#popup-clips [aria-selected=true]").getAttribute("aria-posinset")).toBe("1");
    expect(p.fake.calls("paste_clip")).toEqual([]);
  });

  it("closes to the search box on the program's Escape while the keys are captured", async () => {
    const { page, p } = await openViews({ clips: viewsHistory() });
    await page.locator(".filter-button").click();
    await page.locator(".list-options__panel").waitFor();
    p.fake.emit("popup", "popup:capturing", true);
    p.fake.emit("popup", "popup:key", { key: "ArrowDown", code: "ArrowDown", ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, repeat: false });
    p.fake.emit("popup", "popup:key", { key: "Escape", code: "Escape", ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, repeat: false });
    await expect.poll(() => page.locator(".list-options__panel").count()).toBe(0);
    expect(await page.locator(".popup-search").getAttribute("placeholder")).toBe("Search clipboard");
    expect(await page.locator("#popup-clips [aria-selected=true]").getAttribute("aria-posinset")).toBe("1");
  });
});

describe("the placing panel in the popup", () => {
  const kState = {
    popup: "focus",
    popupFallback: "topRight",
    queue: { atPopup: true, spot: "rightTop" },
    popupMonitor: { monitor: "activeWindow", fixedMonitor: null },
    queueMonitor: { monitor: "activeWindow", fixedMonitor: null },
    queueList: { margin: 40, above: 40, below: 40 },
  };
  const placing = async (look: readonly [string, string] = ["light", "en"]) => {
    const opened = await openViews({ clips: viewsHistory() }, look);
    opened.p.fake
      .answer("popup_placing_state", { value: kState })
      .answer("popup_placing_size", { value: { width: 400, height: 530 } })
      .answer("popup_placing_resize", (a) => ({ width: 400 + Number(a.widthBy), height: 530 + Number(a.heightBy) }))
      .answer("popup_placing_choose", { value: null })
      .answer("popup_save_position", { value: null })
      .answer("popup_cancel_placing", { value: null })
      .answer("monitor_list", { value: [{ id: "m1", name: "Built-in", internal: true, primary: true, bounds: { x: 0, y: 0, width: 1920, height: 1080 } }] });
    opened.p.fake.emit("popup", "popup:placing", true);
    await opened.page.locator(".popup-placing .screen-places [aria-checked=true]").waitFor();
    return opened;
  };

  it.each(kViewLooks)("stands in for the page while placing, %s %s", async (theme, language) => {
    const { page } = await placing([theme, language]);
    await expect.poll(() => page.locator(".popup-placing__size").textContent()).toBe("400 × 530");
    await shot(page, `popup-placing-${theme}-${language}`);
    await axe(page, `popup placing ${theme} ${language}`);
  });

  it("goes by keyboard: arrows resize, Tab to the places, Enter saves, Escape cancels; the page comes back", async () => {
    const { page, p } = await placing();
    await expect.poll(() => active(page)).toContain("placing-frame");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => argsOf(p, "popup_placing_resize")).toEqual([{ widthBy: 1, heightBy: 0 }]);
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-choice"))).toBe("focus");
    await page.keyboard.press("Shift+ArrowLeft");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-choice"))).toBe("topRight");
    await page.keyboard.press("Enter");
    await expect.poll(() => argsOf(p, "popup_placing_choose")).toEqual([{ placement: "topRight", fallback: null }]);
    await page.locator(".placing-frame").focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => argsOf(p, "popup_save_position").length).toBe(1);
    await page.keyboard.press("Escape");
    await expect.poll(() => argsOf(p, "popup_cancel_placing").length).toBe(1);
    p.fake.emit("popup", "popup:placing", false);
    await page.locator(".popup-list").waitFor();
    expect(await page.locator(".popup-placing").count()).toBe(0);
    expect(argsOf(p, "popup_placing_resize")).toHaveLength(1);
  });
});
