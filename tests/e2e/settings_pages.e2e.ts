// The shortcuts, transforms, privacy and appearance pages of the main window in headless
// Chromium, against a scripted program that gives the commands' documented answers: keyboard and
// mouse, both themes and languages, screenshots and the accessibility check.

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { FakeProgram } from "./fake_program";
import { shotView } from "./page_fixtures";
import { axe, kDist, launchSheetBrowser, settingsView, shot } from "./sheet_harness";

let browser: Browser;
let program: FakeProgram;
let stored: Record<string, unknown>;
let view: Record<string, unknown>;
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
});

interface OpenOptions {
  section: string;
  language?: string;
  dark?: boolean;
  settings?: Record<string, unknown>;
  view?: Record<string, unknown>;
  script?: (program: FakeProgram) => void;
  viewport?: { width: number; height: number };
  query?: Record<string, string>;
}

const entry = (id: string, category: string, input: string, key = id) => ({ id, category, input, i18nKey: `transform.${key}`, editsText: input === "text" });

/** Part of the program's catalogue, in its order. */
export const kCatalogue = [
  entry("upper", "casing", "text", "uppercase"),
  entry("lower", "casing", "text", "lowercase"),
  entry("plainText", "casing", "text"),
  entry("trimLines", "lines", "text"),
  entry("sortLines", "lines", "text"),
  entry("numberLines", "lines", "text"),
  entry("jsonPretty", "structured", "text", "formatJson"),
  entry("base64Encode", "encoding", "text"),
  entry("qrEncode", "image", "text"),
  entry("sha256", "generators", "text", "hashSha256"),
  entry("ocrText", "image", "image"),
  entry("qrRead", "image", "image"),
  entry("pathsFull", "files", "files"),
  entry("pathsName", "files", "files"),
  entry("newGuid", "generators", "nothing"),
];

async function openPage(options: OpenOptions): Promise<Page> {
  program = await FakeProgram.start(kDist);
  stored = { theme: "system", language: options.language ?? "en", accent: "quillmere", ...options.settings };
  view = { systemBackdrop: false, ruleTemplates: [], keyDefaults: {}, hotkeyConflicts: [], winV: { route: "hotkey", explorerRestartPending: false }, ...options.view };
  const answer = () => ({ ...settingsView(stored), ...view });
  program
    .answer("get_settings", answer)
    .answer("save_settings", (args) => {
      const sent = args.settings as Record<string, unknown>;
      for (const key of args.changed as string[]) stored[key] = sent[key];
      program.emit(null, "settings:changed", answer());
      return answer();
    })
    .answer("app_capabilities", { value: { channel: "beta", sync: false } })
    .answer("theme_current", { value: { dark: options.dark === true, backdrop: "none", windowsBorder: false } })
    .answer("plugin:app|version", { value: "0.2.4" })
    .answer("plugin:window|is_maximized", { value: false })
    .answer("welcome_pending", { value: false })
    .answer("update_status", { value: { state: "idle" } })
    .answer("popup_placing_state", { value: false })
    .answer("transform_list", { value: kCatalogue });
  options.script?.(program);
  context = await browser.newContext({ locale: "en-US", viewport: options.viewport ?? { width: 1100, height: 760 }, colorScheme: options.dark ? "dark" : "light" });
  const page = await context.newPage();
  await page.goto(program.pageAddress("settings", "index.html", { section: options.section, ...options.query }));
  await page.locator(".settings-content .settings-page__title").waitFor();
  await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(options.language ?? "en");
  return page;
}

/** What each save changed, key by key. */
const saves = () => program.calls("save_settings").map((c) => Object.fromEntries((c.args.changed as string[]).map((key) => [key, (c.args.settings as Record<string, unknown>)[key]])));
const activeName = (page: Page) => page.evaluate(() => (document.activeElement as HTMLElement | null)?.getAttribute("aria-label") ?? document.activeElement?.textContent?.trim() ?? "");

const kLooks = [
  ["light", "en"],
  ["dark", "en"],
  ["light", "de"],
  ["dark", "de"],
] as const;

describe("the appearance page", () => {
  it.each(kLooks)("%s, %s: tiles, accent and language look right and pass the accessibility check", async (theme, language) => {
    const page = await openPage({ section: "appearance", language, dark: theme === "dark", view: { systemBackdrop: true } });
    await page.locator(".theme-tile").first().waitFor();
    await shot(page, `settings-appearance-${theme}-${language}`);
    await axe(page, `settings-appearance-${theme}-${language}`);
  });

  it("arrow keys move and pick the theme; the language options read in their own language; Mica writes its value", async () => {
    const page = await openPage({ section: "appearance", view: { systemBackdrop: true } });
    const system = page.getByRole("radio", { name: "System" });
    await system.focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(saves).toEqual([{ theme: "light" }]);
    expect(await activeName(page)).toBe("Light");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(saves).toEqual([{ theme: "light" }, { theme: "system" }]);
    // Only the checked tile is in the tab order.
    expect(await page.locator('.theme-tile[tabindex="0"]').count()).toBe(1);

    const german = page.locator('.lang-option[lang="de"]');
    expect(await german.textContent()).toBe("Deutsch");
    await page.getByRole("switch", { name: "Mica" }).click();
    await expect.poll(() => saves().at(-1)).toEqual({ windowBackdrop: "mica" });
    await german.click();
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe("de");
    expect(await page.locator('.lang-option[lang="en"]').textContent()).toBe("English");
  });

  it("without Mica support neither the row nor its search entry exists", async () => {
    const page = await openPage({ section: "appearance" });
    await page.locator(".theme-tile").first().waitFor();
    expect(await page.locator('[data-search-id="appearance.backdrop"]').count()).toBe(0);
    await page.keyboard.press("Control+KeyF");
    await page.keyboard.type("mica");
    await page.locator(".settings-search[role='dialog']").getByRole("status").filter({ hasText: "No matches" }).waitFor();
  });
});

