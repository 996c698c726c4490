import type { BackendBridge } from "../../bridge";
import type { ClipKind, ClipListItem } from "../../clips/clip_item";
import { maskedLabel } from "../../clips/clip_labels";
import { pageTranslator, type TextArgs, type TextKey } from "../../i18n/translate";
import { chordLabel, pasteAtModifiers, resolveKeyBindings, type KeyBindings } from "../../keys/key_names";
import type { MenuItem } from "../../menu/menu_model";
import type { Toasts } from "../../toast/ToastProvider";
import { transformErrorKey, transformToastStatus } from "../../clips/transform_errors";
import { joinNames, queueEntryText } from "./popup_labels";
import { clipMenu, formMenu, queueMenu, transformMenu } from "./popup_menus";
import { TransformSession, type Anchor } from "./transform_session";
import {
  buildClipQuery,
  buildList,
  filtersActive,
  isPlain,
  kDefaultFilters,
  kEmptyQueryKey,
  kTextLimit,
  offsetForRow,
  pickIndex,
  queryKey,
  selectedRowIndex,
  sourceChoices,
  stepSource,
  type Entry,
  type Filters,
  type HereForm,
  type HereRecord,
  type OpenFolder,
  type PopupList,
  type PopupStateAnswer,
  type QueueEntry,
  type Row,
} from "./popup_model";
import { chordText, keyAction, modifierText, typeCaptured, type CapturedKey, type Focus, type KeyAction, type KeyContext, type RowAction } from "./popup_keys";

// The popup page's state and everything it does, apart from drawing: the answers it keeps and
// the request numbers that drop late ones, the selection, the query with its debounce, the
// hold after opening, the keys, the actions on rows and on the paste queue with their toasts and
// announcements, the edit flow. The page draws `snapshot()` and hands its DOM to `PopupView`.

export interface PopupView {
  /** Puts the keyboard focus into the search box. */
  focusSearch(): void;
  rowsPerPage(): number;
  /** The row's rectangle on the page, null when it is not on screen. */
  rowRect(key: string): { x: number; y: number; width: number; height: number } | null;
  /** Text selected on the page or in the search box while its focus is "search". */
  selectedText(searchFocused: boolean): string;
  /** The id of the toast on screen. */
  currentToastId(): number | null;
  /** The rectangle of the selected transform's row, null when it is not on screen. */
  transformRect?(): Anchor | null;
}

export interface PopupClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
  /** Runs after the next animation frame; returns a cancel function. */
  afterFrame(run: () => void): () => void;
}

const kPageClock: PopupClock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
  afterFrame: (run) => {
    if (typeof requestAnimationFrame !== "function") {
      const timer = setTimeout(run, 0);
      return () => clearTimeout(timer);
    }
    const frame = requestAnimationFrame(() => run());
    return () => cancelAnimationFrame(frame);
  },
};

export type MenuKind = "clip" | "form" | "queue" | "transform";

export interface OpenMenu {
  kind: MenuKind;
  target: string;
  x: number;
  y: number;
  /** Opened from the keyboard: under the row. */
  under: { left: number; top: number; width: number; height: number } | null;
  active: number;
  items: MenuItem[];
  label: string;
}

export type EditProblem = "ruleMatch" | "tooLarge" | null;

export interface EditState {
  id: string;
  text: string;
  opened: string;
  original: string;
  problem: EditProblem;
  hint: boolean;
  caretAtEnd: boolean;
}

export type UndoKind = "delete" | "here" | "edit";

interface UndoOffer {
  toastId: number;
  kind: UndoKind;
  until: number;
  run: (offer: UndoOffer) => void;
}

export interface PopupSnapshot {
  popupState: PopupStateAnswer | null;
  bindings: KeyBindings;
  here: HereRecord | null;
  results: ClipListItem[];
  resultsKey: string | null;
  search: string;
  filters: Filters;
  review: boolean;
  folder: OpenFolder;
  offset: number;
  /** The last selection came from a click on the row (no scrolling). */
  clicked: boolean;
  focus: Focus;
  queueIndex: number;
  menu: OpenMenu | null;
  edit: EditState | null;
  busy: boolean;
  placing: boolean;
  /** The transform view replaces the list; its own state is the transform session's. */
  transformOpen: boolean;
  filterPanelOpen: boolean;
  sticky: boolean;
  capturing: boolean;
  keys: boolean;
  queue: QueueEntry[];
  queuePinned: boolean;
  collapsed: boolean;
  asking: boolean;
  quietRise: boolean;
  holding: boolean;
  now: number;
  searchSelected: boolean;
  modifiers: string;
  /** Rises on every press of the preview key. */
  previewToggle: number;
  /** Rises each time the search box is to take the focus. */
  focusRequest: number;
}

export interface PopupDerived {
  list: PopupList;
  plain: boolean;
  selectedRow: number;
  selected: Row | null;
  keysReleased: boolean;
  pickMode: boolean;
  typingOff: boolean;
}

const kHoldMs = 150;
const kDebounceMs = 80;
const kAnnounceMs = 500;
const kNowMs = 30_000;
const kEditUndoMs = 10_000;
const kFallbackUndoMs = 10_000;

function initial(): PopupSnapshot {
  return {
    popupState: null,
    bindings: resolveKeyBindings(null),
    here: null,
    results: [],
    resultsKey: null,
    search: "",
    filters: kDefaultFilters,
    review: false,
    folder: null,
    offset: 0,
    clicked: false,
    focus: "list",
    queueIndex: 0,
    menu: null,
    edit: null,
    busy: false,
    placing: false,
    transformOpen: false,
    filterPanelOpen: false,
    sticky: false,
    capturing: false,
    keys: true,
    queue: [],
    queuePinned: false,
    collapsed: false,
    asking: false,
    quietRise: false,
    holding: false,
    now: Date.now(),
    searchSelected: false,
    modifiers: "",
    previewToggle: 0,
    focusRequest: 0,
  };
}

const kQuickDefaults: Record<ClipKind, string> = { text: "plainText", image: "ocrText", files: "pathsFull" };

export class PopupController {
  private s: PopupSnapshot = initial();
  private derivedFor: PopupSnapshot | null = null;
  private listFor: { inputs: Parameters<typeof buildList>[0]; list: PopupList } | null = null;
  private readonly keyListeners = new Set<() => void>();
  private derivedValue!: PopupDerived;
  private readonly listeners = new Set<() => void>();
  private readonly t = pageTranslator;
  private unlisten: (() => void)[] = [];

  // Request numbers and generations.
  private openingGen = 0;
  private stateReq = 0;
  private hereReq = 0;
  private queryReq = 0;
  private editGen = 0;
  private queueVersion = 0;

  // Selection bookkeeping.
  private touched = false;
  private remembered: string | null = null;
  private selectedForm: string | null = null;
  private reselectEntry: string | null = null;
  private waitingHere = false;
  private listSignature = "";
  private signedList: PopupList | null = null;

  // Timers.
  private holdTimer: unknown = null;
  private queryTimer: unknown = null;
  private announceTimer: unknown = null;
  private nowTimer: unknown = null;
  private cancelTiming: (() => void) | null = null;
  private nextImmediate = true;
  private refresh = 0;

  // Announcements and once-per-opening marks.
  private announcedKey = kEmptyQueryKey;
  private announcedReminders = new Set<string>();
  private searchHintShown = false;
  private pendingAccent: string | null = null;

  // Actions.
  private chain: Promise<unknown> = Promise.resolve();
  private deleting = new Set<string>();
  private deleted = new Set<string>();
  private undoWindowUntil = 0;
  private undoRunning = false;
  private latestOffer: UndoOffer | null = null;
  private assignRunning = false;
  private pastingEntries = new Set<number>();
  private ownRemoval = false;
  private sentCollapse: boolean | null = null;
  private sentAsk: boolean | null = null;
  private sentMark: number | null | undefined = undefined;

  /** The transform view's list, fits, previews and actions. */
  readonly transform: TransformSession;

  constructor(
    private readonly bridge: BackendBridge,
    private readonly toasts: Toasts,
    private view: PopupView,
    private readonly clock: PopupClock = kPageClock,
  ) {
    this.transform = new TransformSession({
      bridge,
      announce: (text) => this.toasts.announce(text),
      remember: (clipId) => void (this.remembered = clipId),
    });
  }

