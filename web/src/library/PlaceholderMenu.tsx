import type { RefObject } from "react";

import { MenuButton } from "../components/MenuButton";
import { useTranslator, type TextKey } from "../i18n/translate";
import { useToasts } from "../toast/ToastProvider";

// The menu that puts a placeholder token into a text field at the selection, through the
// browser's own editing so that the field's undo takes it back.

const kTokens: readonly { id: string; name: TextKey; en: string; de: string }[] = [
  { id: "date", name: "placeholders.date", en: "{Date}", de: "{Datum}" },
  { id: "dateFormat", name: "placeholders.dateFormat", en: "{Date:d MMMM yyyy}", de: "{Datum:dddd, d. MMMM yyyy}" },
  { id: "time", name: "placeholders.time", en: "{Time}", de: "{Uhrzeit}" },
  { id: "week", name: "placeholders.week", en: "{Week}", de: "{KW}" },
  { id: "weekday", name: "placeholders.weekday", en: "{Weekday}", de: "{Wochentag}" },
  { id: "clipboard", name: "placeholders.clipboard", en: "{Clipboard}", de: "{Zwischenablage}" },
];

type TextBox = HTMLTextAreaElement | HTMLInputElement;

/** Replaces the selection of a field with a text as typing would; by value where the editing
 * command is missing. */
export function insertAtSelection(field: TextBox | null, text: string): number {
  const start = field?.selectionStart ?? field?.value.length ?? 0;
  const end = field?.selectionEnd ?? start;
  if (!field) return start + text.length;
  field.focus();
  field.setSelectionRange(start, end);
  const done = typeof document.execCommand === "function" && document.execCommand("insertText", false, text);
  if (!done) {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value")?.set;
    setter?.call(field, field.value.slice(0, start) + text + field.value.slice(end));
    field.dispatchEvent(new Event("input", { bubbles: true }));
  }
  return start + text.length;
}

export function PlaceholderMenu({ field, disabled, disabledReason }: { field: RefObject<TextBox | null>; disabled?: boolean; disabledReason?: string }) {
  const t = useTranslator();
  const toasts = useToasts();
  return (
    <MenuButton
      className="placeholder-menu"
      label={t("placeholders.insert")}
      text={t("placeholders.menu")}
      icon={
        <span className="placeholder-menu__glyph" aria-hidden="true">
          {"{ }"}
        </span>
      }
      help="placeholders"
      disabled={disabled}
      disabledReason={disabledReason}
      items={kTokens.map((token) => ({ id: token.id, label: t(token.name) }))}
      onPick={(id) => {
        const token = kTokens.find((entry) => entry.id === id)!;
        const at = insertAtSelection(field.current, t.lang === "de" ? token.de : token.en);
        requestAnimationFrame(() => {
          const box = field.current;
          if (!box) return;
          box.focus();
          box.setSelectionRange(at, at);
          toasts.announceKey("placeholders.added", { name: t(token.name) });
        });
      }}
    />
  );
}
