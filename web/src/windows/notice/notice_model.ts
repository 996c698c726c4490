import type { BackendBridge } from "../../bridge";
import type { MaskedBy } from "../../clips/clip_item";
import { maskedLabel } from "../../clips/clip_labels";
import { eventToastHelpMarks } from "../../help/help_marks";
import { isTextKey, pageTranslator, translate, type Translator } from "../../i18n/translate";
import { keyNameList } from "../../keys/key_names";
import { toastEventArgs, type ToastEvent } from "../../toast/toast_event";

// The notice window without the page: what it shows (one notice at a time), how long a toast or
// the copy confirmation stays, what it reads out, and the commands its buttons send.

export type Corner = "topLeft" | "topRight" | "bottomLeft" | "bottomRight";

export interface NoticeShow {
  message: ToastEvent;
  corner?: Corner;
  hint?: boolean;
  collapsed?: boolean;
}

export interface ReminderCard {
  id: string;
  title: string | null;
  place: string;
  day: string;
  minute: number;
  more: number;
  announce: boolean;
}

export type PreviewText = { kind: "masked"; maskedBy: MaskedBy | null } | { kind: "text" | "title"; text: string };

export interface SearchHit {
  kind?: string;
  text?: string;
  maskedBy?: MaskedBy | null;
}

export interface FieldPreview {
  showing: number;
  acceptKey: string[];
  toggleKey: string[];
  text: PreviewText;
  position: { index: number; count: number } | null;
  announce: "shown" | "available" | "inserted" | "hidden";
  search?: { above: boolean; hits: SearchHit[]; selected: number; emptyQuery?: boolean } | null;
}

export type Notice =
  | { kind: "toast"; message: ToastEvent; corner: Corner | null }
  | { kind: "hint"; message: ToastEvent; corner: Corner | null; collapsed: boolean }
  | { kind: "reminder"; card: ReminderCard; arrival: number }
  | { kind: "copied"; showing: number }
  | { kind: "preview"; preview: FieldPreview };

/** How long the copy confirmation stays. */
export const kCopiedMs = 1200;
/** How long a plain toast stays once the pointer is off it. */
export const kToastMs = 3400;

/** A toast that offers a way on (a settings link, a put-back, a help page) stays until it goes. */
export function toastStays(message: ToastEvent): boolean {
  return message.settingsLink !== undefined || typeof message.putBack === "number" || eventToastHelpMarks[message.key] !== undefined;
}

/** The reminder's time: "Monday 9:05". */
export function reminderWhen(card: Pick<ReminderCard, "day" | "minute">, t: Translator = pageTranslator): string {
  const minute = ((Math.trunc(card.minute) % 1440) + 1440) % 1440;
  const time = `${Math.floor(minute / 60)}:${String(minute % 60).padStart(2, "0")}`;
  const dayKey = `library.schedule.long.${card.day}`;
  const day = isTextKey(dayKey) ? t(dayKey) : card.day;
  return t("reminder.when", { day, time });
}

export interface RouteFacts {
  hotkeyParts?: unknown;
  winV?: { route?: unknown } | null;
}

/** How the user reaches the popup: the popup hotkey when it works, else the tray icon. */
export function reminderRoute(facts: RouteFacts | null, t: Translator = pageTranslator): string {
  const parts = Array.isArray(facts?.hotkeyParts) ? facts.hotkeyParts.map(String).filter((p) => p !== "") : [];
  const isWinV = parts.length === 2 && parts[0] === "Win" && parts[1].toUpperCase() === "V";
  const blocked = isWinV && facts?.winV?.route === "unavailable";
  if (parts.length > 0 && !blocked) return t("reminder.routeHotkey", { hotkey: keyNameList(parts, t) });
  return t("reminder.routeTray");
}

export function reminderSpoken(card: ReminderCard, facts: RouteFacts | null, t: Translator = pageTranslator): string {
  return t("reminder.spoken", { when: reminderWhen(card, t), clip: card.title ?? t("reminder.untitled"), place: card.place, route: reminderRoute(facts, t) });
}