  setView(view: PopupView) {
    this.view = view;
  }

  // Drawing.

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  snapshot = () => this.s;

  derived(): PopupDerived {
    if (this.derivedFor === this.s) return this.derivedValue;
    const s = this.s;
    const plain = isPlain(s.search, s.filters, s.review);
    const inputs = {
      here: s.here,
      results: s.results,
      resultsKey: s.resultsKey,
      currentKey: queryKey(s.search, s.filters, s.review),
      folder: s.folder,
      plain,
      holding: s.holding && plain,
    };
    // The list is built again only when what it is built from changed, not on every move.
    const last = this.listFor;
    const same = last !== null && (Object.keys(inputs) as (keyof typeof inputs)[]).every((key) => last.inputs[key] === inputs[key]);
    const list = same ? last.list : buildList(inputs);
    if (!same) this.listFor = { inputs, list };
    const selectedRow = selectedRowIndex(list, s.offset);
    const pasteAt = pasteAtModifiers(s.bindings.pasteAt).join("+");
    this.derivedValue = {
      list,
      plain,
      selectedRow,
      selected: list.rows[selectedRow] ?? null,
      keysReleased: s.sticky && !s.keys,
      pickMode: pasteAt !== "" && s.modifiers === pasteAt,
      typingOff: s.focus !== "search" && !s.transformOpen,
    };
    this.derivedFor = s;
    return this.derivedValue;
  }

  private set(patch: Partial<PopupSnapshot>) {
    this.s = { ...this.s, ...patch };
    this.afterChange();
    for (const listener of [...this.listeners]) listener();
  }

  /** After every change: the selection kept across list changes and the queue window in step. */
  private afterChange() {
    const d = this.derived();
    const signature = d.list === this.signedList ? this.listSignature : d.list.rows.map((row) => row.key).join("|");
    this.signedList = d.list;
    if (signature !== this.listSignature) {
      this.listSignature = signature;
      const patch = this.reselect(d);
      if (patch !== null) {
        this.s = { ...this.s, offset: patch };
        this.derivedFor = null;
      }
    }
    const sel = this.derived().selected;
    if (sel?.type === "form") this.selectedForm = sel.form.id;
    else if (sel) this.selectedForm = null;
    if (this.s.focus === "queue" && this.s.queue.length === 0) {
      this.s = { ...this.s, focus: "list" };
      this.derivedFor = null;
    }
    if (this.s.transformOpen) this.transformInStep();
    this.syncQueueWindow();
  }

  /** The open transform view follows its clip: a newer copy of it is taken, and when it left the
   * list the view closes. The user's pinned and hidden transforms come with the popup state. */
  private transformInStep() {
    const clip = this.transform.snapshot().clip;
    if (clip) {
      const now = this.derived().list.selectable.find((c) => c.id === clip.id);
      if (!now) {
        this.transform.close();
        this.s = { ...this.s, transformOpen: false, menu: this.s.menu?.kind === "transform" ? null : this.s.menu };
        this.derivedFor = null;
        return;
      }
      if (now !== clip) this.transform.setClip(now);
    }
    this.transformPreferences(clip);
  }

  private transformPreferences(clip: ClipListItem | null) {
    const state = this.s.popupState;
    this.transform.setPreferences({
      pinned: state?.pinnedTransforms ?? [],
      hidden: state?.hiddenTransforms ?? [],
      quick: clip && !clip.masked ? this.quickTransformOf(clip) : null,
    });
  }

  private reselect(d: PopupDerived): number | null {
    const rows = d.list.rows;
    const find = (key: string) => rows.findIndex((row) => row.key === key);
    if (this.remembered !== null) {
      const at = find(`clip:${this.remembered}`);
      this.remembered = null;
      if (at >= 0) return offsetForRow(d.list, at);
    }
    if (this.reselectEntry !== null) {
      const at = find(this.reselectEntry);
      if (at >= 0) {
        this.reselectEntry = null;
        return offsetForRow(d.list, at);
      }
    }
    if (this.selectedForm !== null) {
      const at = find(`form:${this.selectedForm}`);
      if (at >= 0 && at !== d.selectedRow) return offsetForRow(d.list, at);
    }
    return null;
  }

  // Life of the page.

  async start() {
    const on = async <T>(event: string, handler: (payload: T) => void) => {
      try {
        this.unlisten.push(await this.bridge.listen<T>(event, handler));
      } catch {
        // a window without the event keeps working
      }
    };
    await Promise.all([
      on("popup:opened", () => this.opened(true)),
      on("popup:hidden", () => this.hidden()),
      on<boolean>("popup:placing", (v) => this.set({ placing: v === true })),
      on<boolean>("popup:sticky", (v) => this.set({ sticky: v === true })),
      on<boolean>("popup:capturing", (v) => {
        this.pendingAccent = null;
        this.set({ capturing: v === true, searchSelected: false });
      }),
      on<boolean>("popup:keys", (v) => this.keysChanged(v !== false)),
      on("clips:changed", () => {
        this.requestState();
        if (this.s.here) this.requestHere("other");
        this.raiseRefresh();
      }),
      on("forms:changed", () => {
        if (this.s.here) this.requestHere("other");
      }),
      on("collections:changed", () => this.requestHere("other")),
      on("settings:changed", () => this.requestState()),
      on("popup:reminded", () => this.requestHere("reminded")),
      on<QueueEntry[]>("queue:changed", (list) => this.takeQueue(Array.isArray(list) ? list : [], null)),
      on<boolean>("queue-window:pinned", (v) => this.set({ queuePinned: v === true })),
      on<CapturedKey>("popup:key", (key) => this.capturedKey(key)),
      on<{ ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean }>("popup:modifiers", (m) => this.setModifiers(modifierText(m))),
    ]);
    this.opened(false);
  }

  stop() {
    this.transform.dispose();
    this.unlisten.forEach((stop) => stop());
    this.unlisten = [];
    for (const timer of [this.holdTimer, this.queryTimer, this.announceTimer, this.nowTimer]) if (timer !== null) this.clock.clearTimeout(timer);
    this.cancelTiming?.();
  }

  private opened(timed: boolean) {
    this.openingGen++;
    this.editGen++;
    this.remembered = null;
    this.touched = false;
    this.reselectEntry = null;
    this.selectedForm = null;
    this.announcedKey = kEmptyQueryKey;
    this.announcedReminders = new Set();
    this.searchHintShown = false;
    this.pendingAccent = null;
    this.transform.close();
    this.nextImmediate = true;
    this.waitingHere = true;
    this.hereReq++;
    if (this.holdTimer !== null) this.clock.clearTimeout(this.holdTimer);
    this.holdTimer = this.clock.setTimeout(() => this.endHold(), kHoldMs);
    this.set({
      search: "",
      filters: kDefaultFilters,
      review: false,
      offset: 0,
      focus: "list",
      asking: false,
      collapsed: false,
      queueIndex: 0,
      menu: null,
      transformOpen: false,
      filterPanelOpen: false,
      edit: null,
      busy: false,
      keys: true,
      here: null,
      folder: null,
      holding: true,
      searchSelected: false,
      now: this.clock.now(),
    });
    this.raiseRefresh();
    this.requestState();
    this.bridge.invoke<boolean>("queue_window_pinned").then(
      (pinned) => this.set({ queuePinned: pinned === true }),
      () => undefined,
    );
    this.requestHere("open");
    this.clock.setTimeout(() => this.requestFocus(), 0);
    this.startNowTimer();
    this.cancelTiming?.();
    this.cancelTiming = null;
    if (timed) {
      const at = this.clock.now();
      const generation = this.openingGen;
      this.cancelTiming = this.clock.afterFrame(() => {
        const timer = this.clock.setTimeout(() => {
          if (generation !== this.openingGen) return;
          this.cancelTiming = null;
          this.bridge.invoke("popup_shown", { frameAfterMs: this.clock.now() - at }).catch(() => undefined);
        }, 0);
        this.cancelTiming = () => this.clock.clearTimeout(timer);
      });
    }
  }