describe("the transforms page", () => {
  const row = (page: Page, id: string) => page.locator(`[data-search-id="transform.${id}"]`);

  it.each(kLooks)("%s, %s: pinned list, kinds and quick transforms look right and pass the accessibility check", async (theme, language) => {
    const page = await openPage({
      section: "transforms",
      language,
      dark: theme === "dark",
      settings: { pinnedTransforms: ["sortLines", "upper"], hiddenTransforms: ["lower", "numberLines"], quickTransforms: { text: "upper" } },
    });
    await row(page, "upper").waitFor();
    await shot(page, `settings-transforms-${theme}-${language}`);
    await axe(page, `settings-transforms-${theme}-${language}`);
  });

  it("hiding a pinned transform unpins it in the same save; pinning a hidden one shows it", async () => {
    const page = await openPage({ section: "transforms", settings: { pinnedTransforms: ["upper", "sortLines"], hiddenTransforms: ["lower"] } });
    await row(page, "upper").getByRole("switch", { name: "UPPERCASE" }).click();
    await expect.poll(saves).toEqual([{ hiddenTransforms: ["lower", "upper"], pinnedTransforms: ["sortLines"] }]);
    expect(await row(page, "upper").getAttribute("class")).toContain("transforms-row--off");
    // The pin of a hidden transform explains itself and does nothing.
    const pin = row(page, "lower").getByRole("button", { name: "Pin: lowercase" });
    expect(await pin.getAttribute("aria-disabled")).toBe("true");
    expect(await pin.getAttribute("title")).toBe("Turn it on to pin it");
    await row(page, "lower").getByRole("switch", { name: "lowercase" }).click();
    await expect.poll(() => saves().at(-1)).toEqual({ hiddenTransforms: ["upper"] });
    await row(page, "lower").getByRole("button", { name: "Pin: lowercase" }).click();
    await expect.poll(() => saves().at(-1)).toEqual({ pinnedTransforms: ["sortLines", "lower"] });
    await page.getByRole("button", { name: "Show all" }).click();
    await expect.poll(() => saves().at(-1)).toEqual({ hiddenTransforms: [] });
    expect(await page.getByRole("button", { name: "Show all" }).isDisabled()).toBe(true);
  });

  it("moving a pinned transform while the filter hides its neighbour passes the next visible one only", async () => {
    const page = await openPage({ section: "transforms", settings: { pinnedTransforms: ["trimLines", "upper", "sortLines", "numberLines"] } });
    await page.getByRole("searchbox", { name: "Search transforms" }).fill("lines");
    const pinned = page.locator(".transforms-pinned-row");
    await expect.poll(() => pinned.allTextContents().then((all) => all.length)).toBe(3);
    await page.getByRole("button", { name: "Move down: Trim lines" }).click();
    await expect.poll(saves).toEqual([{ pinnedTransforms: ["upper", "sortLines", "trimLines", "numberLines"] }]);
    // Escape empties the filter; the whole list shows again.
    await page.getByRole("searchbox", { name: "Search transforms" }).press("Escape");
    await expect.poll(() => pinned.count()).toBe(4);
  });

  it("typing a category name keeps its whole section; the count says how many match", async () => {
    const page = await openPage({ section: "transforms" });
    await page.getByRole("searchbox", { name: "Search transforms" }).fill("lines");
    const names = page.locator(".transforms-row .row-card__title");
    await expect.poll(() => names.allTextContents()).toEqual(["Trim lines", "Sort lines", "Number lines"]);
    expect(await page.locator(".transforms-count").textContent()).toBe("3 of 15 match");
    await page.getByRole("searchbox", { name: "Search transforms" }).fill("zzz");
    await page.getByText("No matching transform").waitFor();
  });

  it("without quickTransforms the text kind's quick one is plainText; a click sets another at once and a failure takes it back", async () => {
    const page = await openPage({ section: "transforms", script: (p) => p.hold("transform_quick_set") });
    const plain = row(page, "plainText").getByRole("button", { name: "Quick transform: Without formatting" });
    expect(await plain.getAttribute("aria-pressed")).toBe("true");
    expect(await plain.getAttribute("title")).toBe("Quick transform (Ctrl+Shift+Enter)");
    const upper = row(page, "upper").getByRole("button", { name: "Quick transform: UPPERCASE" });
    expect(await upper.getAttribute("title")).toBe("Set as quick transform");
    program.answer("transform_quick_set", { error: "settings could not be saved" });
    await upper.click();
    await expect.poll(() => upper.getAttribute("aria-pressed")).toBe("true");
    expect(await plain.getAttribute("aria-pressed")).toBe("false");
    expect(program.calls("transform_quick_set").map((c) => c.args)).toEqual([{ kind: "text", id: "upper" }]);
    program.release("transform_quick_set");
    await expect.poll(() => plain.getAttribute("aria-pressed")).toBe("true");
    // A generator has no quick transform.
    expect(await row(page, "newGuid").locator(".transforms-quick").count()).toBe(0);
  });

  it("typing a filter unfolds every kind the user folded", async () => {
    const page = await openPage({ section: "transforms" });
    const text = page.getByRole("button", { name: /^Text/ });
    await text.click();
    expect(await text.getAttribute("aria-expanded")).toBe("false");
    await page.getByRole("searchbox", { name: "Search transforms" }).fill("upper");
    await expect.poll(() => text.getAttribute("aria-expanded")).toBe("true");
  });

  it("by keyboard: the row's menu key opens its menu, which pins it", async () => {
    const page = await openPage({ section: "transforms" });
    await row(page, "sortLines").focus();
    await page.keyboard.press("Shift+F10");
    const menu = page.getByRole("group", { name: "Sort lines" });
    await menu.waitFor();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect.poll(saves).toEqual([{ pinnedTransforms: ["sortLines"] }]);
  });

  it("a failed load offers to load again", async () => {
    const page = await openPage({ section: "transforms", script: (p) => p.answer("transform_list", { error: "busy" }) });
    await page.getByRole("alert").filter({ hasText: "Could not load transforms" }).waitFor();
    program.answer("transform_list", { value: kCatalogue });
    await page.getByRole("button", { name: "Reload transforms" }).click();
    await row(page, "upper").waitFor();
  });
});

const kTemplates = [
  { id: "apiKey", pattern: "(?i)api[_-]?key\\s*[:=]\\s*\\S+" },
  { id: "creditCard", pattern: "\\b(?:\\d[ -]?){13,19}\\b" },
  { id: "email", pattern: "[\\w.+-]+@[\\w-]+\\.[\\w.]+" },
];

/** The privacy page's commands with their documented answers. */
function scriptPrivacy(p: FakeProgram, options: { history?: Record<string, unknown> | { error: string }; matches?: Record<string, unknown> } = {}) {
  p.answer("clipboard_history_state", "error" in (options.history ?? {}) ? (options.history as { error: string }) : { value: { enabled: true, managed: false, cloud: true, ...options.history } })
    .answer("clipboard_history_set", (args) => ({ enabled: args.enabled, managed: false, cloud: true }))
    .answer("privacy_app_suggestions", {
      value: [
        { name: "KeePassXC.exe", iconId: null, open: true },
        { name: "notepad.exe", iconId: null, open: true },
        { name: "1Password.exe", iconId: null, open: false },
        { name: "Bitwarden.exe", iconId: null, open: false },
      ],
    })
    .answer("app_icons", { value: [] })
    .answer("site_icons_kept", { value: {} })
    .answer("privacy_rule_check", (args) => (String(args.pattern).includes("(?<=") ? "lookAround" : String(args.pattern).includes("(") && !String(args.pattern).includes(")") ? "bracket" : null))
    .answer("rule_matches_existing", { value: { history: 3, saved: 2, maskable: 5, ...options.matches } })
    .answer("rule_apply_existing", (args) => ({ changed: args.action === "mask" ? 5 : args.includeSaved ? 5 : 3, undoable: args.action === "mask" ? 0 : 3, undoUntil: Date.now() + 60_000 }))
    .answer("undo_delete", { value: { restored: 3, failed: 0 } });
}

