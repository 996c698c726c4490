import type { ClipListItem } from "../../clips/clip_item";
import { pageTranslator, type Translator } from "../../i18n/translate";
import { keyCaps, type KeyBindings } from "../../keys/key_names";
import type { MenuItem } from "../../menu/menu_model";
import { assignmentItem } from "./popup_labels";
import type { HereForm, HereRecord } from "./popup_model";

// The items of the popup's row menus, each with the chord that does the same from the list.

export function clipMenu(clip: ClipListItem, here: HereRecord | null, b: KeyBindings, t: Translator = pageTranslator): MenuItem[] {
  const items: MenuItem[] = [
    { id: "paste", label: t("popup.paste"), keys: keyCaps(b.pasteSelected, t), isDefault: true },
    { id: "copy", label: t("popup.copy"), keys: keyCaps(b.copySelected, t) },
  ];
  if (clip.kind === "text" && !clip.masked) items.push({ id: "edit", label: t("popup.edit"), keys: keyCaps(b.editSelected, t) });
  items.push(clip.masked ? { id: "unmask", label: t("library.menu.unmask") } : { id: "mask", label: t("library.menu.mask") });
  const assignment = assignmentItem(clip, here, t);
  if (assignment) items.push({ id: assignment.id, label: assignment.label, spoken: assignment.spoken });
  items.push({ id: "delete", label: t("popup.delete"), keys: keyCaps(b.deleteInList, t), separatorBefore: true });
  return items;
}

export function formMenu(form: HereForm, b: KeyBindings, t: Translator = pageTranslator): MenuItem[] {
  const missing = form.missing !== null && form.missing !== undefined;
  const hint = missing ? t("popup.formMissing", { position: form.missing ?? 0 }) : undefined;
  return [
    { id: "fill", label: t("popup.fillForm"), keys: keyCaps(b.pasteSelected, t), isDefault: true, disabled: missing, hint },
    { id: "queue", label: t("popup.addFormToQueue"), keys: keyCaps(b.queueAdd, t), disabled: missing, hint },
  ];
}

export function queueMenu(index: number, count: number, b: KeyBindings, t: Translator = pageTranslator): MenuItem[] {
  return [
    { id: "pasteNow", label: t("queue.pasteNow"), keys: keyCaps(b.pasteSelected, t), isDefault: true },
    { id: "moveUp", label: t("queue.moveUp"), keys: keyCaps(b.queueMoveUp, t), disabled: index === 0 },
    { id: "moveDown", label: t("queue.moveDown"), keys: keyCaps(b.queueMoveDown, t), disabled: index >= count - 1 },
    { id: "remove", label: t("common.remove"), keys: keyCaps(b.deleteInList, t), separatorBefore: true },
  ];
}

/** The transform entry's menu: both items wait for a good preview and say why meanwhile. */
export function transformMenu(enabled: boolean, hint: string | null, b: KeyBindings, t: Translator = pageTranslator): MenuItem[] {
  const off = enabled ? {} : { disabled: true, hint: hint ?? undefined };
  return [
    { id: "paste", label: t("popup.paste"), keys: keyCaps(b.pasteSelected, t), isDefault: true, ...off },
    { id: "copy", label: t("popup.copy"), keys: keyCaps(b.copySelected, t), ...off },
  ];
}
