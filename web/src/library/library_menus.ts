import type { ClipListItem } from "../clips/clip_item";
import { clipLink } from "../clips/clip_labels";
import type { Translator } from "../i18n/translate";
import { keyCaps } from "../keys/key_names";
import type { MenuItem } from "../menu/menu_model";
import { assignedToPlace, editable } from "./library_model";

// The library's menus of one clip and of the ticked clips, item by item as the actions know them.

export interface MenuContext {
  collections: readonly { id: string; name: string }[];
  forms: readonly { id: string; name: string }[];
  /** The form being viewed, which is left out of "Add to form". */
  viewedForm: string | null;
  /** The place view's key and name. */
  place: { key: string; name: string } | null;
  assignmentsAllowed: boolean;
}

const kClipHelp: Record<string, string> = {
  copy: "clip-details",
  openLink: "clip-details",
  showInExplorer: "clip-details",
  saveImage: "clip-details",
  edit: "edit-clip",
  transform: "transforms",
  save: "saved-clips",
  unsave: "saved-clips",
  pin: "pin-clip",
  collect: "collections",
  form: "forms",
  queue: "queue-add",
  assign: "app-assignments",
  mask: "mask-clip",
  unmask: "mask-clip",
  delete: "undo-delete",
};

const kTickedHelp: Record<string, string> = { delete: "several-clips", save: "several-clips", unsave: "several-clips", queue: "several-clips", clear: "several-clips", assign: "app-assignments" };

function collectItems(context: MenuContext): MenuItem[] {
  return context.collections.map((c) => ({ id: `collect:${c.id}`, label: c.name }));
}

function formItems(context: MenuContext): MenuItem[] {
  return context.forms.filter((f) => f.id !== context.viewedForm).map((f) => ({ id: `form:${f.id}`, label: f.name }));
}

export function clipMenu(clip: ClipListItem, context: MenuContext, t: Translator): MenuItem[] {
  const items: MenuItem[] = [{ id: "copy", label: t("popup.copy"), keys: keyCaps("Ctrl+KeyC", t), isDefault: true }];
  items.push({
    id: "edit",
    label: t("popup.edit"),
    keys: keyCaps("F2", t),
    disabled: !editable(clip),
    hint: editable(clip) ? undefined : clip.masked ? t("library.ctx.noEditMasked") : t("library.ctx.noEdit"),
  });
  if (clip.kind !== "text") items.push({ id: "transform", label: t("library.ctx.transform"), disabled: clip.masked, hint: clip.masked ? t("library.ctx.noEditMasked") : undefined });
  if (clipLink(clip) !== null) items.push({ id: "openLink", label: t("library.menu.openLink") });
  if (clip.kind === "files" && !clip.masked) items.push({ id: "showInExplorer", label: t("library.menu.showInExplorer") });
  if (clip.kind === "image" && !clip.masked) items.push({ id: "saveImage", label: t("library.menu.saveImage") });
  items.push(clip.saved ? { id: "unsave", label: t("library.menu.unsave"), separatorBefore: true } : { id: "save", label: t("library.details.save"), separatorBefore: true });
  items.push({ id: "pin", label: clip.pinned ? t("popup.unpin") : t("popup.pin"), keys: keyCaps("Ctrl+KeyP", t) });
  const collect = collectItems(context);
  items.push({ id: "collect", label: t("library.ctx.collect"), submenu: collect.length > 0 ? collect : undefined, disabled: collect.length === 0, hint: collect.length === 0 ? t("library.details.noCollections") : undefined });
  const forms = formItems(context);
  items.push({
    id: "form",
    label: t("library.ctx.form"),
    submenu: forms.length > 0 ? forms : undefined,
    disabled: forms.length === 0,
    hint: forms.length > 0 ? undefined : context.viewedForm !== null ? t("library.ctx.noForm") : t("library.ctx.noFormYet"),
  });
  items.push({ id: "queue", label: t("library.menu.queue") });
  if (context.place) {
    const already = assignedToPlace(clip, context.place.key);
    items.push({
      id: "assign",
      label: t("library.ctx.assignTo", { name: context.place.name }),
      keys: keyCaps("Ctrl+Shift+KeyA", t),
      disabled: true,
      hint: !context.assignmentsAllowed ? t("common.unavailable") : already ? t("library.place.alreadyAssigned", { name: context.place.name }) : undefined,
    });
  }
  items.push(clip.masked ? { id: "unmask", label: t("library.menu.unmask") } : { id: "mask", label: t("library.menu.mask") });
  items.push({ id: "delete", label: t("popup.delete"), keys: keyCaps("Delete", t), separatorBefore: true });
  return items.map((item) => ({ ...item, help: kClipHelp[item.id] }));
}

export function tickedMenu(clips: readonly ClipListItem[], context: MenuContext, t: Translator): MenuItem[] {
  const allSaved = clips.length > 0 && clips.every((c) => c.saved);
  const items: MenuItem[] = [allSaved ? { id: "unsave", label: t("library.menu.unsave") } : { id: "save", label: t("library.bulk.save") }];
  const collect = collectItems(context);
  if (collect.length > 0) items.push({ id: "collect", label: t("library.ctx.collect"), submenu: collect, help: "collections" });
  const forms = formItems(context);
  if (forms.length > 0) items.push({ id: "form", label: t("library.ctx.form"), submenu: forms, help: "forms" });
  items.push({ id: "queue", label: t("library.menu.queue") });
  if (context.place) items.push({ id: "assign", label: t("library.ctx.assignTo", { name: context.place.name }), disabled: true, hint: context.assignmentsAllowed ? undefined : t("common.unavailable") });
  items.push({ id: "delete", label: t("library.bulk.delete"), keys: keyCaps("Delete", t), separatorBefore: true });
  items.push({ id: "clear", label: t("library.ctx.clearSelection"), keys: keyCaps("Escape", t) });
  return items.map((item) => ({ ...item, help: item.help ?? kTickedHelp[item.id] }));
}
