import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";

import { Kbd } from "../../components/controls";
import { ChevronIcon, CrossIcon, ExternalIcon, LinesIcon, PinIcon, KeyboardIcon } from "../../components/icons";
import { useTranslator, type TextArgs, type TextKey } from "../../i18n/translate";
import { chordLabel, hotkeyLabel, keyCaps, type KeyBindings } from "../../keys/key_names";
import { useCurrentToast, useToastHold, useToasts } from "../../toast/ToastProvider";
import { ToastView } from "../../toast/ToastView";

// The frame around the popup's list: the header with the search box and the queue and main
// window buttons, the footer with the key hints of the current mode, and the toast line.

export interface PopupHeaderProps {
  value: string;
  onChange(text: string): void;
  inputRef: RefObject<HTMLInputElement | null>;
  queueCount: number;
  /** The count rose: whether to animate it. */
  queueRose: () => boolean;
  queueShown: boolean;
  queueFocused: boolean;
  queuePinned: boolean;
  onToggleQueue(): void;
  onActivate(): void;
  typingOff: boolean;
  onTypingRefused(): void;
  filter: ReactNode;
  onOpenMain(): void;
  bindings: KeyBindings;
  placeholder: TextKey;
  placeholderArgs?: TextArgs;
  captured: boolean;
  selected: boolean;
  listId: string;
  activeId: string | undefined;
  onBack?: () => void;
}

export function PopupHeader(props: PopupHeaderProps) {
  const t = useTranslator();
  const placeholder = t(props.placeholder, props.placeholderArgs);
  const classes = ["field", "popup-search", props.typingOff && "field--off", props.captured && "field--captured"].filter(Boolean).join(" ");
  const [bump, endBump] = useBump(props.queueCount, props.queueRose);
  const queueName =
    props.queueCount === 0 ? t("popup.queue") : props.queuePinned ? t("queue.titlePinned", { count: props.queueCount }) : t("queue.title", { count: props.queueCount });
  return (
    <header className="popup-header">
      {props.onBack && (
        <button type="button" className="btn btn--icon popup-header__btn" title={t("transform.back")} aria-label={t("transform.back")} onMouseDown={(e) => e.preventDefault()} onClick={props.onBack}>
          <ChevronIcon size={14} direction="left" />
        </button>
      )}
      <div className="popup-search-box">
        <input
          ref={props.inputRef}
          className={classes}
          type="text"
          role="combobox"
          aria-autocomplete="list"
          aria-expanded="true"
          aria-controls={props.listId}
          aria-activedescendant={props.activeId}
          aria-label={placeholder}
          placeholder={placeholder}
          autoComplete="off"
          spellCheck={false}
          value={props.value}
          onMouseDown={props.onActivate}
          onBeforeInput={(e) => {
            if (!props.typingOff) return;
            e.preventDefault();
            props.onTypingRefused();
          }}
          onPaste={(e) => {
            if (props.typingOff) e.preventDefault();
          }}
          onChange={(e) => props.onChange(e.currentTarget.value)}
        />
        {props.captured && !props.typingOff && (
          <span className="popup-search__typed" aria-hidden="true">
            {props.selected ? <span className="popup-search__selected">{props.value}</span> : props.value}
            {!props.selected && <span className="popup-search__caret" />}
          </span>
        )}
      </div>
      {!props.onBack && props.filter}
      {!props.onBack && (
        <button
          type="button"
          className={props.queueShown ? "btn btn--icon popup-badge-btn popup-badge-btn--open" : "btn btn--icon popup-badge-btn"}
          aria-pressed={props.queueFocused}
          aria-label={queueName}
          title={t("popup.withKey", { label: t("popup.queue"), key: chordLabel(props.bindings.queueToggle, t) })}
          onMouseDown={(e) => e.preventDefault()}
          onClick={props.onToggleQueue}
        >
          <LinesIcon size={16} />
          {props.queueCount > 0 && !props.queuePinned && (
            <span key={bump} className={bump > 0 ? "drawn popup-badge popup-badge--bump" : "drawn popup-badge"} data-text={props.queueCount} onAnimationEnd={endBump} aria-hidden="true" />
          )}
          {props.queuePinned && <PinIcon size={10} filled className="popup-badge-btn__pin" />}
        </button>
      )}
      {!props.onBack && (
        <button
          type="button"
          className="btn btn--icon popup-header__btn"
          title={t("popup.withKey", { label: t("popup.openMain"), key: chordLabel(props.bindings.openSettings, t) })}
          aria-label={t("popup.openMain")}
          onMouseDown={(e) => e.preventDefault()}
          onClick={props.onOpenMain}
        >
          <ExternalIcon size={14} />
        </button>
      )}
    </header>
  );
}

/** The badge bumps when the count rises, unless that rise is a quiet one. */
function useBump(count: number, queueRose: () => boolean): [number, () => void] {
  const [bump, setBump] = useState(0);
  const last = useRef(count);
  useEffect(() => {
    if (count > last.current && queueRose()) setBump((n) => n + 1);
    last.current = count;
  }, [count, queueRose]);
  return [bump, () => setBump(0)];
}

export type FooterMode = "edit" | "editEmpty" | "menu" | "transform" | "entry" | "form" | "formMissing" | "empty" | "queue" | "list" | "search";

