import { useEffect, useState, useSyncExternalStore, type MouseEvent as ReactMouseEvent } from "react";

import type { Bridge } from "../../bridge";
import { kMaskDots, maskReason } from "../../clips/clip_labels";
import { Button, Kbd, QuillmereIcon } from "../../components/controls";
import { CheckIcon, ChevronIcon, CrossIcon, HelpIcon, MagnifierIcon } from "../../components/icons";
import { eventToastHelpMarks, helpMarkAddress } from "../../help/help_marks";
import { pageTranslator, useTranslator } from "../../i18n/translate";
import { keyName } from "../../keys/key_names";
import { useSettingsView } from "../../settings/SettingsProvider";
import { ToastView } from "../../toast/ToastView";
import { planToastEvent } from "../../toast/toast_event";
import {
  hintSpoken,
  noticeText,
  NoticeController,
  reminderWhen,
  type FieldPreview,
  type Notice,
  type PreviewText,
  type RouteFacts,
  type SearchHit,
} from "./notice_model";
import "./notice.css";

// The notice window's page: one toast, pick bar, reminder card, copy confirmation, field preview
// or field search at a time. What it shows is read out (live region and `notice_announce`); the
// drawn content itself is hidden from screen readers, and no button takes the focus.

const keepFocus = (e: ReactMouseEvent) => e.preventDefault();

/** A button that acts on a single click only: the second click of a double click does nothing. */
const once = (act: () => void) => (e: ReactMouseEvent) => {
  if (e.detail <= 1) act();
};

function maskedText(text: PreviewText | SearchHit) {
  return text.kind === "masked" ? `${kMaskDots} ${maskReason(text.maskedBy ?? null)}` : (("text" in text && text.text) || "");
}

function FieldPreviewView({ preview }: { preview: FieldPreview }) {
  const t = useTranslator();
  const tab = preview.acceptKey.length === 1 && preview.acceptKey[0] === "Tab";
  return (
    <div className="field-preview">
      <QuillmereIcon size={16} />
      {tab && <span className="field-preview__tab">⇥</span>}
      <span className="field-preview__keys">
        {preview.acceptKey.map((k) => (
          <Kbd key={k}>{keyName(k, t)}</Kbd>
        ))}
      </span>
      <span className="field-preview__dot">·</span>
      <span className="field-preview__text">{maskedText(preview.text)}</span>
      {preview.position && <span className="field-preview__position">{`${preview.position.index}/${preview.position.count}`}</span>}
    </div>
  );
}

function FieldSearchView({ preview }: { preview: FieldPreview }) {
  const t = useTranslator();
  const search = preview.search!;
  return (
    <div className={`field-search field-search--${search.above ? "above" : "below"}`}>
      <span className="field-search__chip">
        <MagnifierIcon size={14} />
      </span>
      <ul className="field-search__hits">
        {search.hits.length === 0 && <li className="field-search__none">{t("notice.search.noHits")}</li>}
        {search.hits.map((hit, i) => (
          <li key={i} className={["field-search__hit", i === search.selected && "field-search__hit--selected"].filter(Boolean).join(" ")}>
            <span className="field-search__text">{maskedText(hit)}</span>
            {i === search.selected && <Kbd>{keyName("Tab", t)}</Kbd>}
          </li>
        ))}
      </ul>
    </div>
  );
}

