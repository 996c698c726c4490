import { kExternalLinks } from "./external_links";
import type { ExternalLinks } from "./external_links_source";

// Help marks tie controls, toasts and settings entries to places on the help site: a mark is
// the anchor "#help-<mark>" on the page it belongs to.

export type HelpPage =
  | "index"
  | "main-window"
  | "feedback"
  | "clips"
  | "transforms"
  | "placeholders"
  | "queue"
  | "privacy"
  | "browser-extension"
  | "shortcuts"
  | "popup"
  | "getting-started"
  | "updates"
  | "sync";

const kMarksByPage: Record<Exclude<HelpPage, "index">, readonly string[]> = {
  "main-window": [
    "filters", "clip-details", "history", "clip-list", "main-layout", "several-clips", "show-in-popup", "saved-clips",
    "collections", "new-clip", "mask-clip", "triggers", "app-assignments", "field-assignments", "field-pick", "forms",
    "import-export", "windows-history-import", "field-search", "clip-reminders", "places",
  ],
  feedback: ["export-log"],
  clips: ["clear-history", "auto-delete", "edit-clip", "pin-clip", "troubleshooting", "undo-delete", "picture-paste"],
  transforms: ["transforms", "transforms-settings", "quick-transform", "clipboard-quick-transform"],
  placeholders: ["placeholders"],
  queue: ["queue-add", "queue-keys", "queue-window", "queue-position"],
  privacy: [
    "private-content", "filter-rules", "rule-syntax", "excluded-apps", "excluded-sites", "rule-templates", "masked-clips",
    "discard-notice", "history-storage", "windows-history", "site-icons", "reminders", "text-replacement", "field-privacy",
  ],
  "browser-extension": ["browser-extension", "browser-list", "browser-install", "browser-sites", "browser-check"],
  shortcuts: ["global-shortcuts", "change-shortcut", "remove-shortcut", "popup-shortcuts", "field-shortcuts"],
  popup: ["popup-position", "set-positions", "restore-clipboard", "context-filter"],
  "getting-started": ["appearance", "accent-colour", "contrast-motion", "backdrop", "autostart", "quit", "language"],
  updates: ["updates"],
  sync: ["sync-devices", "sync-pairing", "sync-outside-wifi", "sync-folders"],
};

/** Every known mark and the page it belongs to. */
export const kHelpMarkPages: ReadonlyMap<string, HelpPage> = new Map(
  Object.entries(kMarksByPage).flatMap(([page, marks]) => marks.map((mark) => [mark, page as HelpPage] as const)),
);

function invert(table: Record<string, readonly string[]>): Record<string, string> {
  return Object.fromEntries(Object.entries(table).flatMap(([mark, keys]) => keys.map((key) => [key, mark])));
}

/** Toast keys and the mark `showError` attaches when the caller names none. */
export const toastHelpMarks: Readonly<Record<string, string>> = invert({
  "import-export": ["transfer.toast.exportFailed", "transfer.toast.unavailable", "transfer.toast.importFailed"],
  "export-log": ["transfer.toast.logFailed"],
  "windows-history-import": ["transfer.toast.windowsFailed", "transfer.toast.windowsDenied"],
  "filter-rules": ["privacy.existing.failed"],
  "undo-delete": ["toast.undoFailed", "toast.undoPartial", "toast.deleteFailed", "toast.deletePartial"],
  troubleshooting: ["toast.copyFailed"],
  "pin-clip": ["toast.pinFailed"],
  "edit-clip": ["toast.editSaveFailed", "edit.tooLarge"],
  "clear-history": ["dialog.clearHistory.failed"],
  "clip-details": ["library.toast.linkFailed", "library.toast.revealFailed"],
  "mask-clip": ["library.toast.unmaskUnavailable"],
  "field-pick": ["library.toast.fieldPickFailed"],
  forms: ["library.toast.formMissing"],
  triggers: ["library.toast.triggerTaken", "library.toast.triggerTooShort", "library.toast.triggerTooLong", "library.toast.triggerSpace"],
  "change-shortcut": ["general.hotkeyConflict", "general.hotkeyInvalid", "general.hotkeyNeedsModifier", "general.hotkeyFailed", "keys.winVFailed"],
});

/** Event toasts without an action that carry a mark. */
export const eventToastHelpMarks: Readonly<Record<string, string>> = { "toast.hotkeyConflict": "change-shortcut" };

export type SettingsSection = "general" | "keys" | "transforms" | "privacy" | "browser" | "appearance" | "sync" | "transfer";

/** The page F1 falls back to while a settings section is shown. */
export const sectionHelpPages: Readonly<Record<SettingsSection, HelpPage>> = {
  general: "popup",
  keys: "shortcuts",
  transforms: "transforms",
  privacy: "privacy",
  browser: "browser-extension",
  appearance: "getting-started",
  sync: "sync",
  transfer: "main-window",
};

