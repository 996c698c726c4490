import type { BackendBridge } from "../../bridge";
import type { ClipListItem } from "../../clips/clip_item";
import { pageTranslator, type Translator } from "../../i18n/translate";
import { loadTransformList, type TransformEntry } from "../../settings/transform_list";
import {
  nthTransform,
  previewErrorKey,
  transformEntries,
  type TransformFits,
  type TransformListEntry,
  type TransformPreview,
} from "./transform_model";

// The transform view's state for the popup page: which clip it transforms, the fits of each clip
// (decided by the answer or, when that is late, by a 300 ms timer), the previews asked one at a
// time, the selection and the actions that paste or copy a result. The page holds one session,
// drives it from its keys and draws it with `TransformView`.

/** Fits that have not come within this time count as none, so the list never reorders on screen. */
export const kFitsWithinMs = 300;
/** The number of matching transforms is read out this long after the filter stops changing. */
export const kCountAnnounceMs = 500;

export interface Anchor {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface TransformSessionDeps {
  bridge: Pick<BackendBridge, "invoke">;
  /** Reads a text out in the page's live region. */
  announce: (text: string) => void;
  /** Asks the page to select this clip again once its list has changed (after a paste or copy). */
  remember: (clipId: string) => void;
  translator?: () => Translator;
}

export interface TransformSnapshot {
  open: boolean;
  clip: ClipListItem | null;
  filter: string;
  expanded: boolean;
  selected: number;
  /** False until the fits of the clip are decided: the list is kept out of sight meanwhile. */
  decided: boolean;
  entries: readonly TransformListEntry[];
  previews: ReadonlyMap<string, TransformPreview>;
  failed: ReadonlySet<string>;
  /** Rises on every selection change that should scroll the entry into view. */
  scrollRequest: number;
  catalogue: readonly TransformEntry[];
  pinned: readonly string[];
  hidden: readonly string[];
  quick: string | null;
}

/** How a selection came about: the pointer's selection never scrolls the list. */
export type SelectHow = "pointer" | "key";

export class TransformSession {
  private s: TransformSnapshot = {
    open: false,
    clip: null,
    filter: "",
    expanded: false,
    selected: 0,
    decided: false,
    entries: [],
    previews: new Map(),
    failed: new Set(),
    scrollRequest: 0,
    catalogue: [],
    pinned: [],
    hidden: [],
    quick: null,
  };
  private readonly listeners = new Set<() => void>();
  private readonly fits = new Map<string, TransformFits>();
  private fitsTimer: ReturnType<typeof setTimeout> | null = null;
  private countTimer: ReturnType<typeof setTimeout> | null = null;
  private lastAnnounced: string | null = null;
  private asked = new Set<string>();
  /** Rises whenever the previews start over (opening, another clip); older answers are dropped. */
  private generation = 0;
  private inFlight = false;

  constructor(private readonly deps: TransformSessionDeps) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): TransformSnapshot => this.s;

  private t(): Translator {
    return this.deps.translator?.() ?? pageTranslator;
  }

  private set(patch: Partial<TransformSnapshot>) {
    const next = { ...this.s, ...patch };
    const listChanged =
      "clip" in patch || "filter" in patch || "expanded" in patch || "decided" in patch || "catalogue" in patch || "pinned" in patch || "hidden" in patch;
    if (listChanged) next.entries = this.entriesOf(next);
    next.selected = Math.max(0, Math.min(next.selected, next.entries.length - 1));
    this.s = next;
    this.listeners.forEach((l) => l());
    if (listChanged || "open" in patch) this.walk();
  }

  private entriesOf(s: TransformSnapshot): TransformListEntry[] {
    const fits = (s.clip && this.fits.get(s.clip.id)) ?? {};
    return transformEntries({ catalogue: s.catalogue, clip: s.clip, filter: s.filter, fits, pinned: s.pinned, hidden: s.hidden, expanded: s.expanded }, this.t());
  }

  /** The user's pinned and hidden transforms and the clip's quick transform. */
  setPreferences(p: { pinned: readonly string[]; hidden: readonly string[]; quick: string | null }) {
    const same = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((v, i) => v === b[i]);
    if (same(p.pinned, this.s.pinned) && same(p.hidden, this.s.hidden) && p.quick === this.s.quick) return;
    this.set({ pinned: [...p.pinned], hidden: [...p.hidden], quick: p.quick });
  }