  private hidden() {
    this.openingGen++;
    this.editGen++;
    this.hereReq++;
    this.cancelTiming?.();
    this.cancelTiming = null;
    this.reselectEntry = null;
    this.pendingAccent = null;
    if (this.holdTimer !== null) this.clock.clearTimeout(this.holdTimer);
    this.holdTimer = null;
    this.waitingHere = false;
    this.announcedKey = kEmptyQueryKey;
    this.transform.close();
    this.set({
      quietRise: false,
      asking: false,
      collapsed: false,
      menu: null,
      transformOpen: false,
      filterPanelOpen: false,
      edit: null,
      busy: false,
      capturing: false,
      keys: true,
      search: "",
      filters: kDefaultFilters,
      review: false,
      here: null,
      folder: null,
      holding: true,
      modifiers: "",
    });
    this.queryChanged();
  }

  private endHold() {
    this.holdTimer = null;
    this.waitingHere = false;
    if (this.s.holding) this.set({ holding: false });
  }

  private startNowTimer() {
    if (this.nowTimer !== null) this.clock.clearTimeout(this.nowTimer);
    this.nowTimer = this.clock.setTimeout(() => {
      this.nowTimer = null;
      this.set({ now: this.clock.now() });
      this.startNowTimer();
    }, kNowMs);
  }

  private requestFocus() {
    this.set({ focusRequest: this.s.focusRequest + 1 });
  }

  private keysChanged(keys: boolean) {
    const wasReleased = this.s.sticky && !this.s.keys;
    this.set({ keys });
    const released = this.s.sticky && !keys;
    if (released !== wasReleased) this.toasts.announceKey(released ? "popup.announce.keysReleased" : "popup.announce.keysBack");
  }

  // Reads.

  private requestState() {
    const n = ++this.stateReq;
    const version = this.queueVersion;
    this.bridge.invoke<PopupStateAnswer>("popup_state").then(
      (answer) => {
        if (n !== this.stateReq || !answer || typeof answer !== "object") return;
        this.set({ popupState: answer, bindings: resolveKeyBindings(answer.keybindings) });
        if (version === this.queueVersion && Array.isArray(answer.queue)) this.takeQueue(answer.queue, null);
      },
      () => undefined,
    );
  }

  private requestHere(reason: "open" | "reminded" | "other") {
    const n = ++this.hereReq;
    const generation = this.openingGen;
    const settle = (here: HereRecord | null) => {
      if (n !== this.hereReq || generation !== this.openingGen) return;
      this.takeHere(here, reason);
    };
    this.bridge.invoke<HereRecord | null>("popup_assigned").then(
      (answer) => settle(answer && typeof answer === "object" ? answer : null),
      () => settle(null),
    );
  }

  private takeHere(here: HereRecord | null, reason: "open" | "reminded" | "other") {
    const d = this.derived();
    const selectedClip = d.selected?.type === "clip" ? d.selected.clip.id : null;
    if (this.waitingHere) {
      this.waitingHere = false;
      if (this.holdTimer !== null) this.clock.clearTimeout(this.holdTimer);
      this.holdTimer = null;
      if (!this.touched) this.s = { ...this.s, offset: 0 };
      else if (d.plain && selectedClip) this.remembered = selectedClip;
      this.s = { ...this.s, holding: false };
    } else if (reason === "reminded" && d.plain && selectedClip) this.remembered = selectedClip;
    this.set({ here });
    this.noteReminders();
  }

  private noteReminders() {
    const here = this.s.here;
    if (!here) return;
    const fresh = here.clips.filter((clip) => clip.reminded && !this.announcedReminders.has(clip.clip.id));
    if (fresh.length === 0) return;
    fresh.forEach((clip) => this.announcedReminders.add(clip.clip.id));
    const name = (clip: ClipListItem) => clip.title || (clip.masked ? maskedLabel(clip) : clip.preview);
    const shown = this.derived().plain && !this.s.edit && !this.s.placing;
    if (shown) {
      if (fresh.length === 1) this.toasts.announceKey("popup.announce.remindedOne", { clip: name(fresh[0].clip) });
      else this.toasts.announceKey("popup.announce.remindedMany", { count: fresh.length });
      return;
    }
    if (fresh.length === 1) this.toasts.showKey("popup.announce.remindedHiddenOne", { clip: name(fresh[0].clip) });
    else this.toasts.showKey("popup.announce.remindedHiddenMany", { count: fresh.length });
  }

  // The query.

  private raiseRefresh() {
    this.refresh++;
    this.queryChanged();
  }

  private queryChanged() {
    const n = ++this.queryReq;
    if (this.queryTimer !== null) this.clock.clearTimeout(this.queryTimer);
    const delay = this.nextImmediate ? 0 : kDebounceMs;
    this.nextImmediate = false;
    this.queryTimer = this.clock.setTimeout(() => {
      this.queryTimer = null;
      this.sendQuery(n);
    }, delay);
  }

  private sendQuery(n: number) {
    const s = this.s;
    const key = queryKey(s.search, s.filters, s.review);
    const query = buildClipQuery(s.search, s.filters, s.review, s.folder, this.clock.now());
    this.bridge.invoke<ClipListItem[]>("query_clips", { query, textLimit: kTextLimit }).then(
      (answer) => {
        if (n !== this.queryReq) return;
        const results = Array.isArray(answer) ? answer : [];
        this.set({ results, resultsKey: key, now: this.clock.now() });
        this.scheduleAnnouncement(key, results.length);
      },
      () => undefined,
    );
  }

  private scheduleAnnouncement(key: string, count: number) {
    if (this.announceTimer !== null) this.clock.clearTimeout(this.announceTimer);
    this.announceTimer = null;
    if (key === this.announcedKey) return;
    this.announceTimer = this.clock.setTimeout(() => {
      this.announceTimer = null;
      if (key === this.announcedKey) return;
      this.announcedKey = key;
      if (count === 0) this.toasts.announceKey("popup.noResults");
      else if (count === 1) this.toasts.announceKey("popup.announce.resultsOne");
      else if (count >= 200) this.toasts.announceKey("popup.announce.resultsMore", { count });
      else this.toasts.announceKey("popup.announce.results", { count });
    }, kAnnounceMs);
  }

  // Inputs of the page.

  /** Every edit of the search text. */
  setSearch(text: string) {
    if (this.s.transformOpen) {
      // With the transform view open the box filters the transforms.
      this.transform.setFilter(text);
      if (this.s.searchSelected) this.set({ searchSelected: false });
      return;
    }
    if (text === this.s.search) return;
    this.set({ search: text, searchSelected: false, offset: 0, focus: "search", menu: null });
    this.queryChanged();
  }

  setFilters(patch: Partial<Filters>) {
    this.transform.close();
    this.set({ filters: { ...this.s.filters, ...patch }, review: false, offset: 0, transformOpen: false });
    this.queryChanged();
  }

  /** The filter button: opening the panel closes the transform view and any menu. */
  setFilterPanel(open: boolean) {
    if (open === this.s.filterPanelOpen) return;
    if (open) this.transform.close();
    this.set(open ? { filterPanelOpen: true, transformOpen: false, menu: null } : { filterPanelOpen: false });
  }

  /** The panel's reset: source, period and kind. */
  resetPanelFilters() {
    this.resetFilters();
  }

  private resetFilters() {
    this.setFilters(kDefaultFilters);
    this.toasts.announceKey("popup.announce.filtersReset");
  }

  private stepFilter(step: 1 | -1) {
    const choices = sourceChoices(this.s.popupState);
    const source = stepSource(choices, this.s.filters.source, step);
    this.setFilters({ source });
    if (source === "windowsHistory") this.toasts.announceKey("library.source.windowsHistory");
    else if (source === "all") this.toasts.announceKey("library.filter.anySource");
    else this.toasts.announce(source.slice(source.indexOf(":") + 1));
  }

  startReview() {
    this.transform.close();
    this.set({ review: true, filters: kDefaultFilters, offset: 0, focus: "search", transformOpen: false, filterPanelOpen: false });
    this.requestFocus();
    this.queryChanged();
  }

  /** "Don't review" and "Done". */
  finishReview() {
    this.set({ review: false, offset: 0, focus: "search" });
    this.requestFocus();
    this.queryChanged();
    this.bridge.invoke("finish_own_rules_review").catch(() => undefined);
  }

