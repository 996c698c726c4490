import { deleteAfterText, kDeleteAfterChoices } from "../../i18n/format";
import { makeTranslator, translate, type Language, type TextKey } from "../../i18n/translate";
import type { SettingsSection } from "../../help/help_marks";
import { keyGroups } from "../../keys/key_names";
import type { TransformEntry } from "../transform_list";

// Everything the settings search can find: a fixed table of the settings, and entries made at
// run time from the transform catalogue, the privacy templates and the user's excluded apps and
// sites. An entry's id is the `data-search-id` its page puts on the element to jump to.

export type EntryIcon = "text" | "image" | "files" | "nothing";

export interface SearchEntry {
  id: string;
  section: SettingsSection;
  /** The title in a language. */
  title: (lang: Language) => string;
  within?: TextKey;
  info?: TextKey;
  keywords: readonly string[];
  icon?: EntryIcon;
  minor?: boolean;
  anchor?: string;
  fallback?: string;
  needsSystemBackdrop?: boolean;
  /** A setting of a feature only Windows has (see `windowsFeatures`). */
  windowsOnly?: boolean;
}

const byKey = (key: string) => (lang: Language) => translate(lang, key);

type Fixed = Omit<SearchEntry, "title" | "section"> & { titleKey?: TextKey };

function fixed(section: SettingsSection, entries: Fixed[]): SearchEntry[] {
  return entries.map(({ titleKey, ...entry }) => ({ ...entry, section, title: byKey(titleKey ?? entry.id) }));
}

/** Both languages' texts of some keys, lower-cased, as search words. */
function textsOf(...keys: TextKey[]): string[] {
  return keys.flatMap((key) => [translate("en", key), translate("de", key)].map((text) => text.toLowerCase()));
}

const kShortcutWords = ["kürzel", "tastenkürzel", "shortcut", "taste", "key", "hotkey"];
const kPlaceWords = [
  "position", "platzierung", "placement", "monitor", "bildschirm", "screen", "display", "cursor", "maus", "mouse",
  "eingabestelle", "caret", "popup", "freie wahl", "free placement", "hauptbildschirm", "main display",
];
const kQueueWindowWords = ["warteschlange", "queue", "fenster", "window", "anheften", "pin"];

const kGeneral = fixed("general", [
  { id: "general.autostart", keywords: ["autostart", "startup", "boot", "hochfahren", "systemstart", "anmeldung", "login"] },
  { id: "general.reminders", keywords: ["erinnerung", "reminder", "zeitplan", "schedule", "termin", "benachrichtigung", "notification", "zuordnung", "assignment"] },
  { id: "general.updates", keywords: ["update", "aktualisierung", "aktualisieren", "version", "neu", "new", "automatisch", "automatic", "prüfen", "check"] },
  { id: "general.quit", keywords: ["beenden", "quit", "exit", "schließen", "close", "stoppen", "stop", "ende"] },
  {
    id: "general.popupPlacement",
    keywords: [
      ...kPlaceWords,
      ...kQueueWindowWords,
      ...textsOf("general.queueWindowPlacement", "queue.alignToPopup", "general.placement.focus", "general.placement.cursor", "general.placement.own"),
    ],
  },
  { id: "general.setPositions", keywords: ["position", "anpassen", "adjust", "verschieben", "move", "platzieren", "place", "popup", "einfügeliste", "queue"] },
  { id: "general.queueShown", keywords: ["einfügeliste", "queue", "anzahl", "number", "clips", "fenster", "window", "zeigen", "show"] },
  { id: "general.picturePaste", windowsOnly: true, keywords: ["bild", "bilder", "picture", "image", "datei", "file", "explorer", "einfügen", "paste"] },
  {
    id: "general.restoreClipboard",
    titleKey: "general.keepPastedClip",
    keywords: ["zwischenablage", "clipboard", "einfügen", "paste", "behalten", "keep", "wiederherstellen", "restore"],
  },
  { id: "general.autoDelete", keywords: ["löschen", "delete", "automatisch", "automatic", "aufräumen", "clean up", "alter", "age", "grenze", "limit"] },
  { id: "general.maxClips", within: "general.autoDelete", keywords: ["anzahl", "number", "maximal", "maximum", "grenze", "limit", "verlauf", "history", "clips"] },
  { id: "general.deleteAfter", within: "general.autoDelete", keywords: ["alter", "age", "löschen", "delete", "tage", "days", "stunden", "hours", "zeit", "time"] },
  {
    id: "general.clearOnExit",
    within: "general.autoDelete",
    keywords: [
      "leeren", "empty", "clear", "löschen", "delete", "automatisch", "automatic", "herunterfahren", "shut down", "neustart", "restart",
      "sperren", "lock", "abmelden", "sign out", "energiesparen", "sleep", "ruhezustand", "hibernate", "beenden", "quit", "exit",
    ],
  },
  { id: "general.clearHistory", keywords: ["verlauf", "history", "leeren", "clear", "löschen", "delete", "alle", "all", "entfernen", "remove"] },
]);