  /** Opens the view for a clip (or for none, to generate a value). */
  open(clip: ClipListItem | null) {
    this.lastAnnounced = null;
    this.clearCountTimer();
    this.loadCatalogue();
    this.startOver();
    this.set({ open: true, clip, filter: "", expanded: false, selected: 0, ...this.fitsFor(clip), scrollRequest: this.s.scrollRequest + 1 });
  }

  close() {
    if (!this.s.open) return;
    this.clearFitsTimer();
    this.clearCountTimer();
    this.generation += 1;
    this.inFlight = false;
    this.set({ open: false });
  }

  /** Another clip was selected while the view is open. */
  setClip(clip: ClipListItem | null) {
    if (!this.s.open || clip?.id === this.s.clip?.id) {
      if (clip && this.s.clip && clip.id === this.s.clip.id && clip !== this.s.clip) this.set({ clip });
      return;
    }
    this.startOver();
    this.set({ clip, ...this.fitsFor(clip) });
  }

  setFilter(text: string) {
    if (text === this.s.filter) return;
    this.set({ filter: text, selected: 0, scrollRequest: this.s.scrollRequest + 1 });
    this.clearCountTimer();
    this.countTimer = setTimeout(() => {
      this.countTimer = null;
      if (this.s.filter === this.lastAnnounced) return;
      this.lastAnnounced = this.s.filter;
      const count = this.s.entries.filter((e) => e.type === "transform").length;
      const t = this.t();
      this.deps.announce(count === 0 ? t("transform.noMatch") : count === 1 ? t("popup.announce.resultsOne") : t("popup.announce.results", { count }));
    }, kCountAnnounceMs);
  }

  select(index: number, how: SelectHow = "key") {
    const entries = this.s.entries;
    if (entries.length === 0) return;
    const at = Math.max(0, Math.min(index, entries.length - 1));
    const entry = entries[at];
    let failed = this.s.failed;
    if (entry.type === "transform" && failed.has(entry.transform.id)) {
      // A failed preview is asked again once it is selected.
      const again = new Set(failed);
      again.delete(entry.transform.id);
      failed = again;
      this.asked.delete(entry.transform.id);
    }
    if (at === this.s.selected && failed === this.s.failed) return;
    this.s = { ...this.s, selected: at, failed, scrollRequest: how === "key" ? this.s.scrollRequest + 1 : this.s.scrollRequest };
    this.listeners.forEach((l) => l());
    this.walk();
  }

  selectedEntry(): TransformListEntry | null {
    return this.s.entries[this.s.selected] ?? null;
  }

  /** The selected transform's preview, when it has come. */
  selectedPreview(): TransformPreview | null {
    const entry = this.selectedEntry();
    return entry?.type === "transform" ? (this.s.previews.get(entry.transform.id) ?? null) : null;
  }

  /** Whether the transform menu's items work: the selected preview is there and good. The hint
   * tells why they do not. */
  menuState(): { enabled: boolean; hint: string | null } {
    const entry = this.selectedEntry();
    if (entry?.type !== "transform") return { enabled: false, hint: null };
    const preview = this.s.previews.get(entry.transform.id);
    if (preview?.ok) return { enabled: true, hint: null };
    const t = this.t();
    if (this.s.failed.has(entry.transform.id)) return { enabled: false, hint: t("transform.errRequest") };
    return { enabled: false, hint: preview ? t(previewErrorKey(preview.error)) : null };
  }

  /** Whether a right click on this entry opens the transform menu. */
  offersMenu(index: number): boolean {
    const entry = this.s.entries[index];
    return entry?.type === "transform" && entry.fit !== "unchanged";
  }

  /** Enter, a click on the selected entry, the menu's Paste: "more" and "less" fold the list;
   * a transform with a good preview pastes it. */
  activate(index = this.s.selected) {
    const entry = this.s.entries[index];
    if (!entry) return;
    if (entry.type === "more") {
      this.set({ expanded: true });
      return;
    }
    if (entry.type === "less") {
      this.set({ expanded: false });
      return;
    }
    if (entry.fit === "unchanged") return;
    const preview = this.s.previews.get(entry.transform.id);
    if (!preview?.ok) return;
    const generates = entry.transform.input === "nothing";
    const clipId = generates ? null : (this.s.clip?.id ?? null);
    if (clipId) this.deps.remember(clipId);
    const call = preview.imageDataUrl
      ? this.deps.bridge.invoke("paste_transformed_image", { transform: entry.transform.id, clipId })
      : this.deps.bridge.invoke("paste_text", { text: preview.text ?? "", sourceClipId: clipId });
    call.catch(() => undefined);
  }