function previewName(text: PreviewText | SearchHit, t: Translator): string {
  if (text.kind === "masked") return maskedLabel({ maskedBy: text.maskedBy ?? null }, t);
  return ("text" in text && text.text) || "";
}

/** What a preview (or `notice:announce`) reads out. */
export function previewAnnouncement(p: FieldPreview, t: Translator = pageTranslator): string {
  if (p.search) {
    const hit = p.search.hits[p.search.selected];
    return hit ? t("notice.search.announce", { name: previewName(hit, t) }) : t("notice.search.announceNone");
  }
  const name = previewName(p.text, t);
  const keys = keyNameList(p.acceptKey ?? [], t);
  const next = keyNameList(p.toggleKey ?? [], t);
  switch (p.announce) {
    case "shown":
      return p.position
        ? t("notice.preview.announceOf", { index: p.position.index, count: p.position.count, name, keys, next })
        : t("notice.preview.announce", { name, keys });
    case "available":
      return p.position ? t("notice.preview.availableOf", { count: p.position.count, name, keys: next }) : t("notice.preview.available", { name, keys: next });
    case "inserted":
      return t("notice.preview.inserted");
    default:
      return t("notice.preview.hidden");
  }
}

/** A toast's or hint's text in the page's language. */
export function noticeText(message: ToastEvent, t: Translator = pageTranslator): string {
  return translate(t.lang, message.key, toastEventArgs(message.args, t));
}

/** The hint bar's spoken text: the hint, and for the field pick its keyboard way. */
export function hintSpoken(message: ToastEvent, t: Translator = pageTranslator): string {
  const text = noticeText(message, t);
  if (message.key !== "toast.fieldPick.hint") return text;
  return `${text} ${t("toast.fieldPick.hintKeys", toastEventArgs(message.args, t))}`;
}

export interface NoticeSnapshot {
  notice: Notice | null;
  hovered: boolean;
  dimmed: boolean;
  /** The latest announcement, with a number so the same text is read again. */
  said: { n: number; text: string } | null;
}

export interface NoticeDeps {
  bridge: Pick<BackendBridge, "invoke" | "listen">;
  translator: () => Translator;
  /** The settings' popup hotkey and Win+V route, for the reminder's spoken route. */
  routeFacts: () => RouteFacts | null;
}

/** The notice window's state: the current notice, its timer and its announcements. */
export class NoticeController {
  private s: NoticeSnapshot = { notice: null, hovered: false, dimmed: true, said: null };
  private readonly listeners = new Set<() => void>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private arrivals = 0;
  private spokenHint: string | null = null;
  private stops: (() => void)[] = [];
  private live = true;

