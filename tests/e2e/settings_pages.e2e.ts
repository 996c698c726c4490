// The shortcuts, transforms, privacy and appearance pages of the main window in headless
// Chromium, against a scripted program that gives the commands' documented answers: keyboard and
// mouse, both themes and languages, screenshots and the accessibility check.

import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { FakeProgram } from "./fake_program";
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
  await page.goto(program.pageAddress("settings", "index.html", { section: options.section }));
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
    await page.screenshot({ path: `${process.env.QM_SHOTS ?? "/tmp/quillmere-shots"}/settings-privacy-banner-${theme}-${language}.png`, animations: "disabled" });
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
    await page.locator("body").click({ position: { x: 5, y: 700 } });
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
  });
});