  /** The `pasteAt` digit n: the n-th transform entry. */
  pasteAt(n: number) {
    const at = nthTransform(this.s.entries, n);
    if (at >= 0) this.activate(at);
  }

  /** Whether the selected result can be copied. */
  canCopy(): boolean {
    const entry = this.selectedEntry();
    return entry?.type === "transform" && entry.fit !== "unchanged" && this.selectedPreview()?.ok === true;
  }

  /** Copies the selected result; `anchor` is the rectangle of its row. */
  copy(anchor: Anchor | null) {
    const entry = this.selectedEntry();
    if (entry?.type !== "transform" || !this.canCopy()) return;
    const preview = this.selectedPreview()!;
    const clipId = this.s.clip?.id ?? null;
    if (clipId) this.deps.remember(clipId);
    const call = preview.imageDataUrl
      ? this.deps.bridge.invoke("copy_transformed_image", { transform: entry.transform.id, clipId, anchor })
      : this.deps.bridge.invoke("copy_text", { text: preview.text ?? "", sourceClipId: clipId, anchor });
    call.catch(() => undefined);
  }

  dispose() {
    this.clearFitsTimer();
    this.clearCountTimer();
    this.generation += 1;
    this.listeners.clear();
  }

  private loadCatalogue() {
    if (this.s.catalogue.length > 0) return;
    loadTransformList(this.deps.bridge).then(
      (catalogue) => {
        if (this.s.catalogue.length === 0 && catalogue.length > 0) this.set({ catalogue });
      },
      () => undefined,
    );
  }

  private startOver() {
    this.generation += 1;
    this.inFlight = false;
    this.asked = new Set();
    this.s = { ...this.s, previews: new Map(), failed: new Set() };
  }

  /** The fits of a clip: kept ones at once; otherwise asked, with the 300 ms timer beside. */
  private fitsFor(clip: ClipListItem | null): { decided: boolean } {
    this.clearFitsTimer();
    if (!clip || this.fits.has(clip.id)) return { decided: true };
    const id = clip.id;
    let settled = false;
    const settle = (fits: TransformFits) => {
      if (settled) return;
      settled = true;
      this.clearFitsTimer();
      this.fits.set(id, fits);
      if (this.s.clip?.id === id) this.set({ decided: true });
    };
    this.fitsTimer = setTimeout(() => settle({}), kFitsWithinMs);
    this.deps.bridge.invoke<TransformFits>("transform_fits", { clipId: id }).then(
      (fits) => settle(fits && typeof fits === "object" ? fits : {}),
      () => settle({}),
    );
    return { decided: false };
  }

  /** Asks the next preview: the selected transform first, else the first listed one not asked. */
  private walk() {
    const s = this.s;
    if (!s.open || !s.decided || this.inFlight) return;
    const ids = s.entries.flatMap((e) => (e.type === "transform" ? [e.transform] : []));
    const selected = s.entries[s.selected];
    const next =
      selected?.type === "transform" && !this.asked.has(selected.transform.id) ? selected.transform : ids.find((e) => !this.asked.has(e.id));
    if (!next) return;
    this.asked.add(next.id);
    this.inFlight = true;
    const generation = this.generation;
    const clipId = next.input === "nothing" ? null : (s.clip?.id ?? null);
    const done = (patch: (s: TransformSnapshot) => Partial<TransformSnapshot>) => {
      if (generation !== this.generation) return;
      this.inFlight = false;
      this.s = { ...this.s, ...patch(this.s) };
      this.listeners.forEach((l) => l());
      this.walk();
    };
    this.deps.bridge.invoke<TransformPreview>("transform_preview", { transform: next.id, clipId }).then(
      (preview) =>
        done((s) => {
          const previews = new Map(s.previews);
          previews.set(next.id, preview && typeof preview === "object" ? preview : { ok: false, error: null });
          return { previews };
        }),
      () =>
        done((s) => {
          const failed = new Set(s.failed);
          failed.add(next.id);
          return { failed };
        }),
    );
  }

  private clearFitsTimer() {
    if (this.fitsTimer !== null) clearTimeout(this.fitsTimer);
    this.fitsTimer = null;
  }

  private clearCountTimer() {
    if (this.countTimer !== null) clearTimeout(this.countTimer);
    this.countTimer = null;
  }
}
