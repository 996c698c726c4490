// The popup's side of a scripted program: a store of clips, the here record, the paste queue and
// the popup commands answering as the program documents them, on top of the loopback fake. Tests
// change the store and hold answers back through `fake`.

import type { ClipListItem } from "../../web/src/clips/clip_item";
import { clipItem } from "../../web/src/testing/clip_fixture";
import type { HereRecord, QueueEntry } from "../../web/src/windows/popup/popup_model";
import { FakeProgram } from "./fake_program";
import { scriptSettings } from "./sheet_harness";

export const kPicture = `data:image/svg+xml,${encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" width="160" height="90" viewBox="0 0 160 90"><rect width="160" height="90" fill="#2b88d8"/><circle cx="50" cy="45" r="25" fill="#fff"/><rect x="90" y="20" width="50" height="50" fill="#f5b400"/></svg>',
)}`;

let serial = 0;
const hex = (n: number) => n.toString(16).padStart(32, "0");

/** A clip of the scripted history: a text clip from Notepad, ageing by one minute per clip. */
export function clip(fields: Partial<ClipListItem> & { ageMinutes?: number } = {}): ClipListItem {
  const { ageMinutes = serial, ...rest } = fields;
  serial++;
  return clipItem({
    id: hex(0xa000 + serial),
    preview: `clip ${serial}`,
    sourceApp: "Notepad",
    sourceIconId: "notepad",
    createdAt: new Date(Date.now() - ageMinutes * 60_000).toISOString(),
    ...rest,
  });
}

export interface PopupScript {
  language?: string;
  clips?: ClipListItem[];
  here?: HereRecord | null;
  hotkey?: string;
  keybindings?: Record<string, string>;
  clipsWithoutOwnRules?: number;
  windowsHistory?: number;
}

export class PopupProgram {
  clips: ClipListItem[];
  here: HereRecord | null;
  queue: QueueEntry[] = [];
  sticky = false;
  keybindings: Record<string, string>;
  private deletedBatch: ClipListItem[] = [];
  private nextEntry = 1;
  private texts = new Map<string, string>();

  constructor(
    readonly fake: FakeProgram,
    private readonly script: PopupScript,
  ) {
    this.clips = script.clips ?? [];
    this.here = script.here ?? null;
    this.keybindings = script.keybindings ?? {};
    scriptSettings(fake, script.language ?? "en");
    fake
      .answer("popup_state", () => this.state())
      .answer("popup_assigned", () => this.here)
      .answer("query_clips", (args) => this.query(args.query as Record<string, unknown>))
      .answer("queue_window_pinned", { value: false })
      .answer("popup_shown", { value: null })
      .answer("popup_close", { value: null })
      .answer("popup_pointer_down", { value: null })
      .answer("popup_edit_begin", { value: true })
      .answer("popup_edit_end", { value: null })
      .answer("open_main", { value: null })
      .answer("open_settings", { value: null })
      .answer("app_icons", { value: {} })
      .answer("site_icons", { value: {} })
      .answer("site_icons_kept", { value: {} })
      .answer("queue_window_collapse", { value: null })
      .answer("queue_window_ask", { value: null })
      .answer("queue_window_mark", { value: null })
      .answer("transform_list", {
        value: [
          { id: "uppercase", category: "casing", i18nKey: "uppercase", input: "text", editsText: true },
          { id: "lowercase", category: "casing", i18nKey: "lowercase", input: "text", editsText: true },
          { id: "newGuid", category: "generators", i18nKey: "newGuid", input: "nothing", editsText: true },
        ],
      })
      .answer("transform_text", (a) => ({ ok: true, text: String(a.text).toUpperCase(), error: null }))
      .answer("popup_set_sticky", (a) => {
        this.sticky = a.sticky === true;
        fake.emit("popup", "popup:sticky", this.sticky);
        return null;
      })
      .answer("paste_clip", { value: "pasted" })
      .answer("paste_next", { value: "pasted" })
      .answer("copy_clip", { value: true })
      .answer("copy_text", { value: true })
      .answer("clip_thumbnails", (a) => Object.fromEntries((a.ids as string[]).filter((id) => this.find(id)?.kind === "image").map((id) => [id, kPicture])))
      .answer("toggle_pin", (a) => {
        const found = this.find(String(a.id));
        if (!found) throw new Error("clip not found");
        found.pinned = !found.pinned;
        if (found.pinned) found.saved = true;
        this.changed();
        return found.pinned;
      })
      .answer("delete_clip", (a) => {
        const at = this.clips.findIndex((c) => c.id === a.id);
        if (at < 0) throw new Error("clip not found");
        this.deletedBatch.push(...this.clips.splice(at, 1));
        this.changed();
        return { undoable: this.deletedBatch.length, undoUntil: Date.now() + 10_000 };
      })
      .answer("undo_delete", () => {
        const restored = this.deletedBatch.length;
        this.clips.push(...this.deletedBatch);
        this.deletedBatch = [];
        if (restored > 0) this.changed();
        return { restored, failed: 0 };
      })
      .answer("queue_add", (a) => {
        const found = this.find(String(a.id));
        if (found) this.queue.push({ entry: this.nextEntry++, position: 0, clip: found, formField: null });
        return this.queueChanged();
      })
      .answer("queue_remove", (a) => {
        this.queue = this.queue.filter((e) => e.entry !== a.entry);
        return this.queueChanged();
      })
      .answer("queue_move", (a) => {
        const at = this.queue.findIndex((e) => e.entry === a.entry);
        const to = a.direction === "up" ? at - 1 : at + 1;
        if (at >= 0 && to >= 0 && to < this.queue.length) [this.queue[at], this.queue[to]] = [this.queue[to], this.queue[at]];
        return this.queueChanged();
      })
      .answer("clip_for_edit", (a) => ({ text: this.texts.get(String(a.id)) ?? this.find(String(a.id))?.preview ?? "", original: null }))
      .answer("save_clip_text", (a) => {
        const found = this.find(String(a.id));
        if (!found) throw new Error("clip not found");
        if (found.preview === a.text) return "unchanged";
        found.preview = String(a.text);
        this.texts.set(found.id, String(a.text));
        this.changed();
        return "saved";
      });
  }