const keyWords = (...more: string[]) => [...kShortcutWords, ...more];

const kKeys: SearchEntry[] = fixed("keys", [
  { id: "keys.hotkey.popup", titleKey: "general.hotkey", keywords: keyWords("tastenkombination", "win+v", "popup", "global", "systemweit") },
  { id: "keys.hotkey.pasteNext", titleKey: "general.hotkeyPasteNext", keywords: keyWords("einfügeliste", "queue", "nächsten", "next", "einfügen", "paste", "global") },
  { id: "keys.hotkey.copyToQueue", titleKey: "general.hotkeyCopyToQueue", keywords: keyWords("einfügeliste", "queue", "kopieren", "copy", "global") },
  { id: "keys.hotkey.cutToQueue", titleKey: "general.hotkeyCutToQueue", keywords: keyWords("einfügeliste", "queue", "ausschneiden", "cut", "global") },
  { id: "keys.hotkey.clipboardQuick", titleKey: "general.hotkeyClipboardQuick", keywords: keyWords("umwandeln", "transform", "schnell", "quick", "zwischenablage", "clipboard") },
  { id: "keys.hotkey.openMain", titleKey: "general.hotkeyOpenMain", keywords: keyWords("öffnen", "open", "hauptfenster", "main window", "bibliothek", "library", "global") },
]).concat(
  keyGroups.flatMap((group): SearchEntry[] => [
    {
      id: group.title,
      section: "keys",
      title: byKey(group.title),
      info: group.title === "keys.groupNavigation" ? "keys.groupNavigationSub" : undefined,
      keywords: keyWords("popup"),
    },
    ...group.commands.map(
      (command): SearchEntry => ({
        id: `keys.cmd.${command}`,
        section: "keys",
        title: byKey(`keys.cmd.${command}`),
        within: group.title,
        keywords: keyWords(...textsOf(group.title)),
      }),
    ),
  ]),
  fixed("keys", [
    { id: "keys.groupFields", keywords: keyWords("eingabefeld", "input field", "feld", "field", "vorschlag", "suggestion") },
    {
      id: "keys.fieldSearchTrigger",
      titleKey: "keys.fieldSearch",
      within: "keys.groupFields",
      keywords: keyWords(
        "quillmeresearch", "qqq", "auslöser", "trigger", "suche", "search", "eingabefeld", "input field", "tippen", "typing", "finden", "find", "modus", "mode",
      ),
    },
    { id: "keys.cmd.fieldAccept", within: "keys.groupFields", keywords: keyWords("eingabefeld", "input field", "einfügen", "insert", "vorschlag", "suggestion", "annehmen", "accept") },
    { id: "keys.cmd.fieldToggle", within: "keys.groupFields", keywords: keyWords("eingabefeld", "input field", "vorschläge", "suggestions", "zeigen", "show", "ausblenden", "hide") },
    { id: "keys.cmd.fieldHide", within: "keys.groupFields", keywords: keyWords("eingabefeld", "input field", "vorschläge", "suggestions", "ausblenden", "hide") },
    { id: "keys.resetAll", keywords: keyWords("zurücksetzen", "reset", "standard", "default", "alle", "all") },
  ]),
);