  /** A mouse press in the search box. */
  searchPressed() {
    if (this.s.focus !== "search" && !this.s.transformOpen) this.set({ focus: "search" });
  }

  setModifiers(text: string) {
    if (text !== this.s.modifiers) this.set({ modifiers: text });
  }

  /** A press of any mouse button in the page. */
  pointerDown() {
    this.bridge.invoke(this.s.edit ? "popup_edit_begin" : "popup_pointer_down").catch(() => undefined);
  }

  showSearchHint() {
    if (this.searchHintShown) return;
    this.searchHintShown = true;
    this.toasts.showKey("toast.searchOff", { key: chordLabel(this.s.bindings.focusSearch) });
  }

  // Selection.

  selectRow(row: number, options: { focusList?: boolean; clicked?: boolean } = {}) {
    const d = this.derived();
    if (d.list.rows.length === 0) return;
    const offset = offsetForRow(d.list, Math.max(0, Math.min(d.list.rows.length - 1, row)));
    if (offset !== 0) this.touched = true;
    const target = d.list.rows[row];
    this.selectedForm = target?.type === "form" ? target.form.id : null;
    this.set({ offset, clicked: options.clicked === true, ...(options.focusList ? { focus: "list" as Focus } : {}) });
  }

  selectKey(key: string, clicked = true) {
    const at = this.derived().list.rows.findIndex((row) => row.key === key);
    if (at >= 0) this.selectRow(at, { clicked });
  }

  // Keys.

  keyContext(): KeyContext {
    const s = this.s;
    const d = this.derived();
    const menu = s.menu;
    return {
      bindings: s.bindings,
      transformOpen: s.transformOpen,
      focus: s.focus,
      selectedRow: d.selectedRow,
      rowCount: d.list.rows.length,
      pickCount: d.list.pinned.length + d.list.history.length,
      transformSelected: this.transform.snapshot().selected,
      transformCount: this.transform.snapshot().entries.length,
      queueLength: s.queue.length,
      queueSelected: s.queueIndex,
      sticky: s.sticky,
      filtersActive: filtersActive(s.filters),
      filterPanelOpen: s.filterPanelOpen,
      sourceChoices: sourceChoices(s.popupState).length,
      editing: s.edit !== null,
      menu: menu ? { active: menu.active, labels: menu.items.map((item) => item.label), disabled: menu.items.map((item) => item.disabled === true) } : null,
      rowsPerPage: this.view.rowsPerPage(),
      undoOnScreen: this.latestOffer !== null && this.view.currentToastId() === this.latestOffer.toastId,
      searchEmpty: s.search === "",
      folderOpen: s.folder !== null,
      holding: s.holding && d.plain,
      lang: pageTranslator.lang,
    };
  }

  /** Notes a key press: a shown thumbnail goes with any key but the preview key. */
  noteKey(chord: string) {
    if (chord === this.s.bindings.togglePreview) return;
    for (const listener of [...this.keyListeners]) listener();
  }

  /** Calls the listener on every key press that hides the thumbnail. */
  onKey = (listener: () => void) => {
    this.keyListeners.add(listener);
    return () => void this.keyListeners.delete(listener);
  };

  /** A key the program captured while another window keeps the focus. */
  capturedKey(e: CapturedKey) {
    if (this.s.edit || this.s.placing) return;
    const chord = chordText(e);
    this.noteKey(chord);
    if (chord === "Ctrl+KeyC") {
      const text = this.s.searchSelected ? this.searchText() : this.view.selectedText(this.s.focus === "search" || this.s.transformOpen);
      if (text !== "") {
        this.pendingAccent = null;
        this.copyText(text);
        return;
      }
    }
    const action = keyAction(chord, this.keyContext());
    if (action) {
      this.pendingAccent = null;
      if (this.s.searchSelected) this.set({ searchSelected: false });
      this.run(action);
      return;
    }
    if (this.s.filterPanelOpen) return;
    const typingAllowed = this.s.focus === "search" || this.s.transformOpen;
    if (!typingAllowed) {
      this.pendingAccent = null;
      if (e.dead || (e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey)) this.showSearchHint();
      return;
    }
    const current = this.searchText();
    if (chord === "Ctrl+KeyA") {
      this.pendingAccent = null;
      if (current !== "") this.set({ searchSelected: true });
      return;
    }
    if (e.key === "Delete" && this.s.searchSelected) {
      this.pendingAccent = null;
      this.setSearch("");
      return;
    }
    if (["ArrowLeft", "ArrowRight", "Home", "End"].includes(e.key)) {
      if (this.s.searchSelected) this.set({ searchSelected: false });
      return;
    }
    const typed = typeCaptured({ text: current, accent: this.pendingAccent, selected: this.s.searchSelected }, e);
    if (!typed) return;
    this.pendingAccent = typed.accent;
    if (typed.text !== current) this.setSearch(typed.text);
    else if (typed.selected !== this.s.searchSelected) this.set({ searchSelected: typed.selected });
  }

  /** Runs the action a key gave. */
  run(action: KeyAction) {
    const s = this.s;
    const d = this.derived();
    switch (action.do) {
      case "menuActive":
        if (s.menu && action.index !== s.menu.active) {
          this.set({ menu: { ...s.menu, active: action.index } });
          this.announceMenuItem();
        }
        return;
      case "menuRun":
        if (s.menu) this.pickMenuItem(s.menu.items[s.menu.active]?.id ?? "");
        return;
      case "menuClose":
        this.set({ menu: null });
        if (action.then) this.run(action.then);
        return;
      case "closeFilterPanel":
      case "focusSearch":
        // The search box is for clips again: the transform view and the filter panel close.
        this.transform.close();
        this.set({ focus: "search", transformOpen: false, filterPanelOpen: false });
        this.requestFocus();
        return;
      case "focusList":
        this.set({ focus: "list" });
        return;
      case "select":
        this.selectRow(action.row, { focusList: action.focusList });
        return;
      case "row":
        this.rowAction(action.action);
        return;
      case "pasteAt": {
        const index = pickIndex(d.list, action.n);
        const clip = d.list.selectable[index];
        if (clip) this.pasteClip(clip);
        return;
      }
      case "pasteQueueNext":
        this.bridge.invoke("paste_next").catch(() => this.toasts.showError("toast.pasteError"));
        return;
      case "queueRemoveFirst":
        if (s.queue[0]) this.removeEntry(s.queue[0].entry, false);
        return;
      case "queueToggle":
        this.queueButton();
        return;
      case "queuePin":
        this.pinQueueWindow();
        return;
      case "openSettings":
        this.bridge.invoke("open_settings").catch(() => undefined);
        return;
      case "toggleSticky":
        this.bridge.invoke("popup_set_sticky", { sticky: !s.sticky }).catch(() => undefined);
        return;
      case "filterStep":
        this.stepFilter(action.step);
        return;
      case "dismiss":
        this.dismiss(action.what);
        return;
      case "undo":
        if (this.latestOffer) this.latestOffer.run(this.latestOffer);
        return;
      case "queueSelect":
        this.set({ queueIndex: action.index });
        this.announceQueueEntry();
        return;
      case "queuePaste": {
        const entry = s.queue[s.queueIndex];
        if (entry) this.pasteEntry(entry);
        return;
      }
      case "queueRemove": {
        const entry = s.queue[s.queueIndex];
        if (entry) this.removeEntry(entry.entry, false);
        return;
      }
      case "queueMove": {
        const entry = s.queue[s.queueIndex];
        if (entry) this.moveEntry(entry.entry, action.direction);
        return;
      }
      case "queueBack":
        this.set({ focus: "list" });
        return;
      case "queueMenu": {
        const entry = s.queue[s.queueIndex];
        if (entry) this.openMenu("queue", String(entry.entry), null);
        return;
      }
      case "transformSelect":
        this.transform.select(action.index);
        return;
      case "transformPaste":
        this.transform.activate();
        return;
      case "transformCopy":
        this.transform.copy(this.view.transformRect?.() ?? null);
        return;
      case "transformMenu":
        this.openMenu("transform", "", null);
        return;
      case "transformClose":
        this.closeTransform();
        return;
      case "pasteTransformAt":
        this.transform.pasteAt(action.n);
        return;
    }
  }