async function openPrivacy(options: Partial<OpenOptions> & { history?: Record<string, unknown> | { error: string }; matches?: Record<string, unknown> } = {}) {
  const page = await openPage({
    section: "privacy",
    ...options,
    view: { ruleTemplates: kTemplates, managedExcludedApps: [], ...options.view },
    script: (p) => {
      scriptPrivacy(p, options);
      options.script?.(p);
    },
  });
  await page.locator('[data-search-id="privacy.siteIcons"]').waitFor();
  return page;
}

const unfold = async (page: Page, name: RegExp) => {
  const header = page.getByRole("button", { name });
  if ((await header.getAttribute("aria-expanded")) !== "true") await header.click();
};

describe("the privacy page", () => {
  it.each(kLooks)("%s, %s: the page and the rule banner look right and pass the accessibility check", async (theme, language) => {
    const page = await openPrivacy({
      language,
      dark: theme === "dark",
      settings: { excludedApps: [{ name: "KeePass.exe" }], excludedSites: ["bank.example"], rules: [{ pattern: "secret-\\d+", note: "", action: "discard" }] },
      view: { managedExcludedApps: ["Vault.exe"] },
    });
    await page.locator('[data-search-id="privacy.windowsHistory"]').waitFor();
    await shot(page, `settings-privacy-${theme}-${language}`);
    await axe(page, `settings-privacy-${theme}-${language}`);
    await page.locator(".privacy-page .expander__header").nth(2).click();
    const field = page.locator(".rule-field");
    await field.fill("token=\\w+");
    await field.press("Enter");
    await page.locator(".rule-existing").waitFor();
    await page.locator(".rule-existing").scrollIntoViewIfNeeded();
    await shotView(page, `settings-privacy-banner-${theme}-${language}`);
    await axe(page, `settings-privacy-banner-${theme}-${language}`);
  });

  it("Notepad.EXE counts as notepad; a managed app is shown once; the combobox keys hold", async () => {
    const page = await openPrivacy({ settings: { excludedApps: [{ name: "notepad" }] }, view: { managedExcludedApps: ["Vault.exe", "vault", "NOTEPAD.exe"] } });
    await unfold(page, /Excluded applications/);
    // Vault once; the managed Notepad is the user's own already.
    expect(await page.locator("#privacy-apps .row-card__title").allTextContents()).toEqual(["Vault.exe", "notepad"]);
    expect(await page.getByRole("button", { name: /Excluded applications/ }).textContent()).toContain("2 applications");
    const field = page.getByRole("combobox", { name: "Add application, e.g. KeePass …" });
    await field.fill("Notepad.EXE");
    await field.press("Escape");
    await field.press("Enter");
    await page.getByRole("alert").filter({ hasText: "Already in the list" }).waitFor();
    expect(saves()).toEqual([]);

    // The list: open programs first, listed ones left out; ArrowUp goes back to no choice.
    await field.fill("");
    await field.press("Escape");
    await field.press("ArrowDown");
    const listbox = page.getByRole("listbox", { name: "Suggested applications" });
    await listbox.waitFor();
    expect(await listbox.getByRole("option").allTextContents()).toEqual(["KeePassXC.exe", "1Password.exe", "Bitwarden.exe"]);
    await field.press("ArrowDown");
    await field.press("ArrowDown");
    expect(await field.getAttribute("aria-activedescendant")).toBe("privacy-app-suggestions-1");
    await field.press("ArrowDown");
    await field.press("ArrowDown");
    expect(await field.getAttribute("aria-activedescendant")).toBe("privacy-app-suggestions-2");
    await field.press("ArrowUp");
    await field.press("ArrowUp");
    await field.press("ArrowUp");
    expect(await field.getAttribute("aria-activedescendant")).toBeNull();
    // Escape closes the list and goes no further.
    await field.press("Escape");
    expect(await field.getAttribute("aria-expanded")).toBe("false");
    expect(await page.getByRole("button", { name: /Excluded applications/ }).getAttribute("aria-expanded")).toBe("true");
    await field.press("ArrowDown");
    await field.press("ArrowDown");
    await field.press("Enter");
    await expect.poll(saves).toEqual([{ excludedApps: [{ name: "notepad" }, { name: "KeePassXC.exe" }] }]);
    await expect.poll(() => field.inputValue()).toBe("");
    expect(program.calls("privacy_app_suggestions").length).toBeGreaterThanOrEqual(2);
  });

  it.each([
    ["an HTTPS address with www, port and path adds only its host", "https://www.Bank.example:8443/login?next=1", "bank.example"],
    ["a user part is dropped", "http://anna@mail.example/inbox", "mail.example"],
    ["a single label typed with the scheme", "https://intranet/", "intranet"],
  ])("websites: %s", async (_, typed, site) => {
    const page = await openPrivacy();
    await unfold(page, /Excluded websites/);
    const field = page.getByRole("textbox", { name: "Add website, e.g. bank.com …" });
    await field.fill(typed);
    await field.press("Enter");
    await expect.poll(saves).toEqual([{ excludedSites: [site] }]);
    await expect.poll(() => field.inputValue()).toBe("");
  });

  it("websites: a single label without the scheme is refused; a listed one says so; 500 sites disable Add", async () => {
    const page = await openPrivacy({ settings: { excludedSites: ["bank.example"] } });
    await unfold(page, /Excluded websites/);
    const field = page.getByRole("textbox", { name: "Add website, e.g. bank.com …" });
    await field.fill("intranet");
    await field.press("Enter");
    await page.getByRole("alert").filter({ hasText: "Not a website. Enter an address like bank.com." }).waitFor();
    await field.fill("www.bank.example");
    await field.press("Enter");
    await page.getByRole("alert").filter({ hasText: "Already in the list" }).waitFor();
    expect(saves()).toEqual([]);
    stored.excludedSites = Array.from({ length: 500 }, (_, i) => `site${i}.example`);
    program.emit(null, "settings:changed", { ...settingsView(stored), ...view });
    const add = page.locator("#privacy-sites .privacy-add").getByRole("button", { name: "Add" });
    await expect.poll(() => add.isDisabled()).toBe(true);
    expect(await add.getAttribute("title")).toBe("At most 500 websites");
  });

  it("removal offers Undo, also by Ctrl+Z; Undo after the entry was added again does nothing", async () => {
    const page = await openPrivacy({ settings: { excludedSites: ["a.example", "b.example", "c.example"] } });
    await unfold(page, /Excluded websites/);
    await page.getByRole("button", { name: "Remove b.example" }).click();
    await page.locator(".toast").filter({ hasText: "Removed" }).waitFor();
    await expect.poll(() => stored.excludedSites).toEqual(["a.example", "c.example"]);
    // Ctrl+Z counts outside text fields.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("Control+KeyZ");
    await expect.poll(() => stored.excludedSites).toEqual(["a.example", "b.example", "c.example"]);

    await page.getByRole("button", { name: "Remove a.example" }).click();
    await expect.poll(() => stored.excludedSites).toEqual(["b.example", "c.example"]);
    const field = page.getByRole("textbox", { name: "Add website, e.g. bank.com …" });
    await field.fill("a.example");
    await field.press("Enter");
    await expect.poll(() => stored.excludedSites).toEqual(["b.example", "c.example", "a.example"]);
    const count = saves().length;
    await page.locator(".toast").getByRole("button", { name: "Undo" }).click();
    await page.waitForTimeout(100);
    expect(saves()).toHaveLength(count);
    expect(stored.excludedSites).toEqual(["b.example", "c.example", "a.example"]);
  });

  it("rules: a bad pattern says why; a template off and on again leaves one rule at the end", async () => {
    const page = await openPrivacy({
      settings: { rules: [{ pattern: kTemplates[2].pattern, note: "Email addresses", action: "mask" }, { pattern: "secret", note: "", action: "discard" }] },
      matches: { history: 0, saved: 0, maskable: 0 },
    });
    await unfold(page, /Filter rules/);
    const field = page.getByRole("textbox", { name: "Regular expression …" });
    await field.fill("(?<=a)b");
    await field.press("Enter");
    await page.getByRole("alert").filter({ hasText: "Look-around is not supported." }).waitFor();
    expect(saves()).toEqual([]);

    await unfold(page, /Templates/);
    const email = page.getByRole("switch", { name: "Email addresses" });
    expect(await email.getAttribute("aria-checked")).toBe("true");
    await email.click();
    await expect.poll(() => stored.rules).toEqual([{ pattern: "secret", note: "", action: "discard" }]);
    await email.click();
    await expect.poll(() => stored.rules).toEqual([
      { pattern: "secret", note: "", action: "discard" },
      { pattern: kTemplates[2].pattern, note: "Email addresses", action: "mask" },
    ]);
    // A template's rule reads as its name, with the pattern as tooltip.
    expect(await page.locator(".rule-name").getAttribute("title")).toBe(kTemplates[2].pattern);
    expect(await page.getByRole("button", { name: /Filter rules/ }).textContent()).toContain("2 rules · 1 of 3 templates");
  });

  it("rules: one matching only saved clips disables Delete, offers Also delete saved after asking; Do nothing is the suggestion", async () => {
    const page = await openPrivacy({ matches: { history: 0, saved: 2, maskable: 2 } });
    await unfold(page, /Filter rules/);
    const field = page.getByRole("textbox", { name: "Regular expression …" });
    await field.fill("invoice-\\d+");
    await field.press("Enter");
    const banner = page.locator(".rule-existing");
    await banner.waitFor();
    expect(await banner.textContent()).toContain("2 existing clips match this rule");
    expect(program.calls("rule_matches_existing").map((c) => c.args)).toEqual([{ rule: { pattern: "invoice-\\d+", note: "", action: "discard" } }]);
    const del = banner.getByRole("button", { name: "Delete", exact: true });
    expect(await del.isDisabled()).toBe(true);
    expect(await del.getAttribute("title")).toBe("Only saved clips match");
    await expect.poll(() => activeName(page)).toBe("Do nothing");
    await banner.getByRole("button", { name: "Also delete saved" }).click();
    const ask = page.getByRole("dialog", { name: "Also delete saved clips?" });
    await ask.waitFor();
    expect(await ask.textContent()).toContain("2 of the matching clips are saved.");
    await ask.getByRole("button", { name: "Delete" }).click();
    await page.locator(".toast").filter({ hasText: "5 clips deleted" }).waitFor();
    expect(program.calls("rule_apply_existing").map((c) => c.args)).toEqual([{ rule: { pattern: "invoice-\\d+", note: "", action: "discard" }, action: "discard", includeSaved: true }]);
    expect(await banner.count()).toBe(0);
    await page.locator(".toast").getByRole("button", { name: "Undo" }).click();
    await page.locator(".toast").filter({ hasText: "3 clips restored" }).waitFor();
  });

  it("rules: changing a rule to Mask asks again and suggests Mask; the banner goes with its rule", async () => {
    const page = await openPrivacy({ settings: { rules: [{ pattern: "secret", note: "mine", action: "discard" }] }, matches: { history: 3, saved: 0, maskable: 3 } });
    await unfold(page, /Filter rules/);
    await page.getByRole("combobox", { name: "Action for secret" }).selectOption("mask");
    await expect.poll(() => stored.rules).toEqual([{ pattern: "secret", note: "mine", action: "mask" }]);
    const banner = page.locator(".rule-existing");
    await banner.waitFor();
    await expect.poll(() => activeName(page)).toBe("Mask");
    expect(await banner.getByRole("button", { name: "Also delete saved" }).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "Remove secret" }).click();
    await expect.poll(() => banner.count()).toBe(0);
  });

  it("rules: a check answered after the text was edited is dropped; a listed pattern just empties the field", async () => {
    const page = await openPrivacy({ settings: { rules: [{ pattern: "secret", note: "", action: "discard" }] }, script: (p) => p.hold("privacy_rule_check") });
    await unfold(page, /Filter rules/);
    const field = page.getByRole("textbox", { name: "Regular expression …" });
    await field.fill("token");
    await field.press("Enter");
    await expect.poll(() => program.calls("privacy_rule_check").length).toBe(1);
    await field.fill("token2");
    program.release("privacy_rule_check");
    await page.waitForTimeout(100);
    expect(saves()).toEqual([]);
    expect(await field.inputValue()).toBe("token2");
    await field.fill(" secret ");
    await field.press("Enter");
    await expect.poll(() => field.inputValue()).toBe("");
    expect(saves()).toEqual([]);
  });

  it("applications: the pointer picks a suggestion and a click adds it", async () => {
    const page = await openPrivacy();
    await unfold(page, /Excluded applications/);
    const field = page.getByRole("combobox", { name: "Add application, e.g. KeePass …" });
    await field.click();
    const option = page.getByRole("option", { name: "Bitwarden.exe" });
    await option.hover();
    expect(await option.getAttribute("aria-selected")).toBe("true");
    await option.click();
    await expect.poll(saves).toEqual([{ excludedApps: [{ name: "Bitwarden.exe" }] }]);
    expect(await field.evaluate((el) => el === document.activeElement)).toBe(true);
  });

  it("the Windows history row: unknown state holds the switch; a refused write says so", async () => {
    let page = await openPrivacy({ history: { error: "registry unreadable" } });
    const row = page.locator('[data-search-id="privacy.windowsHistory"]');
    await row.waitFor();
    const toggle = row.getByRole("switch");
    expect(await toggle.getAttribute("aria-disabled")).toBe("true");
    expect(await toggle.getAttribute("title")).toBe("Could not read the Windows setting");
    await context?.close();
    context = null;
    await program.close();

    page = await openPrivacy({ history: { cloud: false }, script: (p) => p.answer("clipboard_history_set", { value: { enabled: true, managed: false, cloud: false } }) });
    const again = page.locator('[data-search-id="privacy.windowsHistory"]').getByRole("switch");
    await again.click();
    await page.getByRole("alert").filter({ hasText: "That did not work. Try again." }).waitFor();
    expect(program.calls("clipboard_history_set").map((c) => c.args)).toEqual([{ enabled: false }]);
    const handoff = page.getByRole("switch", { name: "Pass on to the cloud clipboard" });
    expect(await handoff.getAttribute("title")).toBe("The cloud clipboard is off in Windows");
  });

  it("500 websites and 200 applications: the sites' stored icons come in one request", async () => {
    const sites = Array.from({ length: 500 }, (_, i) => `site${i}.example`);
    const apps = Array.from({ length: 200 }, (_, i) => ({ name: `Program${i}.exe` }));
    const page = await openPrivacy({ settings: { excludedSites: sites, excludedApps: apps } });
    await unfold(page, /Excluded websites/);
    await unfold(page, /Excluded applications/);
    await expect.poll(() => page.locator("#privacy-sites .row-card").count()).toBe(500);
    await page.waitForTimeout(100);
    expect(program.calls("site_icons_kept").map((c) => (c.args.domains as string[]).length)).toEqual([500]);
    expect(program.calls("site_icons")).toEqual([]);
  });

  it("the intent to show the excluded sites unfolds, focuses and lights them", async () => {
    const page = await openPage({
      section: "privacy",
      settings: { excludedSites: Array.from({ length: 30 }, (_, i) => `site${i}.example`) },
      view: { ruleTemplates: kTemplates },
      script: (p) => scriptPrivacy(p),
      viewport: { width: 1000, height: 500 },
    });
    await page.getByRole("navigation", { name: "Settings" }).getByRole("button", { name: "General" }).click();
    await expect.poll(() => program.listeners("settings:navigate")).toContain("settings");
    program.emit("settings", "settings:navigate", { section: "privacy", intent: "showExcludedSites" });
    await page.locator(".privacy-part--lit").waitFor();
    expect(await page.getByRole("button", { name: /Excluded websites/ }).getAttribute("aria-expanded")).toBe("true");
    await expect.poll(() => activeName(page)).toMatch(/Excluded websites/);
    const top = await page.evaluate(() => {
      const part = document.querySelector(".privacy-part--lit")!.getBoundingClientRect().top;
      return Math.round(part - document.querySelector(".settings-content")!.getBoundingClientRect().top);
    });
    expect(Math.abs(top)).toBeLessThan(4);
    // The light goes after 2.6 s.
    await page.locator(".privacy-part--lit").waitFor({ state: "detached", timeout: 5000 });
  });
});