  constructor(private readonly deps: NoticeDeps) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): NoticeSnapshot => this.s;

  private set(patch: Partial<NoticeSnapshot>) {
    this.s = { ...this.s, ...patch };
    this.listeners.forEach((l) => l());
  }

  private t() {
    return this.deps.translator();
  }

  /** Listens to the events, and says it is ready once `notice:show` and `notice:reminder` are heard. */
  async start() {
    const { bridge } = this.deps;
    const on = <T,>(event: string, handler: (payload: T) => void) =>
      bridge.listen<T>(event, (p) => this.live && handler(p)).then((stop) => (this.live ? this.stops.push(stop) : stop()));
    const main = [
      on<NoticeShow>("notice:show", (p) => this.show(p)),
      on<ReminderCard>("notice:reminder", (p) => this.reminder(p)),
    ];
    void on<number>("notice:copied", (n) => this.copied(n));
    void on<FieldPreview>("notice:preview", (p) => this.preview(p));
    void on<number>("notice:clear", (n) => this.clear(n));
    void on<FieldPreview>("notice:announce", (p) => p && this.say(previewAnnouncement(p, this.t())));
    void on<unknown>("notice:hidden", () => this.hidden());
    try {
      await Promise.all(main);
    } catch {
      return;
    }
    if (this.live) bridge.invoke("notice_ready").catch(() => undefined);
  }

  stop() {
    this.live = false;
    this.clearTimer();
    this.stops.splice(0).forEach((stop) => stop());
  }

  private say(text: string) {
    if (text === "") return;
    this.set({ said: { n: (this.s.said?.n ?? 0) + 1, text } });
    this.deps.bridge.invoke("notice_announce", { text }).catch(() => undefined);
  }

  private take(notice: Notice | null, forgetSaid: boolean) {
    this.clearTimer();
    if (notice?.kind !== "hint") this.spokenHint = null;
    this.set({ notice, hovered: false, ...(forgetSaid ? { said: null } : {}), ...(notice?.kind === "hint" ? {} : { dimmed: true }) });
  }

  show(p: NoticeShow) {
    if (!p || typeof p !== "object" || !p.message || typeof p.message.key !== "string") return;
    const t = this.t();
    const corner = p.corner ?? null;
    if (p.hint) {
      this.take({ kind: "hint", message: p.message, corner, collapsed: p.collapsed === true }, false);
      // The same hint again, only collapsed or expanded, is not read out again.
      const spoken = `${t.lang}\n${hintSpoken(p.message, t)}`;
      if (spoken !== this.spokenHint) {
        this.spokenHint = spoken;
        this.say(hintSpoken(p.message, t));
      }
      return;
    }
    this.take({ kind: "toast", message: p.message, corner }, true);
    this.say(noticeText(p.message, t));
    this.runToastTimer();
  }

  reminder(card: ReminderCard) {
    if (!card || typeof card !== "object") return;
    this.arrivals += 1;
    const current = this.s.notice;
    const same = current?.kind === "reminder" && current.card.id === card.id && current.card.minute === card.minute;
    if (same) {
      this.set({ notice: { kind: "reminder", card, arrival: current.arrival }, hovered: false, said: null });
    } else this.take({ kind: "reminder", card, arrival: this.arrivals }, true);
    if (card.announce) this.say(reminderSpoken(card, this.deps.routeFacts(), this.t()));
  }

  copied(showing: number) {
    this.take({ kind: "copied", showing }, true);
    this.say(this.t()("popup.copied"));
    this.timer = setTimeout(() => this.take(null, false), kCopiedMs);
  }

  preview(p: FieldPreview) {
    if (!p || typeof p !== "object") return;
    this.take({ kind: "preview", preview: p }, false);
    this.say(previewAnnouncement(p, this.t()));
  }

  clear(showing: number) {
    const n = this.s.notice;
    if ((n?.kind === "preview" && n.preview.showing === showing) || n?.kind === "hint") this.take(null, false);
  }

  hidden() {
    this.take(null, false);
  }

  /** The pointer went onto the toast or left it: the timer waits, then starts again in full. */
  hover(hovered: boolean) {
    if (hovered === this.s.hovered) return;
    this.set({ hovered });
    this.deps.bridge.invoke("notice_hover", { hovered }).catch(() => undefined);
    if (hovered) this.clearTimer();
    else this.runToastTimer();
  }

  /** The toast's action: first the notice goes, then the way on is taken. */
  toastAction() {
    const n = this.s.notice;
    if (n?.kind !== "toast") return;
    const { bridge } = this.deps;
    const { settingsLink, putBack } = n.message;
    // Sent in this order: the program takes the notice away before the way on opens.
    bridge.invoke("notice_dismiss").catch(() => undefined);
    if (typeof putBack === "number") bridge.invoke("queue_put_back", { token: putBack }).catch(() => undefined);
    else if (settingsLink) bridge.invoke("open_settings", { ...settingsLink }).catch(() => undefined);
  }

  setDimmed(dimmed: boolean) {
    this.set({ dimmed });
    this.deps.bridge.invoke("field_pick_dim", { dimmed }).catch(() => undefined);
  }

  private runToastTimer() {
    const n = this.s.notice;
    this.clearTimer();
    if (n?.kind !== "toast" || toastStays(n.message) || this.s.hovered) return;
    this.timer = setTimeout(() => this.take(null, false), kToastMs);
  }

  private clearTimer() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