  // The transform view.

  /** Opens the view for a clip (selecting its row), or for none to make a value from nothing. */
  openTransform(clip: ClipListItem | null) {
    if (this.s.edit || this.s.placing) return;
    if (clip) {
      const at = this.derived().list.rows.findIndex((row) => row.key === `clip:${clip.id}`);
      if (at >= 0 && at !== this.derived().selectedRow) this.selectRow(at, { clicked: true });
    }
    this.transformPreferences(clip);
    this.transform.open(clip);
    this.set({ transformOpen: true, menu: null, filterPanelOpen: false, searchSelected: false });
  }

  closeTransform() {
    if (!this.s.transformOpen) return;
    this.transform.close();
    this.set({ transformOpen: false, searchSelected: false, menu: this.s.menu?.kind === "transform" ? null : this.s.menu });
  }

  /** A right click on a transform entry, already selected by the view. */
  transformContextMenu(x: number, y: number) {
    if (this.transform.offersMenu(this.transform.snapshot().selected)) this.openMenu("transform", "", null, { x, y });
  }

  /** The text the search box shows: the transform filter while the view is open. */
  searchText(): string {
    return this.s.transformOpen ? this.transform.snapshot().filter : this.s.search;
  }

  private dismiss(what: "toList" | "resetFilters" | "closeFolder" | "unstick" | "close") {
    if (what === "toList") this.set({ focus: "list" });
    else if (what === "resetFilters") this.resetFilters();
    else if (what === "closeFolder") this.closeFolder();
    else if (what === "unstick") this.bridge.invoke("popup_set_sticky", { sticky: false }).catch(() => undefined);
    else this.close();
  }

  // Closing.

  close() {
    this.editGen++;
    this.set({ edit: null, busy: false });
    this.bridge.invoke("popup_close", { restoreFocus: true }).catch(() => undefined);
  }

  /** The footer's close button: a sticky popup is unstuck first. */
  async closeButton() {
    if (this.s.sticky) await this.bridge.invoke("popup_set_sticky", { sticky: false }).catch(() => undefined);
    this.close();
  }

  toggleSticky() {
    this.bridge.invoke("popup_set_sticky", { sticky: !this.s.sticky }).catch(() => undefined);
  }

  takeKeys() {
    this.pointerDown();
  }

  openMain() {
    this.bridge.invoke("open_main").catch(() => undefined);
  }

  // Folders.

  openEntry(entry: Entry) {
    this.nextImmediate = true;
    this.transform.close();
    this.set({ folder: entry, menu: null, focus: "list", offset: 0, transformOpen: false });
    this.queryChanged();
    this.toasts.announce(entry.kind === "here" ? this.t("popup.folderHere", { names: entry.names.join(" · ") }) : entry.name);
  }

  closeFolder() {
    const folder = this.s.folder;
    if (!folder) return;
    this.reselectEntry = folder.key;
    this.nextImmediate = true;
    this.set({ folder: null });
    this.queryChanged();
  }

  // Rows.

  private rowAction(action: RowAction) {
    const row = this.derived().selected;
    if (!row) {
      // With no rows the view makes values from nothing.
      if (action === "transform") this.openTransform(null);
      return;
    }
    if (action === "preview") {
      this.set({ previewToggle: this.s.previewToggle + 1 });
      return;
    }
    if (row.type === "entry") {
      if (action === "paste" || action === "transform") this.openEntry(row.entry);
      return;
    }
    if (row.type === "form") {
      if (action === "paste") this.fillForm(row.form);
      else if (action === "queueAdd") this.queueForm(row.form, true);
      else if (action === "menu") this.openMenu("form", row.form.id, row.key);
      else
        this.toasts.showKey("popup.formKeyOnly", {
          enter: chordLabel(this.s.bindings.pasteSelected),
          queue: chordLabel(this.s.bindings.queueAdd),
        });
      return;
    }
    const clip = row.clip;
    switch (action) {
      case "paste":
        this.pasteClip(clip);
        return;
      case "pastePlain":
        this.pastePlain(clip);
        return;
      case "copy":
        this.copyClip(clip, row.key);
        return;
      case "edit":
        this.beginEdit(clip);
        return;
      case "pin":
        this.togglePin(clip);
        return;
      case "menu":
        this.openMenu("clip", clip.id, row.key);
        return;
      case "queueAdd":
        this.queueAdd(clip, true);
        return;
      case "delete":
        this.deleteClip(clip);
        return;
      case "transform":
        this.openTransform(clip);
        return;
    }
  }

  /** A press on a row: the first selects, a press on the selected row activates it. */
  rowPressed(key: string) {
    const d = this.derived();
    const at = d.list.rows.findIndex((row) => row.key === key);
    if (at < 0 || (d.plain && this.s.holding)) return;
    if (at !== d.selectedRow) {
      this.selectRow(at, { clicked: true, focusList: this.s.focus === "queue" });
      return;
    }
    const row = d.list.rows[at];
    if (row.type === "clip") this.pasteClip(row.clip);
    else if (row.type === "form") this.fillForm(row.form);
    else this.openEntry(row.entry);
  }

  /** A right click on a clip or form row. */
  rowContextMenu(key: string, x: number, y: number) {
    const d = this.derived();
    const at = d.list.rows.findIndex((row) => row.key === key);
    const row = d.list.rows[at];
    if (!row || row.type === "entry") return;
    this.selectRow(at, { clicked: true });
    this.set({ focus: "list" });
    const target = row.type === "clip" ? row.clip.id : row.form.id;
    this.openMenu(row.type === "clip" ? "clip" : "form", target, null, { x, y });
  }

  // Menus.

  private openMenu(kind: MenuKind, target: string, rowKey: string | null, at?: { x: number; y: number }) {
    const items = this.menuItems(kind, target);
    if (items.length === 0) return;
    const label = this.t(kind === "form" ? "popup.formMenu" : kind === "transform" ? "transform.menu" : "popup.rowMenu");
    if (at) {
      this.set({ menu: { kind, target, x: at.x, y: at.y, under: null, active: -1, items, label } });
      return;
    }
    const rect = kind === "transform" ? (this.view.transformRect?.() ?? null) : rowKey ? this.view.rowRect(rowKey) : null;
    const active = items.findIndex((item) => !item.disabled);
    const x = rect ? rect.x + 24 : 24;
    const y = rect ? rect.y + rect.height : 24;
    this.set({ menu: { kind, target, x, y, under: null, active, items, label } });
    const item = items[active] ?? items[0];
    this.toasts.announce(`${label}: ${active >= 0 ? item.spoken ?? item.label : item.hint ?? item.label}`);
  }

  private menuItems(kind: MenuKind, target: string): MenuItem[] {
    const b = this.s.bindings;
    if (kind === "transform") {
      const { enabled, hint } = this.transform.menuState();
      return this.transform.selectedEntry()?.type === "transform" ? transformMenu(enabled, hint, b) : [];
    }
    if (kind === "clip") {
      const clip = this.derived().list.selectable.find((c) => c.id === target);
      return clip ? clipMenu(clip, this.s.here, b) : [];
    }
    if (kind === "form") {
      const form = this.derived().list.forms.find((f) => f.id === target);
      return form ? formMenu(form, b) : [];
    }
    const at = this.s.queue.findIndex((entry) => String(entry.entry) === target);
    return at >= 0 ? queueMenu(at, this.s.queue.length, b) : [];
  }

  private announceMenuItem() {
    const menu = this.s.menu;
    const item = menu?.items[menu.active];
    if (item) this.toasts.announce(item.spoken ?? item.label);
  }

  menuHover(index: number) {
    if (this.s.menu && index !== this.s.menu.active) this.set({ menu: { ...this.s.menu, active: index } });
  }

  closeMenu() {
    if (this.s.menu) this.set({ menu: null });
  }