const kKeyDefaults = {
  hotkey: "Win+V",
  pasteNextHotkey: "Ctrl+Shift+V",
  copyToQueueHotkey: "Ctrl+Shift+C",
  cutToQueueHotkey: "Ctrl+Shift+X",
  openMainHotkey: "",
  fieldSearchHotkey: "",
  clipboardQuickHotkey: "Alt+Shift+V",
  fieldAcceptKey: "Tab",
  fieldToggleKey: "Ctrl+Space",
};
const kSlotKey: Record<string, string> = {
  popup: "hotkey",
  pasteNext: "pasteNextHotkey",
  copyToQueue: "copyToQueueHotkey",
  cutToQueue: "cutToQueueHotkey",
  openMain: "openMainHotkey",
  fieldSearch: "fieldSearchHotkey",
  clipboardQuick: "clipboardQuickHotkey",
};

interface KeysOptions extends Partial<OpenOptions> {
  /** The commit's status for a chord; registered otherwise. */
  status?: Record<string, string>;
  altGraph?: Record<string, unknown>;
}

/** The shortcuts page's commands as documented: a registered commit stores the chord and tells
 * every window; the view carries each chord's parts. */
async function openKeys(options: KeysOptions = {}) {
  const parts = () => Object.fromEntries(Object.keys(kKeyDefaults).map((key) => [`${key}Parts`, String(stored[key] ?? "") === "" ? [] : String(stored[key]).split("+")]));
  const changed = () => program.emit(null, "settings:changed", { ...settingsView(stored), ...view, ...parts() });
  const page = await openPage({
    section: "keys",
    ...options,
    settings: { ...kKeyDefaults, fieldSearchMode: "trigger", fieldSearchTrigger: "qqq", keybindings: {}, ...options.settings },
    view: { keyDefaults: kKeyDefaults, ...options.view },
    script: (p) => {
      const answerView = () => ({ ...settingsView(stored), ...view, ...parts() });
      p.answer("get_settings", answerView)
        .answer("save_settings", (args) => {
          const sent = args.settings as Record<string, unknown>;
          for (const key of args.changed as string[]) stored[key] = sent[key];
          changed();
          return answerView();
        })
        .answer("hotkey_record_begin", { value: null })
        .answer("hotkey_record_cancel", { value: null })
        .answer("hotkey_record_commit", (args) => {
          const status = options.status?.[String(args.text)] ?? "registered";
          if (status === "registered") {
            stored[kSlotKey[String(args.slot)]] = args.text;
            changed();
          }
          return status;
        })
        .answer("hotkey_alt_graph_typing", (args) => options.altGraph?.[String(args.text)] ?? [{ kind: "nothing" }])
        .answer("field_key_record_begin", { value: null })
        .answer("field_key_record_cancel", { value: null })
        .answer("field_key_record_commit", (args) => {
          if (args.text === "Q") return { status: "problem", problem: "typing" };
          stored[args.role === "accept" ? "fieldAcceptKey" : "fieldToggleKey"] = args.text;
          changed();
          return { status: "saved" };
        })
        .answer("field_search_trigger_set", (args) => {
          const text = String(args.text);
          if (text.length === 1) return { status: "tooShort" };
          stored.fieldSearchTrigger = text;
          changed();
          return { status: text === "" ? "removed" : "set" };
        })
        .answer("win_v_restart_explorer", { value: null });
      options.script?.(p);
    },
  });
  await page.locator('[data-search-id="keys.hotkey.popup"]').waitFor();
  return page;
}

