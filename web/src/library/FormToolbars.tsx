import { ChevronIcon, CrossIcon, FormIcon } from "../components/icons";
import { Button } from "../components/controls";
import { MenuButton } from "../components/MenuButton";
import { focusQuietly } from "../boot/input_state";
import { useTranslator, type Translator } from "../i18n/translate";
import { chordLabel, keyCaps } from "../keys/key_names";
import type { MenuItem } from "../menu/menu_model";
import type { SlotRow } from "./form_slots";
import type { MenuContext } from "./library_menus";
import type { NavForm } from "./LibraryNav";

// The form view's bars over its fields: the selected field's tools, the ticked fields' tools,
// and the button that puts the form into the paste queue; and the menu of fields.

export interface FormToolbarsProps {
  form: NavForm;
  forms: readonly NavForm[];
  rows: readonly SlotRow[];
  selected: SlotRow | null;
  ticked: readonly string[];
  onAdd(ids: string[], formId: string): void;
  onMove(keys: string[], direction: -1 | 1): void;
  onRemove(keys: string[]): void;
  onQueue(): void;
  listRef: { current: HTMLElement | null };
}

export function FormToolbars({ form, forms, rows, selected, ticked, onAdd, onMove, onRemove, onQueue, listRef }: FormToolbarsProps) {
  const t = useTranslator();
  const gap = rows.find((r) => r.clip === null && !r.loading);
  const reason = rows.length === 0 ? t("library.form.noFields") : gap ? t("library.form.hasGap", { position: gap.position }) : null;
  const others = forms.filter((f) => f.id !== form.id);
  const addMenu = (ids: string[]) => (
    <MenuButton
      label={t("library.bulk.form")}
      tooltip={t("library.bulk.form")}
      icon={<FormIcon size={16} />}
      help="forms"
      items={others.map((f) => ({ id: f.id, label: f.name }))}
      disabled={ids.length === 0 || others.length === 0}
      disabledReason={ids.length === 0 ? t("library.form.missing") : forms.length === 0 ? t("library.bulk.noForm") : t("library.bulk.noOtherForm")}
      onPick={(id) => onAdd(ids, id)}
    />
  );
  const tools = (keys: string[], removeFirstFocusesList: boolean) => {
    const positions = keys.map((k) => rows.findIndex((r) => r.key === k)).filter((i) => i >= 0);
    const one = positions.length === 1;
    const top = positions.length === 0 || Math.min(...positions) === 0;
    const bottom = positions.length === 0 || Math.max(...positions) === rows.length - 1;
    const position = (positions[0] ?? 0) + 1;
    const up = one ? t("library.form.moveFieldUp", { position }) : t("library.form.moveFieldsUp", { count: positions.length });
    const down = one ? t("library.form.moveFieldDown", { position }) : t("library.form.moveFieldsDown", { count: positions.length });
    return (
      <div className="form-field-tools" role={one ? "group" : undefined} aria-label={one ? t("library.form.fieldActions") : undefined}>
        <Button variant="icon" size={28} aria-label={up} aria-disabled={top || undefined} title={t("popup.withKey", { label: t("library.form.moveUp"), key: chordLabel("Alt+ArrowUp", t) })} onClick={() => !top && onMove(keys, -1)}>
          <ChevronIcon size={14} direction="up" />
        </Button>
        <Button variant="icon" size={28} aria-label={down} aria-disabled={bottom || undefined} title={t("popup.withKey", { label: t("library.form.moveDown"), key: chordLabel("Alt+ArrowDown", t) })} onClick={() => !bottom && onMove(keys, 1)}>
          <ChevronIcon size={14} direction="down" />
        </Button>
        <Button
          variant="icon"
          size={28}
          aria-label={t("library.form.removeField")}
          title={t("popup.withKey", { label: t("library.form.removeField"), key: chordLabel("Delete", t) })}
          onClick={() => {
            if (removeFirstFocusesList) focusQuietly(listRef.current);
            onRemove(keys);
          }}
        >
          <CrossIcon size={12} />
        </Button>
      </div>
    );
  };
  const tickedRows = rows.filter((r) => ticked.includes(r.key));
  return (
    <>
      {ticked.length === 0 && selected && (
        <div className="library-field-bar">
          {addMenu(selected.clip ? [selected.clip.id] : [])}
          {tools([selected.key], false)}
        </div>
      )}
      <div className="form-toolbar__actions">
        {reason && (
          <span className={rows.length === 0 ? "sr-only" : "form-toolbar__reason"} id="form-queue-reason">
            {reason}
          </span>
        )}
        <Button
          variant="icon"
          size={28}
          accent
          className="form-toolbar__queue"
          aria-label={t("library.form.queue")}
          title={reason ?? t("library.form.queue")}
          aria-disabled={reason ? true : undefined}
          aria-describedby={reason ? "form-queue-reason" : undefined}
          data-help="forms"
          onClick={() => !reason && onQueue()}
        >
          <FormIcon size={16} />
        </Button>
      </div>
      {ticked.length > 0 && (
        <div className="library-bulk" role="toolbar" aria-label={t("library.bulk.label")} data-help-area="forms">
          {addMenu(tickedRows.flatMap((r) => (r.clip ? [r.clip.id] : [])))}
          {tools([...ticked], true)}
        </div>
      )}
    </>
  );
}

/** The menu of one field, or of the ticked fields. */
export function fieldMenu(rows: readonly SlotRow[], count: number, context: MenuContext, t: Translator): MenuItem[] {
  const positions = rows.map((r) => r.position - 1);
  const top = positions.length === 0 || Math.min(...positions) === 0;
  const bottom = positions.length === 0 || Math.max(...positions) === count - 1;
  const several = rows.length > 1;
  const others = context.forms.filter((f) => f.id !== context.viewedForm).map((f) => ({ id: `form:${f.id}`, label: f.name }));
  const items: MenuItem[] = [];
  if (!several && rows[0]?.clip) items.push({ id: "copy", label: t("popup.copy"), keys: keyCaps("Ctrl+KeyC", t), isDefault: true });
  items.push({ id: "moveUp", label: t("library.form.moveUp"), keys: keyCaps("Alt+ArrowUp", t), disabled: top });
  items.push({ id: "moveDown", label: t("library.form.moveDown"), keys: keyCaps("Alt+ArrowDown", t), disabled: bottom });
  if ((!several && rows[0]?.clip) || (several && others.length > 0))
    items.push({ id: "form", label: t("library.ctx.form"), submenu: others.length > 0 ? others : undefined, disabled: others.length === 0, hint: others.length === 0 ? t("library.ctx.noForm") : undefined });
  items.push({ id: "remove", label: t("library.form.removeField"), keys: keyCaps("Delete", t), separatorBefore: true });
  if (several) items.push({ id: "clear", label: t("library.ctx.clearSelection"), keys: keyCaps("Escape", t) });
  return items.map((item) => ({ ...item, help: item.id === "clear" ? "several-clips" : "forms" }));
}