const kTransforms = fixed("transforms", [
  { id: "transforms.title", keywords: ["umwandeln", "umwandlung", "transform", "menü", "menu", "zeigen", "show", "ausblenden", "hide"] },
  { id: "transforms.filter", titleKey: "transform.filter", keywords: ["filter", "suchen", "search", "finden", "find", "umwandlung", "transform"] },
  { id: "transforms.showAll", keywords: ["alle", "all", "zeigen", "show", "einschalten", "turn on", "umwandlung", "transform"] },
  { id: "transforms.quick", anchor: "transforms.kind.text", keywords: ["schnell", "quick", "schnellumwandlung", "quick transform", "standard", "default", "umwandeln", "transform"] },
]);

const kPrivacy = fixed("privacy", [
  { id: "privacy.markedPrivate", keywords: ["privat", "private", "passwort", "password", "passwortmanager", "password manager", "verwerfen", "discard", "verbergen", "mask"] },
  { id: "privacy.notifyDiscarded", keywords: ["hinweis", "notice", "verworfen", "discarded", "benachrichtigung", "notification", "privat", "private"] },
  { id: "privacy.windowsHistory", fallback: "privacy.handoff", windowsOnly: true, keywords: ["windows", "win+v", "zwischenablageverlauf", "clipboard history", "verlauf", "history", "ausschalten", "turn off"] },
  { id: "privacy.handoff", info: "privacy.handoffSub", windowsOnly: true, keywords: ["cloud", "synchronisieren", "sync", "geräte", "devices", "windows", "weitergeben", "pass on"] },
  { id: "privacy.excludedApps", keywords: ["ausschließen", "exclude", "anwendung", "application", "app", "programm", "program", "passwortmanager", "password manager", "ignorieren", "ignore"] },
  {
    id: "privacy.excludedSites",
    keywords: ["ausschließen", "exclude", "websites", "webseiten", "seiten", "sites", "domain", "browser", "online-banking", "banking", "bank", "ignorieren", "ignore", "blacklist"],
  },
  { id: "privacy.rules", keywords: ["regel", "rule", "filter", "regulärer ausdruck", "regular expression", "regex", "muster", "pattern", "verbergen", "mask"] },
  { id: "privacy.templates", within: "privacy.rules", info: "privacy.templatesSub", keywords: ["vorlage", "template", "kartennummer", "card number", "iban", "e-mail", "api", "token"] },
  { id: "privacy.siteIcons", info: "privacy.siteIconsSub", keywords: ["symbol", "icon", "favicon", "website", "laden", "load", "bild", "picture"] },
]);

const kBrowser = fixed("browser", [
  { id: "browser.enabled", keywords: ["browser", "erweiterung", "extension", "chrome", "edge", "firefox", "add-on", "einschalten", "turn on"] },
  { id: "browser.list", keywords: ["browser", "installieren", "install", "erweiterung", "extension", "profil", "profile"] },
  { id: "browser.check", keywords: ["verbindung", "connection", "prüfen", "check", "fehler", "problem", "bericht", "report"] },
]);

const kAppearance = fixed("appearance", [
  { id: "appearance.theme", keywords: ["modus", "mode", "hell", "light", "dunkel", "dark", "thema", "theme", "farbschema", "colour scheme", "design"] },
  { id: "appearance.accent", keywords: ["akzent", "accent", "farbe", "colour", "color", "blau", "blue", "eigene", "custom"] },
  { id: "appearance.backdrop", needsSystemBackdrop: true, windowsOnly: true, keywords: ["mica", "hintergrund", "background", "transparenz", "transparency", "fenster", "window", "effekt", "effect"] },
  { id: "appearance.language", keywords: ["sprache", "language", "deutsch", "german", "englisch", "english"] },
]);