  pickMenuItem(id: string) {
    const menu = this.s.menu;
    if (!menu) return;
    const item = menu.items.find((i) => i.id === id);
    if (!item || item.disabled) return;
    this.set({ menu: null });
    if (menu.kind === "queue") {
      const entry = this.s.queue.find((e) => String(e.entry) === menu.target);
      if (!entry) return;
      if (id === "pasteNow") this.pasteEntry(entry);
      else if (id === "moveUp" || id === "moveDown") this.moveEntry(entry.entry, id === "moveUp" ? "up" : "down");
      else if (id === "remove") this.removeEntry(entry.entry, false);
      return;
    }
    if (menu.kind === "transform") {
      if (id === "paste") this.transform.activate();
      else if (id === "copy") this.transform.copy(this.view.transformRect?.() ?? null);
      return;
    }
    if (menu.kind === "form") {
      const form = this.derived().list.forms.find((f) => f.id === menu.target);
      if (!form) return;
      if (id === "fill") this.fillForm(form);
      else if (id === "queue") this.queueForm(form, false);
      return;
    }
    const clip = this.derived().list.selectable.find((c) => c.id === menu.target);
    if (!clip) return;
    const rowKey = `clip:${clip.id}`;
    if (id === "paste") this.pasteClip(clip);
    else if (id === "copy") this.copyClip(clip, rowKey);
    else if (id === "edit") this.beginEdit(clip);
    else if (id === "mask") this.maskClip(clip);
    else if (id === "unmask") this.bridge.invoke("popup_clip_unmask", { id: clip.id }).catch(() => undefined);
    else if (id === "delete") this.deleteClip(clip);
    else if (id === "assignHere" || id === "unassignHere") this.assignHere(clip, id === "assignHere");
  }

  // Paste and copy.

  pasteClip(clip: ClipListItem) {
    this.remembered = clip.id;
    this.set({ focus: "search" });
    this.requestFocus();
    this.bridge.invoke<string>("paste_clip", { id: clip.id, plain: false }).catch(() => this.toasts.showError("toast.pasteError"));
  }

  private quickTransformOf(clip: ClipListItem): string {
    const here = this.s.here?.clips.find((entry) => entry.clip.id === clip.id)?.quickTransform;
    return here || clip.quickTransform || this.s.popupState?.quickTransforms?.[clip.kind] || kQuickDefaults[clip.kind];
  }

  pastePlain(clip: ClipListItem) {
    if (clip.masked) return;
    const transform = this.quickTransformOf(clip);
    if (this.s.popupState?.hiddenTransforms?.includes(transform)) {
      this.toasts.showKey("toast.quickTransformOff");
      return;
    }
    if (transform === "plainText") {
      this.remembered = clip.id;
      this.bridge.invoke("paste_clip", { id: clip.id, plain: true }).catch(() => this.toasts.showError("toast.pasteError"));
      return;
    }
    this.remembered = clip.id;
    this.bridge.invoke<{ ok: boolean; text?: string | null; error?: string | null; image?: boolean }>("transform_preview", { transform, clipId: clip.id }).then(
      (preview) => {
        if (!preview?.ok) {
          const key = transformErrorKey(preview?.error);
          this.toasts.showKey(key, undefined, transformToastStatus(key));
          return;
        }
        const call =
          clip.kind === "image" && typeof preview.text !== "string"
            ? this.bridge.invoke("paste_transformed_image", { transform, clipId: clip.id })
            : this.bridge.invoke("paste_text", { text: preview.text ?? "", sourceClipId: clip.id });
        call.catch(() => this.toasts.showError("toast.pasteError"));
      },
      () => this.toasts.showKey("transform.errRequest", undefined, { status: "error" }),
    );
  }

  copyClip(clip: ClipListItem, rowKey: string) {
    this.remembered = clip.id;
    this.bridge.invoke("copy_clip", { id: clip.id, anchor: this.view.rowRect(rowKey) }).catch(() => undefined);
  }

  copyText(text: string) {
    this.bridge.invoke("copy_text", { text, sourceClipId: null, anchor: null }).catch(() => undefined);
  }

  // Forms.

  fillForm(form: HereForm) {
    if (form.missing !== null && form.missing !== undefined) {
      this.toasts.showError("toast.formMissing", { position: form.missing });
      return;
    }
    this.set({ focus: "search" });
    this.requestFocus();
    this.bridge.invoke("form_paste", { id: form.id }).catch(() => this.toasts.showError("toast.pasteError"));
  }

  queueForm(form: HereForm, byKey: boolean) {
    const version = this.queueVersion;
    const before = this.s.queue.length;
    if (byKey) this.set({ quietRise: true });
    this.bridge.invoke<{ kind: string; field?: number; items?: QueueEntry[]; replaced?: number }>("form_queue", { id: form.id }).then(
      (answer) => {
        if (answer?.kind === "missing") {
          if (byKey) this.set({ quietRise: false });
          this.toasts.showError("toast.formMissing", { position: answer.field ?? 0 });
          return;
        }
        this.takeQueue(answer?.items ?? [], version);
        if (byKey && this.s.queue.length <= before && this.s.quietRise) this.set({ quietRise: false });
        const many = form.fields !== 1;
        const replaced = (answer?.replaced ?? 0) > 0;
        const key: TextKey = replaced
          ? many
            ? "popup.announce.formQueuedReplacedMany"
            : "popup.announce.formQueuedReplacedOne"
          : many
            ? "popup.announce.formQueuedMany"
            : "popup.announce.formQueuedOne";
        this.toasts.announceKey(key, { count: form.fields });
      },
      () => {
        if (byKey) this.set({ quietRise: false });
        this.toasts.showError("toast.queueFailed");
      },
    );
  }

  // The paste queue.

  /** A queue list from an event (version null) or from a command sent at that version. */
  private takeQueue(list: QueueEntry[], version: number | null) {
    if (version !== null && version !== this.queueVersion) return;
    this.queueVersion++;
    const before = this.s.queue;
    const markedBefore = this.s.focus === "queue" ? before[this.s.queueIndex]?.entry : undefined;
    let queueIndex = this.s.queueIndex;
    if (list.length === 0) queueIndex = 0;
    else if (queueIndex >= list.length) queueIndex = list.length - 1;
    this.set({ queue: list, queueIndex, ...(list.length > 0 ? { asking: false } : {}) });
    if (markedBefore !== undefined && !this.ownRemoval && !list.some((entry) => entry.entry === markedBefore) && this.s.focus === "queue") this.announceQueueEntry();
  }

  /** The header saw the queue count rise: whether to animate it (a rise after a keyboard add is
   * quiet, once). */
  queueRose = (): boolean => {
    if (!this.s.quietRise) return true;
    this.set({ quietRise: false });
    return false;
  };

  queueAdd(clip: ClipListItem, byKey: boolean) {
    const version = this.queueVersion;
    const before = this.s.queue.length;
    if (byKey) this.set({ quietRise: true });
    this.bridge.invoke<QueueEntry[]>("queue_add", { id: clip.id }).then(
      (list) => {
        this.takeQueue(Array.isArray(list) ? list : [], version);
        // An add that did not lengthen the list leaves the next rise animated.
        if (byKey && this.s.queue.length <= before && this.s.quietRise) this.set({ quietRise: false });
        this.toasts.announceKey("popup.announce.queued", { count: this.s.queue.length });
      },
      () => {
        if (byKey) this.set({ quietRise: false });
        this.toasts.showError("toast.queueFailed");
      },
    );
  }

  /** The row's queue button: removes the clip's last entry with Ctrl or in remove mode, else adds. */
  queueButton2(clip: ClipListItem, ctrl: boolean) {
    const entries = this.s.queue.filter((entry) => entry.clip.id === clip.id);
    const removeMode = entries.length > 0 && this.s.modifiers === "Ctrl";
    if (entries.length > 0 && (ctrl || removeMode)) {
      this.removeEntry(entries[entries.length - 1].entry, false);
      return;
    }
    this.queueAdd(clip, false);
  }