const slotRow = (page: Page, slot: string) => page.locator(`[data-search-id="keys.hotkey.${slot}"]`);
const chips = (page: Page, slot: string) => slotRow(page, slot).locator(".keys-chips").textContent();
const recordCalls = () => program.log.filter((c) => /^(hotkey|field_key)_record_/.test(c.command)).map((c) => `${c.command.replace(/_record_/, ":")} ${String(c.args.slot ?? c.args.role)}${c.args.text ? ` ${String(c.args.text)}` : ""}`);

describe("the shortcuts page", () => {
  it.each(kLooks)("%s, %s: rows, a recording row, a warning mark and the groups look right and pass the accessibility check", async (theme, language) => {
    const page = await openKeys({
      language,
      dark: theme === "dark",
      settings: { openMainHotkey: "Ctrl+Alt+E", fieldSearchMode: "both", fieldSearchHotkey: "Ctrl+Shift+F" },
      view: { hotkeyConflicts: ["cutToQueue"], winV: { route: "hook", explorerRestartPending: true } },
      altGraph: { "Ctrl+Alt+E": [{ kind: "text", text: "€" }] },
    });
    await slotRow(page, "openMain").locator(".warning-mark").waitFor();
    await page.getByRole("button", { name: /Input fields|Eingabefelder/ }).click();
    await page.getByRole("button", { name: /^Pasting|^Einfügen/ }).click();
    await page.locator(".settings-content").evaluate((content) => content.scrollTo(0, 0));
    await shotView(page, `settings-keys-${theme}-${language}`);
    await page.locator("#keys-fields").scrollIntoViewIfNeeded();
    await shotView(page, `settings-keys-fields-${theme}-${language}`);
    await axe(page, `settings-keys-${theme}-${language}`);
    await page.locator(".settings-content").evaluate((content) => content.scrollTo(0, 0));
    await slotRow(page, "pasteNext").locator(".keys-change").click();
    await slotRow(page, "pasteNext").locator(".btn--recording").waitFor();
    await shotView(page, `settings-keys-recording-${theme}-${language}`);
    await axe(page, `settings-keys-recording-${theme}-${language}`);
  });

  it("recording by keyboard alone: Change, a chord, the commit in order; the live region says Press keys …", async () => {
    const page = await openKeys();
    const change = page.getByRole("button", { name: "Change: Paste next" });
    await change.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => slotRow(page, "pasteNext").getByRole("status").textContent()).toBe("Press keys …");
    await page.keyboard.press("Control+Alt+KeyB");
    await expect.poll(recordCalls).toEqual(["hotkey:begin pasteNext", "hotkey:commit pasteNext Ctrl+Alt+B", "hotkey:cancel pasteNext"]);
    await expect.poll(() => chips(page, "pasteNext")).toBe("CtrlAltB");
    // Escape stops a recording without a commit.
    await page.getByRole("button", { name: "Change: Copy into the queue" }).click();
    await page.keyboard.press("Escape");
    await expect.poll(() => recordCalls().slice(3)).toEqual(["hotkey:begin copyToQueue", "hotkey:cancel copyToQueue"]);
    expect(await page.locator(".btn--recording").count()).toBe(0);
  });

  it("Backspace does nothing on the popup slot and clears any other; Win+V on the popup slot is saved without a commit, on another committed", async () => {
    const page = await openKeys({ settings: { hotkey: "Ctrl+Shift+Space" } });
    await page.getByRole("button", { name: "Change: Open the popup" }).click();
    await page.keyboard.press("Backspace");
    expect(await page.locator(".btn--recording").count()).toBe(1);
    expect(await slotRow(page, "popup").getByRole("button", { name: "Remove: Open the popup" }).isDisabled()).toBe(true);
    await page.keyboard.press("Meta+KeyV");
    await expect.poll(() => stored.hotkey).toBe("Win+V");
    expect(recordCalls()).toEqual(["hotkey:begin popup", "hotkey:cancel popup"]);
    expect(saves()).toEqual([{ hotkey: "Win+V" }]);

    await page.getByRole("button", { name: "Change: Paste next" }).click();
    await page.keyboard.press("Backspace");
    await expect.poll(() => stored.pasteNextHotkey).toBe("");
    expect(await chips(page, "pasteNext")).toBe("None");
    await page.getByRole("button", { name: "Change: Copy into the queue" }).click();
    await page.keyboard.press("Meta+KeyV");
    await expect.poll(() => recordCalls().at(-2)).toBe("hotkey:commit copyToQueue Win+V");
  });

  it("Ctrl+Alt+E on a German layout warns that the euro sign is lost; Undo brings the old chord back; the mark is named Warning: {row}", async () => {
    const page = await openKeys({ altGraph: { "Ctrl+Alt+E": [{ kind: "nothing" }, { kind: "text", text: "€" }] } });
    await page.getByRole("button", { name: "Change: Open Quillmere" }).click();
    await page.keyboard.press("Control+Alt+KeyE");
    const warning = page.locator(".toast").filter({ hasText: "While this shortcut is set, you can't type €." });
    await warning.waitFor();
    expect(program.calls("hotkey_alt_graph_typing").map((c) => c.args.text)).toContain("Ctrl+Alt+E");
    const mark = slotRow(page, "openMain").getByRole("button", { name: "Warning: Open Quillmere" });
    await mark.waitFor();
    await warning.getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => stored.openMainHotkey).toBe("");
    expect(await mark.count()).toBe(0);
  });

  it("a second chord before the first answer is ignored; a replaced recording's status toast is not shown", async () => {
    const page = await openKeys({ status: { "Ctrl+Shift+K": "conflict" }, script: (p) => p.hold("hotkey_record_commit") });
    await page.getByRole("button", { name: "Change: Paste next" }).click();
    await page.keyboard.press("Control+Shift+KeyK");
    await page.keyboard.press("Control+Shift+KeyL");
    // The first chord ended the recording; the page takes the second key as it comes.
    await page.getByRole("button", { name: "Change: Copy into the queue" }).click();
    await page.keyboard.press("Escape");
    program.release("hotkey_record_commit");
    await expect.poll(() => recordCalls()).toEqual([
      "hotkey:begin pasteNext",
      "hotkey:commit pasteNext Ctrl+Shift+K",
      "hotkey:cancel pasteNext",
      "hotkey:begin copyToQueue",
      "hotkey:cancel copyToQueue",
    ]);
    await page.waitForTimeout(150);
    expect(await page.locator(".toast").filter({ hasText: "already taken" }).count()).toBe(0);

    // Without a newer recording the status is shown.
    await page.getByRole("button", { name: "Change: Paste next" }).click();
    await page.keyboard.press("Control+Shift+KeyK");
    await page.locator(".toast").filter({ hasText: "This shortcut is already taken." }).waitFor();
  });

  it("while a row records, the reset buttons outside the popup rows and Reset all are disabled", async () => {
    const page = await openKeys({ settings: { pasteNextHotkey: "Ctrl+Alt+B", fieldAcceptKey: "Ctrl+Enter", fieldSearchTrigger: "zz", keybindings: { copySelected: "Ctrl+KeyK" } } });
    await page.getByRole("button", { name: /Input fields/ }).click();
    await page.getByRole("button", { name: /The selected clip/ }).click();
    const resetAll = page.getByRole("button", { name: "Reset all shortcuts" });
    expect(await resetAll.isDisabled()).toBe(false);
    await page.getByRole("button", { name: "Change: Copy into the queue" }).click();
    expect(await resetAll.isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Reset: Paste next" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Reset: Insert the previewed clip" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Reset: QuillmereSearch" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Reset: Copy only" }).isDisabled()).toBe(false);
    await page.keyboard.press("Escape");
    await expect.poll(() => resetAll.isDisabled()).toBe(false);
  });

  it("Reset all with a custom trigger word brings it back on Undo", async () => {
    const page = await openKeys({ settings: { pasteNextHotkey: "Ctrl+Alt+B", fieldSearchMode: "both", fieldSearchTrigger: "zz", keybindings: { copySelected: "Ctrl+KeyK", future: "Ctrl+KeyJ" } } });
    await page.getByRole("button", { name: "Reset all shortcuts" }).click();
    const done = page.locator(".toast").filter({ hasText: "Shortcuts reset" });
    await done.waitFor();
    await expect.poll(() => stored.fieldSearchTrigger).toBe("qqq");
    expect(stored.pasteNextHotkey).toBe("Ctrl+Shift+V");
    expect(stored.fieldSearchMode).toBe("trigger");
    expect(stored.keybindings).toEqual({ future: "Ctrl+KeyJ" });
    await done.getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => stored.fieldSearchTrigger).toBe("zz");
    expect(stored.pasteNextHotkey).toBe("Ctrl+Alt+B");
    expect(stored.fieldSearchMode).toBe("both");
    expect(stored.keybindings).toEqual({ copySelected: "Ctrl+KeyK", future: "Ctrl+KeyJ" });
  });

  it("popup keys: a taken chord shows its problem until another row arms; a free one is saved with the unknown entries; reset undoes", async () => {
    const page = await openKeys({ settings: { keybindings: { future: "Ctrl+KeyJ" } } });
    await page.getByRole("button", { name: /The selected clip/ }).click();
    await page.getByRole("button", { name: "Change: Copy only" }).click();
    await page.keyboard.press("Control+KeyP");
    await page.getByRole("alert").filter({ hasText: "Another shortcut already uses that key." }).waitFor();
    expect(saves()).toEqual([]);
    await page.getByRole("button", { name: "Change: Edit" }).click();
    await expect.poll(() => page.getByRole("alert").filter({ hasText: "Another shortcut" }).count()).toBe(0);
    await page.keyboard.press("Control+Alt+KeyE");
    await expect.poll(saves).toEqual([{ keybindings: { future: "Ctrl+KeyJ", editSelected: "Ctrl+Alt+KeyE" } }]);
    await page.locator(".toast").filter({ hasText: "Ctrl+Alt works like AltGr" }).waitFor();
    await page.getByRole("button", { name: "Reset: Edit" }).click();
    await expect.poll(() => stored.keybindings).toEqual({ future: "Ctrl+KeyJ" });
    await page.locator(".toast").filter({ hasText: "Shortcut reset" }).getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => stored.keybindings).toEqual({ future: "Ctrl+KeyJ", editSelected: "Ctrl+Alt+KeyE" });
    // Fixed commands cannot change.
    expect(await page.getByRole("button", { name: "Change: Undo" }).count()).toBe(0);
  });

  it("field keys: a problem keeps recording; a saved key ends it; the trigger word commits on Enter", async () => {
    const page = await openKeys();
    await page.getByRole("button", { name: /Input fields/ }).click();
    await page.getByRole("button", { name: "Change: Insert the previewed clip" }).click();
    await page.keyboard.press("KeyQ");
    await page.getByRole("alert").filter({ hasText: "Add Ctrl or Alt: this key types text." }).waitFor();
    expect(await page.locator(".btn--recording").count()).toBe(1);
    await page.keyboard.press("Alt+KeyQ");
    await expect.poll(() => stored.fieldAcceptKey).toBe("Alt+Q");
    await page.locator(".toast").filter({ hasText: "Alt also opens the menus of many apps." }).waitFor();
    expect(await page.locator(".btn--recording").count()).toBe(0);

    const word = page.getByRole("textbox", { name: "Search word" });
    await word.fill("x");
    await word.press("Enter");
    await page.getByRole("alert").filter({ hasText: "A trigger has at least 2 characters" }).waitFor();
    await word.fill("qq!");
    await word.press("Enter");
    await expect.poll(() => stored.fieldSearchTrigger).toBe("qq!");
    // The mode button cycles trigger → hotkey → both.
    await page.getByRole("button", { name: "Start with a word" }).click();
    await expect.poll(() => stored.fieldSearchMode).toBe("hotkey");
    expect(await page.getByRole("textbox", { name: "Search word" }).count()).toBe(0);
  });

  it("a late warning stays away once something newer was applied", async () => {
    const page = await openKeys({ settings: { pasteNextHotkey: "Ctrl+Alt+B" }, altGraph: { "Ctrl+Alt+E": [{ kind: "text", text: "€" }] }, script: (p) => p.hold("hotkey_alt_graph_typing") });
    await page.getByRole("button", { name: "Change: Open Quillmere" }).click();
    await page.keyboard.press("Control+Alt+KeyE");
    await expect.poll(() => stored.openMainHotkey).toBe("Ctrl+Alt+E");
    await page.getByRole("button", { name: "Reset: Paste next" }).click();
    await page.locator(".toast").filter({ hasText: "Shortcut reset" }).waitFor();
    program.release("hotkey_alt_graph_typing");
    // The stored row's probe comes in and marks the row; the recording's toast does not show.
    await slotRow(page, "openMain").getByRole("button", { name: "Warning: Open Quillmere" }).waitFor();
    expect(await page.locator(".toast").filter({ hasText: "you can't type" }).count()).toBe(0);
  });

  it("the layout probe asks again when the window gets the focus", async () => {
    const page = await openKeys({ settings: { openMainHotkey: "Ctrl+Alt+Q" } });
    await expect.poll(() => program.calls("hotkey_alt_graph_typing").length).toBe(1);
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(() => program.calls("hotkey_alt_graph_typing").map((c) => c.args.text)).toEqual(["Ctrl+Alt+Q", "Ctrl+Alt+Q"]);
  });

  it.each([
    ["showTriggers", "keys.cmd.fieldAccept"],
    ["showFieldKeys", "keys.groupFields"],
  ])("the intent %s unfolds the field keys and lands on %s", async (intent, landed) => {
    const page = await openKeys({ query: { intent } });
    await expect.poll(() => page.evaluate(() => document.querySelector("[data-search-flash]")?.getAttribute("data-search-id"))).toBe(landed);
    expect(await page.getByRole("button", { name: /Input fields/ }).getAttribute("aria-expanded")).toBe("true");
  });

  it("the Explorer restart asks first and reports a failure", async () => {
    const page = await openKeys({ view: { winV: { route: "hook", explorerRestartPending: true } }, script: (p) => p.answer("win_v_restart_explorer", { error: "explorer did not start" }) });
    expect(await slotRow(page, "popup").textContent()).toContain("Unreliable until Explorer restarts.");
    await page.getByRole("button", { name: "Restart Explorer" }).click();
    const ask = page.getByRole("dialog", { name: "Restart Explorer?" });
    await ask.getByRole("button", { name: "Restart" }).click();
    await page.getByRole("alert").filter({ hasText: "Explorer could not be restarted." }).waitFor();
    expect(program.calls("win_v_restart_explorer")).toHaveLength(1);
  });

  it("a Win+V the program could not take shows the refused mark", async () => {
    const page = await openKeys({ view: { winV: { route: "unavailable", explorerRestartPending: false } } });
    await slotRow(page, "popup").getByRole("button", { name: "Refused: Open the popup" }).click();
    await page.locator(".toast").filter({ hasText: "Windows refused Win + V." }).waitFor();
  });
});