const kSync = fixed("sync", [
  { id: "sync.title", keywords: ["synchronisieren", "sync", "gerät", "device", "handy", "phone", "gekoppelt", "paired"] },
  { id: "sync.pair", fallback: "sync.title", keywords: ["koppeln", "pair", "qr", "code", "gerät", "device", "hinzufügen", "add"] },
  { id: "sync.outsideWifi", keywords: ["wlan", "wi-fi", "wifi", "netzwerk", "network", "relay", "internet", "unterwegs", "away"] },
  { id: "sync.historyDays", keywords: ["verlauf", "history", "tage", "days", "alter", "age", "handy", "phone"] },
  { id: "sync.savedOnly", keywords: ["gespeichert", "saved", "nur", "only", "handy", "phone"] },
  { id: "sync.hiddenClips", keywords: ["verborgen", "masked", "hidden", "senden", "send", "handy", "phone"] },
  { id: "sync.photoFolder", keywords: ["foto", "photo", "bild", "picture", "ordner", "folder", "speicherort", "location"] },
  { id: "sync.receiveFolder", keywords: ["datei", "file", "empfangen", "receive", "ordner", "folder", "speicherort", "location"] },
]);

const kTransferWords = ["export", "exportieren", "sichern", "backup", "datei", "file"];
const kTransfer = fixed("transfer", [
  { id: "transfer.export", keywords: [...kTransferWords, "speichern", "save"] },
  { id: "transfer.saved", fallback: "transfer.export", keywords: [...kTransferWords, "gespeichert", "saved", "clips"] },
  { id: "transfer.history", fallback: "transfer.export", keywords: [...kTransferWords, "verlauf", "history"] },
  { id: "transfer.rules", fallback: "transfer.export", keywords: [...kTransferWords, "regel", "rule", "vorlage", "template"] },
  { id: "transfer.settings", fallback: "transfer.export", keywords: [...kTransferWords, "einstellungen", "settings"] },
  { id: "transfer.masked", fallback: "transfer.export", keywords: [...kTransferWords, "verborgen", "masked"] },
  { id: "transfer.password", fallback: "transfer.export", keywords: [...kTransferWords, "passwort", "password", "verschlüsseln", "encrypt"] },
  { id: "transfer.log", keywords: ["protokoll", "log", "fehler", "error", "problem", "support", "diagnose", "diagnostics"] },
  { id: "transfer.logExport", fallback: "transfer.log", keywords: ["protokoll", "log", "exportieren", "export", "speichern", "save", "support"] },
  { id: "transfer.import", keywords: ["import", "importieren", "laden", "load", "datei", "file", "wiederherstellen", "restore"] },
  { id: "transfer.fromFile", fallback: "transfer.import", keywords: ["import", "importieren", "datei", "file", "öffnen", "open"] },
  {
    id: "transfer.fromWindows",
    fallback: "transfer.import",
    windowsOnly: true,
    keywords: ["windows", "win+v", "zwischenablageverlauf", "clipboard history", "verlauf", "history", "übernehmen", "take over", "import", "angeheftet", "pinned"],
  },
]);

/** The table of fixed entries, in order. */
export const kFixedEntries: readonly SearchEntry[] = [...kGeneral, ...kKeys, ...kTransforms, ...kPrivacy, ...kBrowser, ...kAppearance, ...kSync, ...kTransfer];

/** What the empty query offers besides the recent picks. */
export const kCommonEntries = ["appearance.theme", "keys.hotkey.popup", "general.autostart", "privacy.excludedApps", "general.maxClips", "appearance.accent"];

const kThemeWords: Record<string, string[]> = {
  system: ["windows", "automatisch", "automatic"],
  light: ["hell", "light mode", "heller modus"],
  dark: ["dark mode", "dunkler modus", "nachtmodus", "night"],
};

const kAccents = ["appearance.accentQuillmere", "appearance.accentViolet", "appearance.accentGreen", "appearance.accentOrange", "appearance.accentGraphite", "appearance.accentWindows", "appearance.accentCustom"] as const;

const kClearMoments = ["shutdown", "restart", "lockOrSignOut", "sleep", "quit"] as const;

const kTransformKinds = ["text", "image", "files", "nothing"] as const;