  private removeEntry(entry: number, pasted: boolean) {
    const version = this.queueVersion;
    const at = this.s.queue.findIndex((e) => e.entry === entry);
    const focused = this.s.focus === "queue" && at === this.s.queueIndex;
    this.bridge.invoke<QueueEntry[]>("queue_remove", pasted ? { entry, pasted: true } : { entry }).then(
      (list) => {
        this.ownRemoval = true;
        try {
          this.takeQueue(Array.isArray(list) ? list : [], version);
        } finally {
          this.ownRemoval = false;
        }
        const left = this.s.queue.length;
        const said = this.t(pasted ? "popup.announce.queuePasted" : "popup.announce.unqueued", { count: left });
        if (focused && left > 0) {
          const index = Math.min(at, left - 1);
          this.set({ queueIndex: index });
          this.toasts.announce(`${said}. ${queueEntryText(this.s.queue[index], left)}`);
        } else this.toasts.announce(said);
      },
      () => this.toasts.showError("toast.queueFailed"),
    );
  }

  private moveEntry(entry: number, direction: "up" | "down") {
    const version = this.queueVersion;
    this.bridge.invoke<QueueEntry[]>("queue_move", { entry, direction }).then(
      (list) => {
        this.takeQueue(Array.isArray(list) ? list : [], version);
        const at = this.s.queue.findIndex((e) => e.entry === entry);
        if (at >= 0) {
          if (this.s.focus === "queue") this.set({ queueIndex: at });
          this.toasts.announceKey("popup.announce.queueMoved", { position: this.s.queue[at].position });
        }
      },
      () => this.toasts.showError("toast.queueFailed"),
    );
  }

  pasteEntry(entry: QueueEntry) {
    if (this.pastingEntries.has(entry.entry)) return;
    this.pastingEntries.add(entry.entry);
    this.bridge.invoke<string>("paste_clip", { id: entry.clip.id, plain: false }).then(
      (outcome) => {
        this.pastingEntries.delete(entry.entry);
        if (outcome === "pasted") this.removeEntry(entry.entry, true);
      },
      () => {
        this.pastingEntries.delete(entry.entry);
        this.toasts.showError("toast.pasteError");
      },
    );
  }

  private announceQueueEntry() {
    const entry = this.s.queue[this.s.queueIndex];
    if (entry) this.toasts.announce(queueEntryText(entry, this.s.queue.length));
  }

  /** The header's queue button and the `queueToggle` key. */
  queueButton() {
    const s = this.s;
    if (s.queue.length === 0) {
      const asking = !s.asking;
      this.set({ asking });
      if (asking) this.toasts.announceKey("queue.empty");
      return;
    }
    if (s.queuePinned && (s.collapsed || s.focus === "list")) {
      this.set({ collapsed: !s.collapsed });
      return;
    }
    if (s.focus === "queue") {
      this.set({ focus: "list" });
      return;
    }
    this.set({ focus: "queue", queueIndex: 0, collapsed: false });
    this.announceQueueEntry();
  }

  private pinQueueWindow() {
    const pinned = !this.s.queuePinned;
    this.bridge.invoke("queue_window_pin", { pinned }).then(
      () => {
        this.set({ queuePinned: pinned });
        this.toasts.announceKey(pinned ? "popup.announce.queuePinned" : "popup.announce.queueUnpinned");
      },
      () => undefined,
    );
  }

  /** Whether the header's queue button shows the queue as open. */
  queueShown(): boolean {
    const s = this.s;
    return s.asking || (s.queue.length > 0 && (s.focus === "queue" || (s.queuePinned && !s.collapsed)));
  }

  private syncQueueWindow() {
    const s = this.s;
    const collapsed = s.queuePinned && s.collapsed && s.focus !== "queue";
    if (collapsed !== this.sentCollapse) {
      const first = this.sentCollapse === null;
      this.sentCollapse = collapsed;
      if (!first || collapsed) this.bridge.invoke("queue_window_collapse", { collapsed }).catch(() => undefined);
    }
    const ask = s.asking && s.queue.length === 0;
    if (ask !== this.sentAsk) {
      const first = this.sentAsk === null;
      this.sentAsk = ask;
      if (!first || ask) this.bridge.invoke("queue_window_ask", { open: ask }).catch(() => undefined);
    }
    const mark = s.focus === "queue" ? (s.queue[s.queueIndex]?.entry ?? null) : null;
    if (mark !== this.sentMark) {
      const first = this.sentMark === undefined;
      this.sentMark = mark;
      if (!first || mark !== null) this.bridge.invoke("queue_window_mark", { entry: mark }).catch(() => undefined);
    }
  }

  // Pin, mask.

  togglePin(clip: ClipListItem) {
    this.remembered = clip.id;
    this.bridge.invoke<boolean>("toggle_pin", { id: clip.id }).then(
      (pinned) => this.toasts.announceKey(pinned ? "popup.announce.pinned" : "popup.announce.unpinned"),
      () => this.toasts.showError("toast.pinFailed"),
    );
  }

  private maskClip(clip: ClipListItem) {
    this.bridge.invoke<boolean>("clip_mask", { id: clip.id }).then(
      (masked) => {
        if (masked === true) this.toasts.showKey("library.toast.masked");
      },
      () => this.toasts.showError("library.toast.actionFailed"),
    );
  }

  // Delete and undo, one after another on the page's chain.

  private onChain<T>(task: () => Promise<T>): Promise<T | undefined> {
    const next = this.chain.then(task, task);
    this.chain = next.catch(() => undefined);
    return next.catch(() => undefined);
  }

  private offerUndo(kind: UndoKind, key: TextKey, args: TextArgs | undefined, until: number, run: (offer: UndoOffer) => void, status?: "error", action: TextKey = "toast.undo"): number {
    const left = until - this.clock.now();
    if (left <= 0) {
      const id = this.toasts.showKey(key, args, status ? { status } : undefined);
      this.latestOffer = null;
      return id;
    }
    const offer: UndoOffer = { toastId: 0, kind, until, run };
    const id = this.toasts.showKey(key, args, {
      ms: left,
      ...(status ? { status } : {}),
      action: { label: this.t(action), onClick: () => run(offer) },
    });
    offer.toastId = id;
    this.latestOffer = offer;
    return id;
  }

  deleteClip(clip: ClipListItem) {
    const listed = this.derived().list.selectable.some((c) => c.id === clip.id);
    if (this.deleting.has(clip.id) || (this.deleted.has(clip.id) && listed)) return;
    this.deleting.add(clip.id);
    void this.onChain(async () => {
      try {
        const answer = await this.bridge.invoke<{ undoable: number; undoUntil: number }>("delete_clip", { id: clip.id });
        this.deleted.add(clip.id);
        this.undoWindowUntil = answer?.undoUntil ?? this.clock.now() + kFallbackUndoMs;
        const count = answer?.undoable ?? 1;
        this.offerUndo("delete", count === 1 ? "toast.clipDeleted" : "toast.clipsDeleted", count === 1 ? undefined : { count }, this.undoWindowUntil, (offer) => this.undoDelete(offer));
      } catch {
        if (this.undoWindowUntil > this.clock.now()) this.offerUndo("delete", "toast.deleteFailed", undefined, this.undoWindowUntil, (offer) => this.undoDelete(offer), "error");
        else this.toasts.showError("toast.deleteFailed");
      } finally {
        this.deleting.delete(clip.id);
      }
    });
  }

  /** Runs the undo of deletes that `offer` (a delete toast's) stands for. */
  undoDelete(offer: UndoOffer | null) {
    if (this.undoRunning) return;
    this.undoRunning = true;
    void this.onChain(async () => {
      const latest = this.latestOffer;
      const shown = latest === offer || (latest !== null && latest.kind === "delete" && latest.until > this.clock.now());
      const say = (key: TextKey, args?: TextArgs) => (shown ? this.toasts.showKey(key, args) : this.toasts.announceKey(key, args));
      const fail = (key: TextKey, args?: TextArgs) => {
        if (!shown) {
          this.toasts.announceKey(key, args);
          return;
        }
        if (this.undoWindowUntil > this.clock.now())
          this.offerUndo("delete", key, args, this.undoWindowUntil, (offer) => this.undoDelete(offer), "error", "toast.undoRetry");
        else this.toasts.showKey(key, args, { status: "error" });
      };
      if (shown) this.toasts.showKey("toast.undoPending");
      try {
        const result = await this.bridge.invoke<{ restored: number; failed: number }>("undo_delete");
        const restored = result?.restored ?? 0;
        const failed = result?.failed ?? 0;
        if (failed === 0) {
          this.undoWindowUntil = 0;
          this.deleted.clear();
          if (this.latestOffer?.kind === "delete") this.latestOffer = null;
          if (restored === 0) say("toast.nothingRestored");
          else if (restored === 1) say("toast.clipRestored");
          else say("toast.clipsRestored", { count: restored });
        } else if (restored > 0) fail("toast.undoPartial", { restored, failed });
        else fail("toast.undoFailed");
      } catch {
        fail("toast.undoFailed");
      } finally {
        this.undoRunning = false;
      }
    });
  }