describe("the settings search on these pages", () => {
  it.each([
    ["a transform while the filter holds text clears the filter", "transforms", {}, "sort lines", "transform.sortLines"],
    ["an excluded site in a folded list unfolds it", "privacy", { excludedSites: ["bank.example", "mail.example"] }, "mail.example", "privacy.site.mail.example"],
    ["a popup key in a folded group unfolds it", "keys", kKeyDefaults, "copy only", "keys.cmd.copySelected"],
    ["a rule template two folds deep", "privacy", {}, "card numbers", "privacy.template.creditCard"],
    ["the accent", "appearance", {}, "accent", "appearance.accent"],
  ])("%s", async (_, section, settings, query, landed) => {
    const page = await openPage({
      section,
      settings,
      view: { ruleTemplates: kTemplates, keyDefaults: kKeyDefaults },
      script: (p) => scriptPrivacy(p),
    });
    if (section === "transforms") await page.getByRole("searchbox", { name: "Search transforms" }).fill("upper");
    await page.keyboard.press("Control+KeyF");
    await page.keyboard.type(query);
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => document.querySelector("[data-search-flash]")?.getAttribute("data-search-id"))).toBe(landed);
    expect(await page.locator(`[data-search-id="${landed}"]`).isVisible()).toBe(true);
  });
});

