// The popup page in headless Chromium with a scripted program behind the loopback wire: the list
// with its sections and rows in both themes and languages, every footer mode, the edit card and
// the toast line, screenshotted and checked for accessibility; the keyboard alone, once with the
// page focused and once with the keys the program captures arriving as `popup:key`.

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import type { HereRecord } from "../../web/src/windows/popup/popup_model";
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
