import type { ViewEditCommand } from "../bridge";
import type { Translator } from "../i18n/translate";
import { keyCaps } from "../keys/key_names";
import type { MenuItem } from "./menu_model";

// The Edit menu of a text field: which fields have one, what it offers for the field as it is, and
// running an item through the document's editing commands (so the field's own undo keeps working).

export type TextField = HTMLInputElement | HTMLTextAreaElement;

const kTextInputTypes = new Set(["text", "search", "password", "email", "url", "tel", "number"]);
/** Inputs whose text selection the page cannot read. */
const kNoSelection = new Set(["number", "email"]);

/** The text field the event's target lies in, if any. */
export function textFieldAround(target: EventTarget | null): TextField | null {
  if (!(target instanceof Element)) return null;
  const field = target.closest("textarea, input");
  if (field instanceof HTMLTextAreaElement) return field;
  if (field instanceof HTMLInputElement && kTextInputTypes.has(field.type)) return field;
  return null;
}

export interface TextFieldFacts {
  readOnly: boolean;
  selection: boolean;
  password: boolean;
  empty: boolean;
}

function hasTextSelection(field: TextField): boolean {
  if (field instanceof HTMLInputElement && kNoSelection.has(field.type)) return false;
  return field.selectionStart !== null && field.selectionStart !== field.selectionEnd;
}

export function textFieldFacts(field: TextField): TextFieldFacts {
  const withoutSelection = field instanceof HTMLInputElement && kNoSelection.has(field.type);
  return {
    readOnly: field.readOnly || field.disabled,
    selection: withoutSelection ? field.value !== "" : hasTextSelection(field),
    password: field instanceof HTMLInputElement && field.type === "password",
    empty: field.value === "",
  };
}

export type TextMenuId = "undo" | "cut" | "copy" | "paste" | "delete" | "selectAll";

export function textMenuItems(facts: TextFieldFacts, t: Translator): MenuItem[] {
  const hidden = facts.password ? t("textMenu.hidden") : undefined;
  return [
    { id: "undo", label: t("textMenu.undo"), keys: keyCaps("Ctrl+KeyZ", t), disabled: facts.readOnly },
    { id: "cut", label: t("textMenu.cut"), keys: keyCaps("Ctrl+KeyX", t), disabled: facts.readOnly || !facts.selection || facts.password, separatorBefore: true, hint: hidden },
    { id: "copy", label: t("textMenu.copy"), keys: keyCaps("Ctrl+KeyC", t), disabled: !facts.selection || facts.password, hint: hidden },
    { id: "paste", label: t("textMenu.paste"), keys: keyCaps("Ctrl+KeyV", t), disabled: facts.readOnly },
    { id: "delete", label: t("textMenu.delete"), keys: keyCaps("Delete", t), disabled: facts.readOnly || !facts.selection },
    { id: "selectAll", label: t("textMenu.selectAll"), keys: keyCaps("Ctrl+KeyA", t), disabled: facts.empty, separatorBefore: true },
  ];
}

/** Runs an item on the field, which gets the focus back. Cut, Copy and Paste go to the window's web
 * view first (`edit`), which reaches the system clipboard itself; where it does not take them, the
 * page runs them, Paste reading the clipboard through the page, which inserts nothing when the read
 * is refused. Failures are ignored. */
export async function runTextMenuItem(
  id: string,
  field: TextField,
  edit?: (command: ViewEditCommand) => Promise<boolean>,
  clipboard: Pick<Clipboard, "readText"> | undefined = navigator.clipboard,
): Promise<void> {
  const doc = field.ownerDocument;
  field.focus({ preventScroll: true });
  try {
    if (id === "selectAll") {
      field.select();
      return;
    }
    if (id !== "undo" && id !== "paste" && !hasTextSelection(field)) field.select();
    if (isViewEditCommand(id) && edit && (await edit(id))) return;
    if (id === "paste") {
      const text = await clipboard?.readText();
      if (text) doc.execCommand("insertText", false, text);
      return;
    }
    doc.execCommand(id);
  } catch {
    // A refused clipboard or an editing command the field does not take changes nothing.
  }
}

function isViewEditCommand(id: string): id is ViewEditCommand {
  return id === "cut" || id === "copy" || id === "paste";
}