  // Assign here.

  assignHere(clip: ClipListItem, assign: boolean) {
    if (this.assignRunning) return;
    const here = this.s.here;
    if (!here) return;
    this.assignRunning = true;
    const generation = this.openingGen;
    void this.onChain(async () => {
      try {
        const answer = await this.bridge.invoke<HereAnswer>(assign ? "popup_assign_here" : "popup_unassign_here", { id: clip.id, opening: here.opening });
        if (generation !== this.openingGen) return;
        this.takeHereAnswer(answer);
        this.remembered = clip.id;
        const names = joinNames(answer?.names ?? []);
        const undo = answer?.undo ?? null;
        const offer = (key: TextKey, args: TextArgs) => {
          if (undo) this.offerUndo("here", key, args, undo.until, () => this.undoHere(undo.token, undo.until, assign, names));
          else this.toasts.showKey(key, args);
        };
        switch (answer?.outcome) {
          case "assigned":
            offer(answer.savedNow ? "toast.savedAssignedHere" : "toast.assignedHere", { name: names });
            break;
          case "unassigned":
            offer("toast.unassignedHere", { names });
            break;
          case "unchanged":
            if (assign) this.toasts.showKey("toast.alreadyAssignedHere", { names });
            else this.toasts.showKey("toast.notAssignedHere");
            break;
          case "managed":
            this.toasts.showKey("toast.assignmentsManaged");
            break;
          case "gone":
            this.toasts.showKey("toast.clipGone");
            break;
        }
        const settled = answer?.outcome === "assigned" || answer?.outcome === "unassigned" || answer?.outcome === "unchanged";
        if (!answer?.here || !settled) this.requestHere("other");
      } catch {
        if (generation !== this.openingGen) return;
        this.toasts.showError(assign ? "toast.assignFailed" : "toast.unassignFailed");
        this.requestHere("other");
      } finally {
        this.assignRunning = false;
      }
    });
  }

  private takeHereAnswer(answer: HereAnswer | null) {
    if (answer?.here) {
      this.hereReq++;
      this.set({ here: answer.here });
      this.noteReminders();
    }
  }

  private undoHere(token: unknown, until: number, wasAssign: boolean, names: string) {
    const generation = this.openingGen;
    void this.onChain(async () => {
      try {
        const answer = await this.bridge.invoke<HereAnswer>("popup_undo_here", { token });
        if (generation !== this.openingGen) return;
        this.takeHereAnswer(answer);
        if (answer?.outcome === "undone") {
          const said = answer.names && answer.names.length > 0 ? joinNames(answer.names) : names;
          this.toasts.showKey(wasAssign ? "toast.assignUndone" : "toast.unassignUndone", wasAssign ? { name: said } : { names: said });
          if (!answer.here) this.requestHere("other");
        } else if (answer?.outcome === "gone") this.toasts.showKey("toast.hereUndoGone");
        else if (answer?.outcome === "managed") this.toasts.showKey("toast.assignmentsManaged");
        this.latestOffer = null;
      } catch {
        if (generation !== this.openingGen) return;
        if (until > this.clock.now()) this.offerUndo("here", "toast.hereUndoFailed", undefined, until, () => this.undoHere(token, until, wasAssign, names), "error", "toast.undoRetry");
        else this.toasts.showKey("toast.hereUndoFailedFinal", undefined, { status: "error" });
      }
    });
  }

  // Editing.

  beginEdit(clip: ClipListItem) {
    if (clip.masked) {
      this.toasts.showKey("toast.editMasked");
      return;
    }
    if (clip.kind !== "text") {
      this.toasts.showKey("toast.editTextOnly");
      return;
    }
    const generation = ++this.editGen;
    this.bridge.invoke<{ text: string; original: string | null }>("clip_for_edit", { id: clip.id }).then(
      (answer) => {
        if (generation !== this.editGen) return;
        const hint = clip.saved && !clip.written && !clip.edited && clip.placeholders.length > 0;
        this.openCard(generation, { id: clip.id, text: answer.text, opened: answer.text, original: answer.original ?? answer.text, problem: null, hint, caretAtEnd: false });
      },
      () => {
        if (generation === this.editGen) this.toasts.showError("toast.editOpenFailed");
      },
    );
  }

  private openCard(generation: number, edit: EditState) {
    this.transform.close();
    this.set({ edit, busy: false, menu: null, transformOpen: false, filterPanelOpen: false });
    const settle = (ok: boolean) => {
      if (ok || generation !== this.editGen) return;
      this.editGen++;
        this.set({ edit: null, busy: false });
      this.toasts.showError("toast.editNoKeyboard");
    };
    this.bridge.invoke<boolean>("popup_edit_begin").then(
      (ok) => settle(ok === true),
      () => settle(false),
    );
  }

  editChange(text: string) {
    if (this.s.edit) this.set({ edit: { ...this.s.edit, text, problem: null } });
  }

  editRevert() {
    if (this.s.edit) this.set({ edit: { ...this.s.edit, text: this.s.edit.original, problem: null } });
  }

  /** Saves; resolves true when saved (the edit is still open then). */
  private async saveEdit(): Promise<boolean> {
    const edit = this.s.edit;
    if (!edit || this.s.busy) return false;
    if (edit.text === "") {
      this.toasts.showKey("toast.editEmpty");
      return false;
    }
    const generation = this.editGen;
    this.set({ busy: true });
    let outcome: string;
    try {
      outcome = await this.bridge.invoke<string>("save_clip_text", { id: edit.id, text: edit.text });
    } catch {
      if (generation !== this.editGen) return false;
      this.set({ busy: false });
      this.toasts.showError("toast.editSaveFailed");
      return false;
    }
    if (generation !== this.editGen) return false;
    if (outcome === "ruleMatch" || outcome === "tooLarge") {
      this.set({ busy: false, edit: this.s.edit ? { ...this.s.edit, problem: outcome } : null });
      return false;
    }
    if (outcome !== "unchanged") {
      this.remembered = edit.id;
      const at = this.derived().list.rows.findIndex((row) => row.key === `clip:${edit.id}`);
      if (at >= 0) this.selectRow(at);
      this.raiseRefresh();
      if (outcome === "masked") this.toasts.showKey("toast.editSavedMasked");
    }
    return true;
  }

  async editSave() {
    if (await this.saveEdit()) {
      this.toasts.announceKey("popup.announce.edited");
      this.endEdit();
    }
  }

  async editPaste() {
    const edit = this.s.edit;
    if (!edit) return;
    if (!(await this.saveEdit())) return;
    this.endEdit();
    this.remembered = edit.id;
    this.set({ focus: "search" });
    this.bridge.invoke("paste_clip", { id: edit.id }).catch(() => this.toasts.showError("toast.pasteError"));
  }

  private endEdit() {
    this.editGen++;
    this.set({ edit: null, busy: false });
    this.bridge.invoke("popup_edit_end").catch(() => undefined);
    this.requestFocus();
  }

  /** The card's close button and Escape. */
  editClose() {
    const edit = this.s.edit;
    if (!edit) return;
    const changed = edit.text !== edit.opened && !this.s.busy;
    this.endEdit();
    if (!changed) return;
    const reopen = () => {
      this.toasts.dismiss(offerId);
      if (this.s.edit) return;
      const generation = ++this.editGen;
      this.openCard(generation, { ...edit, problem: null, caretAtEnd: true });
    };
    const offerId = this.offerUndo("edit", "toast.editDiscarded", undefined, this.clock.now() + kEditUndoMs, reopen);
  }
}

interface HereAnswer {
  outcome: "assigned" | "unassigned" | "unchanged" | "managed" | "gone" | "undone";
  here: HereRecord | null;
  names: string[];
  savedNow?: boolean;
  undo: { token: unknown; until: number } | null;
}