  static async start(root: string, script: PopupScript = {}): Promise<PopupProgram> {
    return new PopupProgram(await FakeProgram.start(root), script);
  }

  find(id: string): ClipListItem | undefined {
    return this.clips.find((c) => c.id === id);
  }

  state() {
    return {
      isIndexing: false,
      totalCount: this.clips.length,
      hotkey: this.script.hotkey ?? "Win+V",
      keybindings: this.keybindings,
      hiddenTransforms: [],
      pinnedTransforms: [],
      quickTransforms: { text: "plainText", image: "ocrText", files: "pathsFull" },
      chips: [
        { kind: "app", app: "Notepad", site: null, iconId: "notepad", count: 3 },
        { kind: "site", app: null, site: "example.org", iconId: null, count: 1 },
      ],
      windowsHistory: this.script.windowsHistory ?? 0,
      clipsWithoutOwnRules: this.script.clipsWithoutOwnRules ?? 0,
      clipboardClip: this.clips[0]?.id ?? null,
      queue: this.view(),
    };
  }

  /** Pinned first, then newest first, as the store orders; a search matches the preview. */
  query(query: Record<string, unknown>): ClipListItem[] {
    const search = typeof query.search === "string" ? query.search.toLowerCase() : null;
    return this.clips
      .filter((c) => !search || c.preview.toLowerCase().includes(search))
      .filter((c) => !query.kind || c.kind === query.kind)
      .filter((c) => !query.sourceApp || (c.sourceApp === query.sourceApp && !c.sourceSite))
      .filter((c) => !query.sourceSite || c.sourceSite === query.sourceSite)
      .filter((c) => !query.collection || c.collections.includes(String(query.collection)))
      .sort((a, b) => Number(b.pinned) - Number(a.pinned) || Date.parse(b.createdAt) - Date.parse(a.createdAt))
      .slice(0, Number(query.limit ?? 200));
  }

  changed() {
    this.fake.emit(null, "clips:changed", null);
  }

  private view(): QueueEntry[] {
    return this.queue.map((e, i) => ({ ...e, position: i + 1 }));
  }

  private queueChanged(): QueueEntry[] {
    const view = this.view();
    this.fake.emit(null, "queue:changed", view);
    return view;
  }

  close() {
    return this.fake.close();
  }
}