/** Settings entries (their `data-search-id`) and their marks. */
export const searchIdHelpMarks: Readonly<Record<string, string>> = invert({
  autostart: ["general.autostart"],
  "clip-reminders": ["general.reminders"],
  updates: ["general.updates"],
  quit: ["general.quit"],
  "popup-position": ["general.popupPlacement"],
  "set-positions": ["general.setPositions"],
  "queue-window": ["general.queueShown"],
  "restore-clipboard": ["general.restoreClipboard"],
  "picture-paste": ["general.picturePaste"],
  "auto-delete": ["general.autoDelete", "general.maxClips", "general.deleteAfter", "general.clearOnExit"],
  "clear-history": ["general.clearHistory"],
  "global-shortcuts": ["keys.hotkey.popup", "keys.hotkey.pasteNext", "keys.hotkey.copyToQueue", "keys.hotkey.cutToQueue", "keys.hotkey.openMain"],
  "clipboard-quick-transform": ["keys.hotkey.clipboardQuick"],
  "popup-shortcuts": ["keys.groupPaste", "keys.groupClip", "keys.groupWindow", "keys.groupNavigation"],
  "queue-keys": ["keys.groupQueue"],
  "context-filter": ["keys.groupFilter"],
  "field-shortcuts": ["keys.groupFields", "keys.cmd.fieldAccept", "keys.cmd.fieldToggle", "keys.cmd.fieldHide"],
  "field-search": ["keys.fieldSearchTrigger"],
  "change-shortcut": ["keys.resetAll"],
  transforms: ["transforms.title"],
  "transforms-settings": [
    "transforms.filter", "transforms.showAll", "transforms.pinned", "transforms.kind.text", "transforms.kind.image",
    "transforms.kind.files", "transforms.kind.nothing",
  ],
  "quick-transform": ["transforms.quick"],
  "private-content": ["privacy.markedPrivate"],
  "discard-notice": ["privacy.notifyDiscarded"],
  "windows-history": ["privacy.windowsHistory", "privacy.handoff"],
  "excluded-apps": ["privacy.excludedApps"],
  "excluded-sites": ["privacy.excludedSites"],
  "filter-rules": ["privacy.rules"],
  "rule-templates": ["privacy.templates"],
  "site-icons": ["privacy.siteIcons"],
  "browser-extension": ["browser.enabled"],
  "browser-list": ["browser.list"],
  "browser-check": ["browser.check"],
  appearance: ["appearance.theme"],
  "accent-colour": ["appearance.accent"],
  backdrop: ["appearance.backdrop"],
  language: ["appearance.language"],
  "sync-devices": ["sync.title", "sync.historyDays", "sync.savedOnly", "sync.hiddenClips"],
  "sync-pairing": ["sync.pair"],
  "sync-outside-wifi": ["sync.outsideWifi"],
  "sync-folders": ["sync.receiveFolder", "sync.photoFolder"],
  "import-export": [
    "transfer.export", "transfer.exportButton", "transfer.saved", "transfer.history", "transfer.rules", "transfer.settings",
    "transfer.masked", "transfer.password", "transfer.import", "transfer.fromFile",
  ],
  "windows-history-import": ["transfer.fromWindows"],
  "export-log": ["transfer.log", "transfer.logExport"],
});

function base(links: ExternalLinks["helpBase"], lang: string): string {
  return lang === "en" ? links.en : links.de;
}

export function helpPageAddress(lang: string, page: HelpPage, links: ExternalLinks = kExternalLinks): string {
  const root = base(links.helpBase, lang);
  return page === "index" ? root : `${root}/${page}`;
}

export function isHelpMark(text: unknown): text is string {
  return typeof text === "string" && kHelpMarkPages.has(text);
}

/** The mark's place: its page's address and "#help-<mark>". */
export function helpMarkAddress(lang: string, mark: string, links: ExternalLinks = kExternalLinks): string {
  const page = kHelpMarkPages.get(mark) ?? "index";
  return `${helpPageAddress(lang, page, links)}#help-${mark}`;
}

export function changelogAddress(lang: string, anchor?: string, links: ExternalLinks = kExternalLinks): string {
  const root = base(links.changelogBase, lang);
  return anchor ? `${root}#${anchor}` : root;
}

export function helpMarkFor(searchId: string): string | undefined {
  return Object.hasOwn(searchIdHelpMarks, searchId) ? searchIdHelpMarks[searchId] : undefined;
}

export function helpAreaAttributes(mark: string): { "data-help-area": string } {
  return { "data-help-area": mark };
}

export function helpMarkAttributes(mark: string, title?: string): { "data-help": string; title?: string } {
  return title === undefined ? { "data-help": mark } : { "data-help": mark, title };
}
