import { useEffect, useLayoutEffect, useRef, useState, type DragEvent, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";

import type { AssignmentTarget } from "../clips/clip_item";
import { focusQuietly } from "../boot/input_state";
import { Button } from "../components/controls";
import { CheckIcon, ChevronIcon, ClockIcon, FolderIcon, FormIcon, PlacesIcon, PlusIcon, StarIcon } from "../components/icons";
import { MenuButton } from "../components/MenuButton";
import { HelpLabel } from "../help/help_elements";
import { useTranslator } from "../i18n/translate";
import { TargetIcon } from "../icons/SourceIcons";
import { isContextKey, useMenu } from "../menu/use_menu";
import type { MenuItem } from "../menu/menu_model";
import { nameTaken, parseIdList, targetName, viewKey, type LibraryViewKey, type PlaceTargets } from "./library_model";

// The library's left pane: New clip, the History and Saved shelves, the places with assigned
// clips, the collections and the forms, each with its menu, inline naming, moves by menu and by
// drag, and drop targets for clips.

export interface NavCollection {
  id: string;
  name: string;
  count: number;
  places: PlaceTargets;
}

export interface NavForm {
  id: string;
  name: string;
  fields: (string | null)[];
  places: PlaceTargets;
}

export interface NavPlace {
  key: string;
  target: AssignmentTarget;
  count: number;
}

export type NavKind = "collection" | "form";

export interface NavActions {
  go(view: LibraryViewKey): void;
  newClip(): void;
  clearHistory(): void;
  create(kind: NavKind, name: string): Promise<string | null>;
  rename(kind: NavKind, id: string, name: string): void;
  move(kind: NavKind, id: string, direction: "up" | "down"): void;
  moveBefore(kind: NavKind, id: string, before: string): void;
  remove(kind: NavKind, id: string): void;
  places(kind: NavKind, id: string): void;
  dropClips(where: { kind: "saved" } | { kind: NavKind; id: string }, ids: string[]): void;
  queueForm(id: string): void;
}

export interface LibraryNavProps {
  view: LibraryViewKey;
  counts: { total: number; saved: number } | null;
  collections: readonly NavCollection[];
  forms: readonly NavForm[];
  places: readonly NavPlace[];
  canAssign: boolean;
  ready: boolean;
  canClear: boolean;
  footer: ReactNode;
  actions: NavActions;
}

const kNew = "\0new";
const kClipsType = "application/x-quillmere-clips";
const kTypes: Record<NavKind, string> = { collection: "application/x-quillmere-collection", form: "application/x-quillmere-form" };

interface Editing {
  kind: NavKind;
  id: string;
  name: string;
}

type Entry = { kind: "history" } | { kind: "saved" } | { kind: "targets" } | { kind: "place"; key: string } | { kind: NavKind; id: string };

const entryKey = (entry: Entry) => (entry.kind === "collection" || entry.kind === "form" ? `${entry.kind}:${entry.id}` : entry.kind === "place" ? `place:${entry.key}` : entry.kind);

export function LibraryNav(props: LibraryNavProps) {
  const { view, counts, collections, forms, places, actions } = props;
  const t = useTranslator();
  const pane = useRef<HTMLElement>(null);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [expanded, setExpanded] = useState({ places: true, collections: true, forms: true });
  const [focusRequest, setFocusRequest] = useState<string | null>(null);
  const current = viewKey(view);

  // The requested entry takes the focus once it is drawn; without a request, focus lost with an
  // entry that went (a deleted collection) goes to the active entry.
  const lastFocused = useRef<Element | null>(null);
  useEffect(() => {
    const element = pane.current;
    if (!element) return;
    const note = (e: FocusEvent) => (lastFocused.current = e.target as Element);
    element.addEventListener("focusin", note);
    return () => element.removeEventListener("focusin", note);
  }, []);
  useLayoutEffect(() => {
    if (focusRequest === "wait") return;
    if (focusRequest) {
      const element = pane.current?.querySelector<HTMLElement>(`[data-nav-key="${CSS.escape(focusRequest)}"]`);
      if (element) {
        focusQuietly(element);
        setFocusRequest(null);
      }
      return;
    }
    const gone = lastFocused.current;
    const active = document.activeElement;
    if (gone && !gone.isConnected && (active === null || active === document.body)) {
      lastFocused.current = null;
      focusQuietly(pane.current?.querySelector<HTMLElement>('[aria-current="page"]'));
    }
  });

  const listOf = (kind: NavKind): readonly { id: string; name: string }[] => (kind === "collection" ? collections : forms);

  const commit = async (by: "enter" | "blur") => {
    if (!editing) return;
    const taken = nameTaken(editing.name, editing.id, listOf(editing.kind), t.lang);
    if (by === "enter" && taken) return;
    const { kind, id } = editing;
    const name = taken ? "" : editing.name.trim();
    setEditing(null);
    const back = id === kNew ? `add:${kind}` : `${kind}:${id}`;
    if (name === "") {
      if (by === "enter") setFocusRequest(back);
      return;
    }
    if (id === kNew) {
      if (kind === "collection") {
        setFocusRequest("wait");
        const made = await actions.create(kind, name);
        setFocusRequest(made ? `collection:${made}` : "add:collection");
      } else {
        void actions.create(kind, name);
        if (by === "enter") setFocusRequest(null);
      }
      return;
    }
    actions.rename(kind, id, name);
    if (by === "enter") setFocusRequest(back);
  };

  const menuItems = (entry: Entry): MenuItem[] => {
    const open: MenuItem = { id: "open", label: t("library.ctx.open"), isDefault: true };
    if (entry.kind === "history") return [open, { id: "clear", label: t("library.clearHistory.button"), disabled: !props.canClear, hint: props.canClear ? undefined : t("library.clearHistory.nothing"), help: "clear-history" }];
    if (entry.kind !== "collection" && entry.kind !== "form") return [open];
    return [open, ...entryItems(entry.kind, entry.id)];
  };
  const entryItems = (kind: NavKind, id: string): MenuItem[] => {
    const list = listOf(kind);
    const at = list.findIndex((e) => e.id === id);
    const help = kind === "collection" ? "collections" : "forms";
    const items: MenuItem[] = [
      { id: "rename", label: t("library.nav.rename"), help },
      { id: "moveUp", label: t("library.nav.moveUp"), disabled: at <= 0, help },
      { id: "moveDown", label: t("library.nav.moveDown"), disabled: at < 0 || at >= list.length - 1, help },
    ];
    const locked = kind === "form" && !props.canAssign;
    // A form without fields has nothing to queue.
    const fields = kind === "form" ? (forms.find((f) => f.id === id)?.fields.length ?? 0) : 0;
    if (fields > 0) items.push({ id: "queue", label: t("library.nav.queueForm"), help: "forms" });
    items.push({ id: "places", label: t("library.nav.showInPopup"), disabled: locked, hint: locked ? t("common.unavailable") : undefined, help: "show-in-popup" });
    items.push({ id: "delete", label: t("library.nav.delete"), help });
    return items;
  };
  const entryView = (entry: Entry): LibraryViewKey =>
    entry.kind === "place" ? { kind: "target", key: entry.key } : entry.kind === "collection" || entry.kind === "form" ? { kind: entry.kind, id: entry.id } : { kind: entry.kind };
  const runItem = (id: string, entry: Entry) => {
    if (id === "open") actions.go(entryView(entry));
    else if (id === "clear") actions.clearHistory();
    else if (entry.kind === "collection" || entry.kind === "form") runEntryItem(id, entry.kind, entry.id);
  };
  const runEntryItem = (id: string, kind: NavKind, entryId: string) => {
    const entry = listOf(kind).find((e) => e.id === entryId);
    if (!entry) return;
    if (id === "rename") setEditing({ kind, id: entryId, name: entry.name });
    else if (id === "moveUp" || id === "moveDown") actions.move(kind, entryId, id === "moveUp" ? "up" : "down");
    else if (id === "places") actions.places(kind, entryId);
    else if (id === "queue") actions.queueForm(entryId);
    else if (id === "delete") actions.remove(kind, entryId);
  };
  const menu = useMenu<Entry>(menuItems, runItem, t("library.menu.label"));

  // Drops: clips on Saved, a collection or a form; a collection or form before another.
  const accepts = (entry: Entry, e: DragEvent): "copy" | "move" | null => {
    const types = [...e.dataTransfer.types];
    if (types.includes(kClipsType) && (entry.kind === "saved" || entry.kind === "collection" || entry.kind === "form")) return "copy";
    if ((entry.kind === "collection" || entry.kind === "form") && types.includes(kTypes[entry.kind])) return "move";
    return null;
  };
  const dropHandlers = (entry: Entry) => ({
    onDragOver: (e: DragEvent) => {
      const effect = accepts(entry, e);
      if (!effect) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = effect;
      setDropTarget(entryKey(entry));
    },
    onDragLeave: () => setDropTarget((key) => (key === entryKey(entry) ? null : key)),
    onDrop: (e: DragEvent) => {
      const effect = accepts(entry, e);
      setDropTarget(null);
      if (!effect) return;
      e.preventDefault();
      if (effect === "copy") {
        const ids = parseIdList(e.dataTransfer.getData(kClipsType));
        if (ids.length === 0) return;
        actions.dropClips(entry.kind === "saved" ? { kind: "saved" } : { kind: entry.kind as NavKind, id: (entry as { id: string }).id }, ids);
        return;
      }
      const kind = entry.kind as NavKind;
      const dropped = e.dataTransfer.getData(kTypes[kind]);
      const id = (entry as { id: string }).id;
      if (dropped && dropped !== id) actions.moveBefore(kind, dropped, id);
    },
  });
  const dragSource = (kind: NavKind, id: string, name: string) => ({
    draggable: true,
    onDragStart: (e: DragEvent) => {
      e.dataTransfer.setData(kTypes[kind], id);
      e.dataTransfer.effectAllowed = "move";
      const pill = document.createElement("div");
      pill.className = "drag-pill";
      pill.textContent = name;
      document.body.appendChild(pill);
      e.dataTransfer.setDragImage(pill, -12, -12);
      setTimeout(() => pill.remove(), 0);
    },
  });

  const entryButton = (entry: Entry, icon: (active: boolean) => ReactNode, label: string, count: number | null, extra: { className?: string; title?: string; help?: string; aria?: string; active?: boolean } = {}) => {
    const view = entryView(entry);
    const active = extra.active ?? viewKey(view) === current;
    const key = entryKey(entry);
    return (
      <button
        type="button"
        data-nav-key={key}
        className={["nav-item", extra.className, active && "nav-item--active", dropTarget === key && "nav-item--drop"].filter(Boolean).join(" ")}
        aria-current={active ? "page" : undefined}
        aria-label={extra.aria}
        title={extra.title}
        data-help={extra.help}
        onClick={() => actions.go(view)}
        onContextMenu={(e) => {
          e.preventDefault();
          menu.openAt(entry, e.clientX, e.clientY);
        }}
        onKeyDown={(e: ReactKeyboardEvent<HTMLButtonElement>) => {
          if (isContextKey(e.nativeEvent)) {
            e.preventDefault();
            menu.openUnder(entry, e.currentTarget);
            return;
          }
          if ((entry.kind === "collection" || entry.kind === "form") && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
            if (e.key === "F2") {
              e.preventDefault();
              runEntryItem("rename", entry.kind, entry.id);
            } else if (e.key === "Delete") {
              e.preventDefault();
              actions.remove(entry.kind, entry.id);
            }
          }
        }}
        {...dropHandlers(entry)}
        {...(entry.kind === "collection" || entry.kind === "form" ? dragSource(entry.kind, entry.id, label) : {})}
      >
        <span className="nav-item__indicator" aria-hidden="true" />
        <span className="nav-item__icon" aria-hidden="true">
          {icon(active)}
        </span>
        <span className="nav-item__title">{label}</span>
        {count !== null && (extra.aria ? <span className="drawn nav-item__count" data-text={String(count)} aria-hidden="true" /> : <span className="nav-item__count">{count}</span>)}
      </button>
    );
  };

  const editingRow = (kind: NavKind) => {
    if (!editing || editing.kind !== kind) return null;
    const taken = nameTaken(editing.name, editing.id, listOf(kind), t.lang);
    return <NamingRow key={`edit-${editing.id}`} editing={editing} taken={taken} onChange={(name) => setEditing({ ...editing, name })} onCommit={commit} onCancel={() => {
      setEditing(null);
      setFocusRequest(editing.id === kNew ? `add:${kind}` : `${kind}:${editing.id}`);
    }} />;
  };

  const section = (kind: NavKind, caption: string, body: ReactNode, help: string) => {
    const open = kind === "collection" ? expanded.collections : expanded.forms;
    const captionId = `library-nav-${kind}`;
    return (
      <div className="nav-section nav-section--enter" role="group" aria-labelledby={captionId} data-help-area={help}>
        <button
          type="button"
          id={captionId}
          className="library-nav__caption"
          aria-expanded={open}
          title={open ? t("library.nav.collapse") : t("library.nav.expand")}
          onClick={() => setExpanded((e) => (kind === "collection" ? { ...e, collections: !open } : { ...e, forms: !open }))}
        >
          <span>{caption}</span>
          <ChevronIcon size={12} direction={open ? "down" : "right"} />
        </button>
        <div className="nav-section__body" hidden={!open}>
          {body}
        </div>
      </div>
    );
  };

  const placeListed = view.kind === "target" && places.some((p) => p.key === view.key);
  return (
    <nav ref={pane} className="settings-nav library-nav" aria-label={t("library.nav.label")} data-help-area="main-layout">
      <Button variant="primary" className="library-nav__new" title={t("library.nav.newClipTitle")} data-help="new-clip" onClick={actions.newClip}>
        <PlusIcon size={16} />
        {t("library.nav.newClip")}
      </Button>
      <div className="library-nav__scroll">
        {entryButton({ kind: "history" }, (a) => <ClockIcon size={16} filled={a} />, t("library.nav.history"), counts?.total ?? null, { help: "history" })}
        {entryButton({ kind: "saved" }, (a) => <StarIcon size={16} filled={a} />, t("library.nav.saved"), counts?.saved ?? null, { help: "saved-clips" })}
        {props.ready &&
          section(
            "collection",
            t("library.nav.collections"),
            <>
              <div className="nav-group">
                <div className="nav-group__head">
                  {entryButton({ kind: "targets" }, (a) => <PlacesIcon size={16} filled={a} />, t("library.nav.targets"), null, { help: "places", active: view.kind === "targets" || (view.kind === "target" && !placeListed) })}
                  {places.length > 0 && (
                    <Button
                      variant="icon"
                      size={28}
                      className="nav-group__toggle"
                      aria-expanded={expanded.places}
                      aria-label={expanded.places ? t("library.nav.collapse") : t("library.nav.expand")}
                      title={expanded.places ? t("library.nav.collapse") : t("library.nav.expand")}
                      onClick={() => setExpanded((e) => ({ ...e, places: !e.places }))}
                    >
                      <ChevronIcon size={12} direction={expanded.places ? "down" : "right"} />
                    </Button>
                  )}
                </div>
                <div className="nav-group__children" hidden={!expanded.places}>
                  {places.map((place) => {
                    const name = targetName(place.target);
                    return <div key={place.key}>{entryButton({ kind: "place", key: place.key }, () => <TargetIcon target={place.target} size={16} />, name, place.count, { className: "nav-item--child", title: name })}</div>;
                  })}
                </div>
              </div>
              {collections.map((c) =>
                editing?.kind === "collection" && editing.id === c.id ? (
                  editingRow("collection")
                ) : (
                  <div key={c.id} className="nav-coll">
                    {entryButton({ kind: "collection", id: c.id }, (a) => <FolderIcon size={16} filled={a} />, c.name, c.count, { title: c.name })}
                    <MenuButton
                      className="nav-coll__more"
                      label={t("library.nav.collectionMenu", { name: c.name })}
                      tooltip={t("library.menu.label")}
                      help="collections"
                      items={entryItems("collection", c.id)}
                      onPick={(id) => runEntryItem(id, "collection", c.id)}
                    />
                  </div>
                ),
              )}
              {editing?.kind === "collection" && editing.id === kNew && editingRow("collection")}
              <button type="button" data-nav-key="add:collection" className="nav-item library-nav__add" onClick={() => setEditing({ kind: "collection", id: kNew, name: "" })}>
                <span className="nav-item__indicator" aria-hidden="true" />
                <span className="nav-item__icon" aria-hidden="true">
                  <PlusIcon size={16} />
                </span>
                <span className="nav-item__title">{t("library.nav.newCollection")}</span>
              </button>
            </>,
            "collections",
          )}
        {props.ready &&
          section(
            "form",
            t("library.nav.forms"),
            <>
              {forms.map((f) => {
                const fields = f.fields.length === 1 ? t("library.form.fieldsOne") : t("library.form.fieldsMany", { count: f.fields.length });
                return editing?.kind === "form" && editing.id === f.id ? (
                  editingRow("form")
                ) : (
                  <div key={f.id} className="nav-coll">
                    {entryButton({ kind: "form", id: f.id }, (a) => <FormIcon size={16} filled={a} />, f.name, f.fields.length, { title: f.name, aria: t("library.nav.formEntry", { name: f.name, fields }) })}
                    <MenuButton
                      className="nav-coll__more"
                      label={t("library.nav.formMenu", { name: f.name })}
                      tooltip={t("library.menu.label")}
                      help="forms"
                      items={entryItems("form", f.id)}
                      onPick={(id) => runEntryItem(id, "form", f.id)}
                    />
                  </div>
                );
              })}
              {editing?.kind === "form" && editing.id === kNew && editingRow("form")}
              <button type="button" data-nav-key="add:form" className="nav-item library-nav__add" onClick={() => setEditing({ kind: "form", id: kNew, name: "" })}>
                <span className="nav-item__indicator" aria-hidden="true" />
                <span className="nav-item__icon" aria-hidden="true">
                  <PlusIcon size={16} />
                </span>
                <span className="nav-item__title">{t("library.nav.newForm")}</span>
              </button>
            </>,
            "forms",
          )}
      </div>
      <div className="settings-nav__footer">{props.footer}</div>
      {menu.menu}
    </nav>
  );
}

function NamingRow({ editing, taken, onChange, onCommit, onCancel }: { editing: Editing; taken: boolean; onChange(name: string): void; onCommit(by: "enter" | "blur"): void; onCancel(): void }) {
  const t = useTranslator();
  const field = useRef<HTMLInputElement>(null);
  const cancelled = useRef(false);
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  return (
    <div className="nav-item nav-item--editing">
      <span className="nav-item__icon" aria-hidden="true">
        {editing.kind === "collection" ? <FolderIcon size={16} /> : <FormIcon size={16} />}
      </span>
      <input
        ref={field}
        className="nav-item__edit"
        maxLength={80}
        value={editing.name}
        placeholder={t("library.nav.namePlaceholder")}
        aria-label={editing.kind === "collection" ? t("library.nav.collectionName") : t("library.nav.formName")}
        aria-invalid={taken || undefined}
        aria-describedby={taken ? "library-nav-name-taken" : undefined}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            onCommit("enter");
          } else if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            cancelled.current = true;
            onCancel();
          }
        }}
        onBlur={() => {
          if (!cancelled.current) onCommit("blur");
        }}
      />
      <button type="button" className="nav-item__confirm" tabIndex={-1} aria-label={t("library.nav.confirmName")} title={t("library.nav.confirmName")} onMouseDown={(e) => e.preventDefault()} onClick={() => onCommit("enter")}>
        <CheckIcon size={14} />
      </button>
      {taken && (
        <div className="library-nav__hint" id="library-nav-name-taken" role="alert">
          <HelpLabel mark="collections">{t("library.nav.nameTaken")}</HelpLabel>
        </div>
      )}
    </div>
  );
}