describe("keyboard alone", () => {
  /** The names of the controls Tab reaches from the page's search button, in order. */
  async function tabWalk(page: Page, steps: number): Promise<string[]> {
    await page.locator(".settings-content .settings-search-button").focus();
    const names: string[] = [];
    for (let i = 0; i < steps; i++) {
      await page.keyboard.press("Tab");
      names.push(await activeName(page));
    }
    return names;
  }

  it.each([
    ["appearance", ["System", "Mica", "Quillmere blue", "Custom colour", "English"]],
    ["transforms", ["Search transforms", "Text", "UPPERCASE", "Quick transform: UPPERCASE", "Pin: UPPERCASE", "lowercase", "Quick transform: lowercase"]],
    ["privacy", ["Clips marked as private", "Notice for discarded copies", "Windows clipboard history (Win+V)", "Pass on to the cloud clipboard", "Excluded applications", "Filter rules", "Load website icons"]],
    ["keys", ["Change: Open the popup", "Change: Paste next", "Pasting", "Input fields", "Reset all shortcuts"]],
  ])("Tab reaches the %s page's controls in order", async (section, expected) => {
    const page = await openPage({
      section,
      settings: { ...kKeyDefaults, pasteNextHotkey: "Ctrl+Alt+B" },
      view: { systemBackdrop: true, ruleTemplates: kTemplates, keyDefaults: kKeyDefaults },
      script: (p) => scriptPrivacy(p),
    });
    await page.locator(".settings-content .settings-search-button").waitFor();
    if (section === "privacy") await page.locator('[data-search-id="privacy.windowsHistory"]').waitFor();
    if (section === "transforms") await page.locator('[data-search-id="transform.upper"]').waitFor();
    const names = await tabWalk(page, section === "transforms" ? 12 : 40);
    const reached = expected.map((name) => names.findIndex((n) => n === name || n.startsWith(`${name}`)));
    expect(reached.every((at) => at >= 0), `${section}: ${JSON.stringify(names)}`).toBe(true);
    expect([...reached].sort((a, b) => a - b)).toEqual(reached);
  });
});