const kHints: Record<FooterMode, [keyof KeyBindings | string, TextKey][]> = {
  edit: [
    ["=Ctrl+Enter", "popup.hintEditPaste"],
    ["=Ctrl+KeyS", "popup.hintEditSave"],
    ["dismiss", "popup.hintEditClose"],
  ],
  editEmpty: [["dismiss", "popup.hintEditClose"]],
  menu: [
    ["pasteSelected", "popup.hintMenuRun"],
    ["dismiss", "popup.hintClose"],
  ],
  transform: [
    ["pasteSelected", "popup.hintEnter"],
    ["copySelected", "popup.hintCopy"],
    ["dismiss", "popup.hintBack"],
  ],
  entry: [["pasteSelected", "popup.hintOpen"]],
  form: [
    ["pasteSelected", "popup.hintFormPaste"],
    ["queueAdd", "popup.hintFormQueue"],
  ],
  formMissing: [],
  empty: [["openTransform", "popup.hintTab"]],
  queue: [
    ["pasteSelected", "popup.hintQueuePaste"],
    ["queueMoveUp", "popup.hintQueueMove"],
    ["deleteInList", "popup.hintQueueRemove"],
  ],
  list: [
    ["pasteSelected", "popup.hintEnter"],
    ["openTransform", "popup.hintTab"],
    ["deleteInList", "popup.hintDelete"],
  ],
  search: [
    ["pasteSelected", "popup.hintEnter"],
    ["openTransform", "popup.hintTab"],
    ["pasteAt", "popup.hintPasteAt"],
  ],
};

export interface PopupFooterProps {
  totalCount: number;
  sticky: boolean;
  bindings: KeyBindings;
  mode: FooterMode;
  keysReleased: boolean;
  hotkey: string | null;
  onTakeKeys(): void;
  onToggleSticky(): void;
  onClose(): void;
}

function Hint({ caps, label }: { caps: string[]; label: string }) {
  return (
    <span className="popup-footer__hint">
      {caps.map((cap, i) => (
        <Kbd key={i}>{cap}</Kbd>
      ))}
      <span className="popup-footer__label">{label}</span>
    </span>
  );
}

export function PopupFooter(props: PopupFooterProps) {
  const t = useTranslator();
  const { bindings } = props;
  const hints =
    props.keysReleased && props.hotkey ? (
      <Hint caps={hotkeyLabel(props.hotkey, t).split(" + ")} label={t("popup.hintKeysBack")} />
    ) : (
      kHints[props.mode].map(([command, label]) => {
        const chord = command.startsWith("=") ? command.slice(1) : bindings[command as keyof KeyBindings];
        return <Hint key={label} caps={keyCaps(chord, t)} label={t(label)} />;
      })
    );
  const sticky = chordLabel(bindings.toggleSticky, t);
  return (
    <footer className="popup-footer">
      <div className="popup-footer__hints">{hints}</div>
      <span className="popup-footer__count">{props.totalCount === 1 ? t("popup.clipsCountOne") : t("popup.clipsCount", { count: props.totalCount })}</span>
      {props.keysReleased && (
        <button
          type="button"
          tabIndex={-1}
          className="btn btn--icon popup-footer__btn"
          title={t("popup.takeKeys", { key: props.hotkey ? hotkeyLabel(props.hotkey, t) : "" })}
          aria-label={t("popup.takeKeys", { key: props.hotkey ? hotkeyLabel(props.hotkey, t) : "" })}
          onClick={(e) => {
            if (e.detail === 0) props.onTakeKeys();
          }}
        >
          <KeyboardIcon size={14} />
        </button>
      )}
      <button
        type="button"
        tabIndex={-1}
        className={props.sticky ? "btn btn--icon popup-footer__btn popup-footer__sticky popup-footer__sticky--on" : "btn btn--icon popup-footer__btn popup-footer__sticky"}
        aria-pressed={props.sticky}
        title={props.sticky ? t("popup.stickyOn", { key: sticky }) : t("popup.stickyOff", { key: sticky })}
        aria-label={t("popup.stickyOff", { key: sticky })}
        onMouseDown={(e) => e.preventDefault()}
        onClick={props.onToggleSticky}
      >
        <PinIcon size={14} filled={props.sticky} />
      </button>
      <button
        type="button"
        tabIndex={-1}
        className="btn btn--icon popup-footer__btn"
        title={t("common.close")}
        aria-label={t("common.close")}
        onMouseDown={(e) => e.preventDefault()}
        onClick={props.onClose}
      >
        <CrossIcon size={14} />
      </button>
    </footer>
  );
}

/** The popup's toast line above the footer. */
export function PopupToast() {
  const current = useCurrentToast();
  const hold = useToastHold();
  const toasts = useToasts();
  if (!current) return null;
  return (
    <div className="popup-toast-line">
      <ToastView
        key={`${current.id}:${current.text}`}
        className={current.closable ? "popup-toast popup-toast--close" : "popup-toast"}
        text={current.text}
        live={false}
        status={current.status}
        action={current.action}
        help={current.helpMark}
        onHoverChange={hold.onHoverChange}
        onFocusChange={hold.onFocusChange}
        onClose={current.closable ? () => toasts.dismiss(current.id) : undefined}
      />
    </div>
  );
}