function content(notice: Notice, controller: NoticeController, dimmed: boolean, bridge: Bridge) {
  const t = pageTranslator;
  const invoke = (command: Parameters<Bridge["invoke"]>[0], args?: Record<string, unknown>) => void bridge.invoke(command, args).catch(() => undefined);
  switch (notice.kind) {
    case "toast": {
      const plan = planToastEvent(notice.message, t);
      if (!plan) return null;
      const help = eventToastHelpMarks[notice.message.key];
      return (
        <ToastView
          text={plan.text}
          live={false}
          unfocusable
          status={plan.options.status}
          help={help ? { mark: help, open: () => void bridge.openExternal(helpMarkAddress(t.lang, help)).catch(() => undefined) } : undefined}
          action={plan.kind === "plain" ? undefined : { label: plan.actionLabel, onClick: () => controller.toastAction() }}
          onHoverChange={(hovered) => controller.hover(hovered)}
        />
      );
    }
    case "hint": {
      const text = noticeText(notice.message, t);
      const tip = hintSpoken(notice.message, t) === text ? text : `${text}\n${hintSpoken(notice.message, t).slice(text.length + 1)}`;
      const button = (label: string, onClick: () => void, icon: React.ReactNode, extra: Record<string, unknown> = {}) => (
        <button type="button" className="pick-bar__button" tabIndex={-1} title={label} aria-label={label} onMouseDown={keepFocus} onClick={onClick} {...extra}>
          {icon}
        </button>
      );
      const close = button(t("pickBar.close"), () => invoke("field_pick_close"), <CrossIcon size={14} />);
      if (notice.collapsed)
        return (
          <div className="pick-bar pick-bar--collapsed" title={tip}>
            <QuillmereIcon size={16} />
            <span className="pick-bar__divider" />
            {button(t("pickBar.expand"), () => invoke("field_pick_collapse", { collapsed: false }), <ChevronIcon size={12} direction="right" />, { "aria-expanded": false })}
            {close}
          </div>
        );
      return (
        <div className="pick-bar">
          <QuillmereIcon size={16} />
          <span className="pick-bar__text" title={tip}>
            {text}
          </span>
          <span className="pick-bar__divider" />
          {button(t("pickBar.dim"), () => controller.setDimmed(!dimmed), <span className="pick-bar__dim" aria-hidden="true" />, { "aria-pressed": dimmed })}
          {button(t("pickBar.help"), () => void bridge.openExternal(helpMarkAddress(t.lang, "field-pick")).catch(() => undefined), <HelpIcon size={14} />)}
          {button(t("pickBar.collapse"), () => invoke("field_pick_collapse", { collapsed: true }), <ChevronIcon size={12} direction="left" />, { "aria-expanded": true })}
          {close}
        </div>
      );
    }
    case "reminder": {
      const { card } = notice;
      const title = card.title ?? t("reminder.untitled");
      const place = t("reminder.for", { place: card.place });
      return (
        <div className="toast reminder-card">
          <QuillmereIcon size={20} className="toast__icon" />
          <div className="reminder-card__body">
            <div className="reminder-card__heading">{t("reminder.heading", { when: reminderWhen(card, t) })}</div>
            <div className="reminder-card__title" title={title}>
              {title}
            </div>
            <div className="reminder-card__place" title={place}>
              {place}
            </div>
            <div className="reminder-card__buttons">
              <Button variant="primary" size={26} tabIndex={-1} onMouseDown={keepFocus} onClick={once(() => invoke("reminder_open_popup"))}>
                {t("reminder.openPopup")}
              </Button>
              <Button variant="secondary" size={26} tabIndex={-1} onMouseDown={keepFocus} onClick={once(() => invoke("reminder_queue", { id: card.id }))}>
                {t("reminder.queue")}
              </Button>
              {card.more > 0 && <span className="reminder-card__more">{t("reminder.more", { count: card.more })}</span>}
            </div>
          </div>
          <Button variant="icon" size={26} tabIndex={-1} className="reminder-card__close" title={t("reminder.close")} aria-label={t("reminder.close")} onMouseDown={keepFocus} onClick={once(() => invoke("reminder_close", { id: card.id }))}>
            <CrossIcon size={14} />
          </Button>
        </div>
      );
    }
    case "copied":
      return (
        <div key={notice.showing} className="copy-confirmation">
          <CheckIcon size={16} />
          <span>{t("popup.copied")}</span>
        </div>
      );
    case "preview":
      return notice.preview.search ? <FieldSearchView preview={notice.preview} /> : <FieldPreviewView preview={notice.preview} />;
  }
}

export function NoticePage({ bridge }: { bridge: Bridge }) {
  const t = useTranslator();
  const settings = useSettingsView();
  const [facts] = useState(() => ({ current: null as RouteFacts | null }));
  facts.current = (settings.view as RouteFacts | null) ?? null;
  const [controller] = useState(() => new NoticeController({ bridge, translator: () => pageTranslator, routeFacts: () => facts.current }));
  useEffect(() => {
    void controller.start();
    return () => controller.stop();
  }, [controller]);
  const s = useSyncExternalStore(controller.subscribe, controller.snapshot);
  const notice = s.notice;

  // Two frames after a preview is on screen, the program learns it can be seen.
  const showing = notice?.kind === "preview" ? notice.preview.showing : null;
  useEffect(() => {
    if (showing === null) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => void bridge.invoke("notice_preview_drawn", { showing }).catch(() => undefined));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [bridge, showing, notice]);

  const corner = notice?.kind === "toast" || notice?.kind === "hint" ? (notice.corner ?? "bottomRight") : "bottomRight";
  return (
    <main className="notice-root" data-corner={corner} aria-label={t("common.appName")}>
      <h1 className="sr-only">{`${t("common.appName")} – ${t("windowPage.notice")}`}</h1>
      <div className="notice-root__content" aria-hidden="true">
        {notice && content(notice, controller, s.dimmed, bridge)}
      </div>
      <div className="sr-only" role="status" aria-live="polite">
        {s.said && <span key={s.said.n}>{s.said.text}</span>}
      </div>
    </main>
  );
}