describe("on a Linux X11 desktop", () => {
  const onX11 = (p: FakeProgram) => p.answer("app_capabilities", { value: { channel: "beta", sync: false, desktop: "x11" } });
  const count = (page: Page, id: string) => page.locator(`[data-search-id="${id}"]`).count();

  it.each(["en", "de"])("%s: the settings of Windows' own features are left out, and the Windows key is named Super", async (language) => {
    const page = await openKeys({ language, script: onX11, view: { systemBackdrop: true } });
    await expect.poll(() => chips(page, "popup")).toBe("SuperV");
    const sections: [string, string, string[]][] = [
      ["general", "general.restoreClipboard", ["general.picturePaste"]],
      ["privacy", "privacy.notifyDiscarded", ["privacy.windowsHistory", "privacy.handoff"]],
      ["appearance", "appearance.theme", ["appearance.backdrop"]],
      ["transfer", "transfer.fromFile", ["transfer.fromWindows"]],
    ];
    for (const [section, kept, left] of sections) {
      await page.goto(program.pageAddress("settings", "index.html", { section }));
      await page.locator(`[data-search-id="${kept}"]`).waitFor();
      // Shown until the capabilities are in, gone once they are.
      for (const id of left) await expect.poll(() => count(page, id)).toBe(0);
    }
  });
});