const kTransformWords: Record<string, string[]> = {
  base64Encode: ["base64", "kodieren", "encode"],
  base64Decode: ["base64", "dekodieren", "decode"],
  hexEncode: ["hex", "hexadezimal", "hexadecimal"],
  hexDecode: ["hex", "hexadezimal", "hexadecimal"],
  unicodeEscape: ["unicode", "escape"],
  unicodeUnescape: ["unicode", "unescape"],
  jwtDecode: ["jwt", "token"],
  jsonPretty: ["json", "formatieren", "pretty", "format"],
  jsonMinify: ["json", "minify", "komprimieren", "compact"],
  sha256: ["hash", "sha", "sha256", "prüfsumme", "checksum"],
  newGuid: ["guid", "uuid", "id"],
  pathSwap: ["pfad", "path", "backslash", "slash"],
  lineEndingsCrlf: ["zeilenende", "line ending", "crlf", "windows"],
  lineEndingsLf: ["zeilenende", "line ending", "lf", "unix"],
  trimLines: ["leerzeichen", "whitespace", "trim"],
  dedupeLines: ["duplikate", "duplicates", "doppelt"],
  sortLines: ["sortieren", "sort"],
  numberLines: ["nummerieren", "numbering"],
  upper: ["großbuchstaben", "uppercase", "großschreibung"],
  lower: ["kleinbuchstaben", "lowercase", "kleinschreibung"],
  camelCase: ["camelcase", "schreibweise", "case"],
  pascalCase: ["pascalcase", "schreibweise", "case"],
  snakeCase: ["snake case", "schreibweise", "case"],
  kebabCase: ["kebab case", "schreibweise", "case"],
  numberToDecimal: ["zahl", "number", "dezimal", "decimal"],
  numberToHex: ["zahl", "number", "hex"],
  numberToBinary: ["zahl", "number", "binär", "binary"],
  ocrText: ["ocr", "texterkennung", "text recognition", "scan"],
  qrRead: ["qr", "qr code", "scannen", "scan"],
  qrEncode: ["qr", "qr code"],
  pathsFull: ["pfad", "path", "datei", "file"],
  pathsName: ["dateiname", "file name"],
  pathsQuoted: ["anführungszeichen", "quotes", "pfad", "path"],
  pathsSlash: ["schrägstrich", "slash", "pfad", "path"],
  plainText: ["formatierung", "formatting", "reiner text", "plain text", "html", "rtf"],
};

/** Both languages' texts of a key that may come from the program, lower-cased. */
function textsOfAny(key: string): string[] {
  return [translate("en", key), translate("de", key)].map((text) => text.toLowerCase());
}

function transformEntries(catalogue: readonly TransformEntry[]): SearchEntry[] {
  const kinds: SearchEntry[] = kTransformKinds.map((kind) => ({
    id: `transforms.kind.${kind}`,
    section: "transforms",
    title: byKey(`transforms.kind.${kind}`),
    icon: kind,
    keywords: ["umwandeln", "umwandlung", "transform"],
  }));
  const items = catalogue.map((transform): SearchEntry => {
    const input = (kTransformKinds as readonly string[]).includes(transform.input) ? (transform.input as EntryIcon) : "text";
    const textCategory = input === "text" && (transform.category === "image" || transform.category === "generators");
    const category = textCategory ? `transforms.textCategory.${transform.category}` : `transforms.category.${transform.category}`;
    return {
      id: `transform.${transform.id}`,
      section: "transforms",
      title: byKey(transform.i18nKey),
      icon: input,
      within: `transforms.kind.${input}` as TextKey,
      minor: true,
      keywords: [...textsOfAny(`transforms.kind.${input}`), ...textsOfAny(category), transform.id.toLowerCase(), ...(kTransformWords[transform.id] ?? [])],
    };
  });
  return [...kinds, ...items];
}

/** An excluded app's name as the search keys it: trimmed, without ".exe", A–Z lowered. */
export function normalisedAppName(name: string): string {
  return name
    .trim()
    .replace(/\.exe$/i, "")
    .replace(/[A-Z]/g, (c) => c.toLowerCase());
}

/** The names of the excluded apps in a settings record (names or records with a name). */
export function excludedAppNames(list: unknown): string[] {
  if (!Array.isArray(list)) return [];
  return list.flatMap((app) => {
    const name = typeof app === "string" ? app : typeof app === "object" && app !== null ? (app as { name?: unknown }).name : undefined;
    return typeof name === "string" && name.trim() !== "" ? [name] : [];
  });
}

