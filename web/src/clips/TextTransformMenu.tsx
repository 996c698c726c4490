import { useEffect, useState, type RefObject } from "react";

import { useBackend } from "../boot/BackendProvider";
import { MenuButton } from "../components/MenuButton";
import { isTextKey, useTranslator, type TextKey, type Translator } from "../i18n/translate";
import type { MenuItem } from "../menu/menu_model";
import { cachedTransformList, loadTransformList, transformName, type TransformEntry } from "../settings/transform_list";
import { useToasts } from "../toast/ToastProvider";
import { newClipOutcomeKey, transformErrorKey, transformToastStatus } from "./transform_errors";

// The menu of text transforms inside a text field (the library's editor and the popup's edit
// card): it transforms the selection, or the whole text when nothing is selected, in place
// through the field's own editing, so the field's undo takes the step back.

const kShowMore = "__showMore";

/** The menu's transforms: pinned first in their order, then the catalogue's; hidden ones left out. */
export function textTransformEntries(catalogue: readonly TransformEntry[], pinned: readonly string[], hidden: readonly string[]): { shown: TransformEntry[]; hidden: TransformEntry[] } {
  const fits = catalogue.filter((entry) => (entry.input === "text" && entry.id !== "plainText") || entry.input === "nothing");
  const byId = new Map(fits.map((entry) => [entry.id, entry]));
  const first = pinned.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : []));
  const rest = fits.filter((entry) => !pinned.includes(entry.id));
  const ordered = [...first, ...rest];
  return { shown: ordered.filter((entry) => !hidden.includes(entry.id)), hidden: ordered.filter((entry) => hidden.includes(entry.id)) };
}

function exampleOf(entry: TransformEntry, t: Translator): string | undefined {
  const key = `transform.example.${entry.id}`;
  return isTextKey(key) ? t(key) : undefined;
}

/** Shows a transform's toast, with the error status where it belongs. */
export function showTransformToast(toasts: ReturnType<typeof useToasts>, key: TextKey) {
  toasts.showKey(key, undefined, transformToastStatus(key));
}

/** Replaces the field's range through the editing commands (so undo works), else by value. */
function replaceRange(field: HTMLTextAreaElement | HTMLInputElement, start: number, end: number, text: string) {
  field.focus();
  field.setSelectionRange(start, end);
  const done = text === "" ? document.execCommand("delete") : document.execCommand("insertText", false, text);
  if (done) return;
  const value = field.value;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value")?.set;
  setter?.call(field, value.slice(0, start) + text + value.slice(end));
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

export interface TextTransformMenuProps {
  field: RefObject<HTMLTextAreaElement | null>;
  hiddenTransforms: readonly string[];
  pinnedTransforms: readonly string[];
  disabled?: boolean;
  disabledReason?: string;
}

export function TextTransformMenu({ field, hiddenTransforms, pinnedTransforms, disabled, disabledReason }: TextTransformMenuProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const toasts = useToasts();
  const [catalogue, setCatalogue] = useState<TransformEntry[]>(() => cachedTransformList(bridge) ?? []);
  const [showAll, setShowAll] = useState(false);
  useEffect(() => {
    let live = true;
    loadTransformList(bridge).then(
      (list) => live && setCatalogue(list),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);

  const { shown, hidden } = textTransformEntries(catalogue, pinnedTransforms, hiddenTransforms);
  const entries = showAll ? [...shown, ...hidden] : shown;
  const items: MenuItem[] = entries.map((entry) => ({ id: entry.id, label: transformName(entry, t), hint: exampleOf(entry, t) }));
  if (!showAll && hidden.length > 0) items.push({ id: kShowMore, label: t("transform.showMore", { count: hidden.length }), separatorBefore: true });

  const apply = async (entry: TransformEntry) => {
    const box = field.current;
    if (!box) return;
    const value = box.value;
    const whole = box.selectionStart === box.selectionEnd;
    const start = whole ? 0 : box.selectionStart;
    const end = whole ? value.length : box.selectionEnd;
    const range = value.slice(start, end);
    const name = transformName(entry, t);
    const failed = () => {
      showTransformToast(toasts, "transform.errRequest");
      field.current?.focus();
    };
    if (entry.input === "nothing") {
      let result: { ok: boolean; text?: string | null; error?: string | null };
      try {
        result = await bridge.invoke("transform_preview", { transform: entry.id, clipId: null });
      } catch {
        failed();
        return;
      }
      if (field.current?.value !== value) return;
      if (!result?.ok) {
        showTransformToast(toasts, transformErrorKey(result?.error));
        return;
      }
      const text = result.text ?? "";
      replaceRange(field.current, box.selectionStart, box.selectionEnd, text);
      requestAnimationFrame(() => {
        const at = box.selectionStart;
        box.focus();
        box.setSelectionRange(at, at);
        toasts.announceKey("edit.transformed", { name });
      });
      return;
    }
    if (!entry.editsText) {
      try {
        const answer = await bridge.invoke<{ outcome: string; error?: string | null }>("transform_to_new_clip", { transform: entry.id, text: range, clipId: null });
        showTransformToast(toasts, newClipOutcomeKey(answer));
      } catch {
        showTransformToast(toasts, "transform.errRequest");
      }
      field.current?.focus();
      return;
    }
    let result: { ok: boolean; text?: string | null; error?: string | null };
    try {
      result = await bridge.invoke("transform_text", { transform: entry.id, text: range });
    } catch {
      failed();
      return;
    }
    const now = field.current;
    if (!now || now.value !== value) return;
    if (!result?.ok) {
      showTransformToast(toasts, transformErrorKey(result?.error));
      return;
    }
    const text = result.text ?? "";
    if (text === range) {
      now.focus();
      now.setSelectionRange(start, end);
      toasts.announceKey("edit.transformed", { name });
      return;
    }
    replaceRange(now, start, end, text);
    requestAnimationFrame(() => {
      now.focus();
      const stop = start + text.length;
      if (whole) now.setSelectionRange(stop, stop);
      else now.setSelectionRange(start, stop);
      toasts.announceKey("edit.transformed", { name });
    });
  };

  return (
    <MenuButton
      className="transform-menu"
      items={items}
      label={t("edit.transformMenu")}
      text={t("edit.transform")}
      disabled={disabled}
      disabledReason={disabledReason}
      keepOpen={(id) => id === kShowMore}
      onPick={(id) => {
        if (id === kShowMore) {
          setShowAll(true);
          return;
        }
        const entry = catalogue.find((e) => e.id === id);
        if (entry) void apply(entry);
      }}
    />
  );
}