export function excludedSiteNames(list: unknown): string[] {
  return Array.isArray(list) ? list.filter((site): site is string => typeof site === "string" && site.trim() !== "") : [];
}

export interface GeneratedSources {
  transforms?: readonly TransformEntry[];
  templates?: readonly string[];
  apps?: readonly string[];
  sites?: readonly string[];
}

/** The entries made at run time, in order. */
export function generatedEntries(sources: GeneratedSources): SearchEntry[] {
  const entries: SearchEntry[] = [];
  for (const theme of ["system", "light", "dark"])
    entries.push({ id: `appearance.theme.${theme}`, section: "appearance", title: byKey(`appearance.${theme}`), within: "appearance.theme", minor: true, keywords: kThemeWords[theme] });
  for (const accent of kAccents) entries.push({ id: accent, section: "appearance", title: byKey(accent), within: "appearance.accent", minor: true, keywords: ["akzent", "accent"] });
  for (const [lang, key, word] of [
    ["de", "appearance.languageDe", "german"],
    ["en", "appearance.languageEn", "englisch"],
  ] as const)
    entries.push({
      id: `appearance.language.${lang}`,
      section: "appearance",
      title: () => translate(lang, key),
      within: "appearance.language",
      minor: true,
      keywords: ["sprache", "language", word],
    });
  for (const minutes of kDeleteAfterChoices)
    entries.push({
      id: `general.deleteAfter.${minutes}`,
      section: "general",
      title: (lang) => `${translate(lang, "general.deleteAfter")}: ${deleteAfterText(minutes, makeTranslator(lang))}`,
      anchor: "general.deleteAfter",
      within: "general.autoDelete",
      minor: true,
      keywords: ["löschen", "delete", "alter", "age"],
    });
  for (const moment of kClearMoments)
    entries.push({
      id: `general.clearMoment.${moment}`,
      section: "general",
      title: byKey(`general.clearMoment.${moment}`),
      within: "general.clearOnExit",
      minor: true,
      keywords: ["leeren", "empty", "clear", "automatisch", "automatic"],
    });
  for (const [choice, key] of [
    ["discard", "privacy.markedPrivateDiscard"],
    ["mask", "privacy.markedPrivateMask"],
  ] as const)
    entries.push({
      id: `privacy.markedPrivate.${choice}`,
      section: "privacy",
      title: (lang) => `${translate(lang, "privacy.markedPrivate")}: ${translate(lang, key)}`,
      anchor: "privacy.markedPrivate",
      minor: true,
      keywords: ["privat", "private"],
    });
  entries.push(...transformEntries(sources.transforms ?? []));
  for (const template of sources.templates ?? [])
    entries.push({
      id: `privacy.template.${template}`,
      section: "privacy",
      title: byKey(`privacy.template.${template}`),
      within: "privacy.templates",
      minor: true,
      keywords: ["vorlage", "template", "regel", "rule"],
    });
  for (const name of sources.apps ?? [])
    entries.push({
      id: `privacy.app.${normalisedAppName(name)}`,
      section: "privacy",
      title: () => name,
      within: "privacy.excludedApps",
      minor: true,
      keywords: ["anwendung", "application", "app", "ausgeschlossen", "excluded"],
    });
  for (const domain of sources.sites ?? [])
    entries.push({
      id: `privacy.site.${domain}`,
      section: "privacy",
      title: () => domain,
      within: "privacy.excludedSites",
      minor: true,
      keywords: ["website", "webseite", "seite", "site", "ausgeschlossen", "excluded"],
    });
  return entries;
}

export interface SearchableOptions {
  available: (section: SettingsSection) => boolean;
  systemBackdrop: boolean;
  /** Whether Windows' own features are there to set. */
  windowsFeatures: boolean;
}

/** The fixed entries and the generated ones, restricted to what this window offers. */
export function searchableEntries(sources: GeneratedSources, options: SearchableOptions): SearchEntry[] {
  return [...kFixedEntries, ...generatedEntries(sources)].filter(
    (entry) =>
      options.available(entry.section) &&
      (!entry.needsSystemBackdrop || options.systemBackdrop) &&
      (!entry.windowsOnly || options.windowsFeatures),
  );
}
