import { useEffect, useId, useRef, useState, type ReactNode } from "react";

import type { ClipAssignment, ClipListItem, FieldTarget } from "../clips/clip_item";
import { ClipKindIcon } from "../clips/ClipKindIcon";
import { clipLink, clipSourceLine, clipSourceName, clipTypeLabel, kMaskDots, maskedLabel } from "../clips/clip_labels";
import { useThumbnail } from "../clips/thumbnail_cache";
import { Button } from "../components/controls";
import {
  BoltIcon,
  ChevronIcon,
  ClockIcon,
  CopyIcon,
  CrossIcon,
  FieldIcon,
  GearIcon,
  LockIcon,
  MoreIcon,
  PenIcon,
  PinIcon,
  PlusIcon,
  SparklesIcon,
  StarIcon,
  TrashIcon,
} from "../components/icons";
import { MenuButton } from "../components/MenuButton";
import { formatDate, relativeTime } from "../i18n/format";
import { useTranslator } from "../i18n/translate";
import { ClipSourceIcon, TargetIcon } from "../icons/SourceIcons";
import { keyNameList } from "../keys/key_names";
import type { MenuItem } from "../menu/menu_model";
import { isContextKey, useMenu } from "../menu/use_menu";
import { useSettingsView } from "../settings/SettingsProvider";
import { contentTransforms, transformExampleKey, transformName, transformNameOf, transformsWithInput, useTransformList } from "../settings/transform_list";
import { ClearableField } from "./ClearableField";
import { fieldLongTitle, fieldPlace, fieldShortTitle } from "./assign/target_texts";
import { scheduleText } from "./assign/schedule";
import { committedValue, defaultQuickTransform, placeholderNote, settingTriggers, triggerClash } from "./details_model";
import type { NavCollection } from "./LibraryNav";
import { editable, targetName } from "./library_model";
import "./details_pane.css";

// The library's right pane: all about the selected clip, and the actions on it. It keeps only
// the texts being typed; every change goes out through the callbacks and comes back with the list.

export type DetailsPlaceholder = "missing" | "loading" | "none" | "blank";

export interface DetailsActions {
  copy(clip: ClipListItem): void;
  save(clip: ClipListItem): void;
  unsave(clip: ClipListItem): void;
  edit(clip: ClipListItem): void;
  pin(clip: ClipListItem): void;
  remove(clip: ClipListItem): void;
  menuAction(id: string, clip: ClipListItem): void;
  clipMenu(clip: ClipListItem, x: number, y: number): void;
  unmask(clip: ClipListItem): void;
  setTitle(clip: ClipListItem, title: string | null): void;
  setCollections(clip: ClipListItem, collections: string[]): void;
  setTrigger(clip: ClipListItem, trigger: string | null, ignoreCase: boolean): void;
  setQuickTransform(clip: ClipListItem, transform: string | null): void;
  transformToNewClip(clip: ClipListItem, transform: string): void;
  openSettings(intent: "showTriggers" | "showFieldKeys"): void;
  assign(clip: ClipListItem, assignment: ClipAssignment | null): void;
  unassign(clip: ClipListItem, assignment: ClipAssignment): void;
  pickField(clip: ClipListItem): void;
  setFieldPreview(clip: ClipListItem, assignment: ClipAssignment, on: boolean): void;
  editField(clip: ClipListItem, assignment: ClipAssignment): void;
}

export interface DetailsPaneProps {
  clip: ClipListItem | null;
  placeholder: DetailsPlaceholder | null;
  collections: readonly NavCollection[];
  now: number;
  busy: boolean;
  unmasking: boolean;
  transformRequest: number;
  /** Set after saving from the footer: the title field takes the focus once the clip is saved. */
  focusTitle: boolean;
  onTitleFocused(): void;
  editButton?: (element: HTMLButtonElement | null) => void;
  pickButton?: (element: HTMLButtonElement | null) => void;
  actions: DetailsActions;
}

export function DetailsPane(props: DetailsPaneProps) {
  const t = useTranslator();
  const { clip, placeholder } = props;
  if (!clip) {
    let body: ReactNode = t("library.details.empty");
    if (placeholder === "missing")
      body = (
        <>
          <strong>{t("library.form.missing")}</strong>
          <span>{t("library.form.missingHint", { key: t("keys.key.delete") })}</span>
        </>
      );
    else if (placeholder === "blank") body = null;
    else if (placeholder === "loading") body = t("library.loading");
    else if (placeholder === "none") body = t("library.details.noClips");
    return (
      <aside className="library-details library-details--empty" tabIndex={-1} aria-label={t("library.details.label")} data-help-area="clip-details">
        <p className="library-details__empty">{body}</p>
      </aside>
    );
  }
  return <ClipDetails {...props} clip={clip} />;
}

function ClipDetails({ clip, collections, now, busy, unmasking, transformRequest, focusTitle, onTitleFocused, editButton, pickButton, actions }: DetailsPaneProps & { clip: ClipListItem }) {
  const t = useTranslator();
  const canEdit = editable(clip);
  const created = clip.written ? t("library.details.created") : t("library.details.copied");
  const sourceLine = clipSourceLine(clip);
  const source = clipSourceName(clip, t);
  const rowMenu = useRef<HTMLDivElement>(null);
  const catalogue = useTransformList();
  const kindTransforms = contentTransforms(catalogue, clip.kind);
  const moreItems: MenuItem[] = [];
  if (clipLink(clip) !== null) moreItems.push({ id: "openLink", label: t("library.menu.openLink"), help: "clip-details" });
  if (clip.kind === "files" && !clip.masked) moreItems.push({ id: "showInExplorer", label: t("library.menu.showInExplorer"), help: "clip-details" });
  if (clip.kind === "image" && !clip.masked) moreItems.push({ id: "saveImage", label: t("library.menu.saveImage"), help: "clip-details" });
  moreItems.push(clip.masked ? { id: "unmask", label: t("library.menu.unmask"), help: "mask-clip" } : { id: "mask", label: t("library.menu.mask"), help: "mask-clip" });

  return (
    <aside className="library-details" aria-label={t("library.details.label")} data-help-area="clip-details">
      <div className="library-details__scroll">
        <div className="library-details__kind">
          <ClipKindIcon clip={clip} size={16} />
          <span className="library-details__kind-label">{clip.masked ? maskedLabel(clip, t) : clipTypeLabel(clip, t)}</span>
          <span className="library-details__source" title={sourceLine ?? source}>
            <ClipSourceIcon clip={clip} size={14} />
            <span className="sr-only">{source}</span>
          </span>
          <span aria-hidden="true">·</span>
          <span className="library-details__time" title={`${created}: ${formatDate(new Date(clip.createdAt), t.lang)}`}>
            {relativeTime(clip.createdAt, now, t)}
          </span>
          {clip.lastPastedAt && (
            <span className="library-details__used" title={`${t("library.details.lastUsed")}: ${formatDate(new Date(clip.lastPastedAt), t.lang)}`}>
              {t("library.details.lastUsed")}: {relativeTime(clip.lastPastedAt, now, t)}
            </span>
          )}
        </div>
        {clip.saved && <TitleField key={clip.id} clip={clip} focus={focusTitle} onFocused={onTitleFocused} onCommit={(title) => actions.setTitle(clip, title)} />}
        <div
          className="library-preview-menu"
          ref={rowMenu}
          onContextMenu={(e) => {
            if (e.defaultPrevented) return;
            e.preventDefault();
            actions.clipMenu(clip, e.clientX, e.clientY);
          }}
        >
          <Preview clip={clip} unmasking={unmasking} onUnmask={() => actions.unmask(clip)} />
        </div>
        {clip.saved ? (
          <>
            <CollectionsSection clip={clip} collections={collections} busy={busy} onSet={(list) => actions.setCollections(clip, list)} />
            <TriggerSection clip={clip} actions={actions} />
            <AssignmentsSection clip={clip} busy={busy} actions={actions} pickButton={pickButton} />
            <QuickSection clip={clip} onSet={(id) => actions.setQuickTransform(clip, id)} />
          </>
        ) : (
          <p className="library-details__unsaved">{t("library.details.unsavedHint")}</p>
        )}
      </div>
      <div className="library-details__actions">
        <Button variant="primary" onClick={() => actions.copy(clip)}>
          <CopyIcon size={16} />
          <span>{t("popup.copy")}</span>
        </Button>
        <Button
          variant="icon"
          size={32}
          className={clip.saved ? "library-details__pin library-details__pin--on" : "library-details__pin"}
          aria-pressed={clip.saved}
          aria-label={t("library.details.save")}
          title={clip.saved ? t("library.menu.unsave") : t("library.details.save")}
          data-help="saved-clips"
          onClick={() => (clip.saved ? actions.unsave(clip) : actions.save(clip))}
        >
          <StarIcon size={16} filled={clip.saved} />
        </Button>
        {canEdit && (
          <Button ref={editButton} variant="icon" size={32} title={t("popup.edit")} aria-label={t("popup.edit")} data-help="edit-clip" className="library-details__edit" onClick={() => actions.edit(clip)}>
            <PenIcon size={16} />
          </Button>
        )}
        {clip.kind !== "text" && (
          <MenuButton
            size={32}
            label={t("library.details.transformMenu")}
            icon={<SparklesIcon size={16} />}
            help="transforms"
            className="library-details__transform"
            items={kindTransforms.map((entry) => ({ id: entry.id, label: transformName(entry, t), hint: t(transformExampleKey(entry.id) as never) }))}
            disabled={clip.masked}
            disabledReason={t("library.ctx.noEditMasked")}
            openRequest={transformRequest}
            onPick={(id) => actions.transformToNewClip(clip, id)}
          />
        )}
        <span className="library-details__spacer" />
        <Button
          variant="icon"
          size={32}
          className={clip.pinned ? "library-details__pin library-details__pin--on" : "library-details__pin"}
          aria-pressed={clip.pinned}
          title={clip.pinned ? t("popup.unpin") : t("popup.pin")}
          aria-label={clip.pinned ? t("popup.unpin") : t("popup.pin")}
          data-help="pin-clip"
          onClick={() => actions.pin(clip)}
        >
          <PinIcon size={16} filled={clip.pinned} />
        </Button>
        <Button variant="icon" size={32} title={t("popup.delete")} aria-label={t("popup.delete")} data-help="undo-delete" onClick={() => actions.remove(clip)}>
          <TrashIcon size={16} />
        </Button>
        <MenuButton size={32} label={t("library.menu.label")} icon={<MoreIcon size={16} />} help="clip-details" items={moreItems} onPick={(id) => actions.menuAction(id, clip)} />
      </div>
    </aside>
  );
}

function TitleField({ clip, focus, onFocused, onCommit }: { clip: ClipListItem; focus: boolean; onFocused(): void; onCommit(title: string | null): void }) {
  const t = useTranslator();
  const [pending, setPending] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => setPending(null), [clip.title]);
  useEffect(() => {
    if (!focus) return;
    onFocused();
    // The save toggle that asked keeps the focus only until the title field is there.
    const active = document.activeElement;
    if (active === null || active === document.body || active.closest(".library-details__actions")) field.current?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focus]);
  const commit = () => {
    if (pending === null) return;
    const next = committedValue(pending, clip.title);
    setPending(null);
    if (!next.drop) onCommit(next.value);
  };
  return (
    <input
      ref={field}
      className="field library-details__title"
      maxLength={200}
      value={pending ?? clip.title ?? ""}
      placeholder={t("library.details.titlePlaceholder")}
      aria-label={t("library.details.title")}
      onChange={(e) => setPending(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          commit();
        } else if (e.key === "Escape" && pending !== null) {
          e.preventDefault();
          e.stopPropagation();
          setPending(null);
        }
      }}
    />
  );
}

function Preview({ clip, unmasking, onUnmask }: { clip: ClipListItem; unmasking: boolean; onUnmask(): void }) {
  const t = useTranslator();
  const noteId = useId();
  const thumb = useThumbnail(clip.kind === "image" && !clip.masked ? clip.id : null);
  if (clip.masked)
    return (
      <div className="library-preview library-preview--masked">
        <span>
          {kMaskDots} {maskedLabel(clip, t)}
        </span>
        <Button variant="secondary" size={28} className="library-preview__unmask" disabled={unmasking} onClick={onUnmask}>
          <LockIcon size={14} open />
          <span>{t("library.menu.unmask")}</span>
        </Button>
      </div>
    );
  if (clip.kind === "image")
    return (
      <figure className="library-preview library-preview--image">
        {thumb && <img src={thumb} alt="" />}
        <figcaption className="library-preview__caption">{clip.imageLabel}</figcaption>
      </figure>
    );
  if (clip.kind === "files")
    return (
      <ul className="library-preview library-preview--files">
        {(clip.text ?? clip.preview)
          .split(/\r?\n/)
          .filter((line) => line !== "")
          .map((line, i) => (
            <li key={i}>{line}</li>
          ))}
      </ul>
    );
  const note = placeholderNote(clip, t);
  return (
    <>
      <pre
        className={clip.isCode ? "library-preview library-preview--code" : "library-preview"}
        title={note ? `${note}\n${t("help.ctrlClick")}` : undefined}
        aria-describedby={note ? noteId : undefined}
        data-help={note ? "placeholders" : undefined}
      >
        {clip.resolved ?? clip.text ?? clip.preview}
      </pre>
      {note && (
        <span id={noteId} hidden>
          {note}
        </span>
      )}
    </>
  );
}

function SectionHead({ title, help, children }: { title: string; help: string; children?: ReactNode }) {
  return (
    <div className="library-section__head">
      <h2 className="library-section__title" data-help={help}>
        {title}
      </h2>
      {children}
    </div>
  );
}

function CollectionsSection({ clip, collections, busy, onSet }: { clip: ClipListItem; collections: readonly NavCollection[]; busy: boolean; onSet(list: string[]): void }) {
  const t = useTranslator();
  return (
    <section className="library-section">
      <SectionHead title={t("library.details.collections")} help="collections" />
      {collections.length === 0 ? (
        <p className="library-section__sub">{t("library.details.noCollections")}</p>
      ) : (
        <div className={busy ? "library-chips library-chips--busy" : "library-chips"}>
          {collections.map((c) => {
            const on = clip.collections.includes(c.id);
            return (
              <button
                key={c.id}
                type="button"
                className={on ? "chip chip--active" : "chip"}
                aria-pressed={on}
                aria-disabled={busy || undefined}
                onClick={() => {
                  if (busy) return;
                  onSet(on ? clip.collections.filter((id) => id !== c.id) : [...clip.collections, c.id]);
                }}
              >
                <span className="chip__label">{c.name}</span>
              </button>
            );
          })}
        </div>
      )}
    </section>
  );
}

function TriggerSection({ clip, actions }: { clip: ClipListItem; actions: DetailsActions }) {
  const t = useTranslator();
  const settingsView = useSettingsView();
  const managed = settingsView.isManaged("disableTriggers");
  const owned = settingTriggers(settingsView.view?.settingTriggers);
  const acceptKey = typeof settingsView.view?.settings.fieldAcceptKey === "string" && settingsView.view.settings.fieldAcceptKey !== "" ? settingsView.view.settings.fieldAcceptKey : "Tab";
  const [pending, setPending] = useState<string | null>(null);
  const lastSent = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    setPending(null);
    lastSent.current = undefined;
  }, [clip.trigger, clip.id]);
  const shown = pending ?? clip.trigger ?? "";
  const clash = triggerClash(shown, clip.triggerIgnoresCase, owned);
  const send = (value: string | null) => {
    if (lastSent.current === value) return;
    lastSent.current = value;
    actions.setTrigger(clip, value, clip.triggerIgnoresCase);
  };
  const commit = () => {
    if (pending === null) return;
    const next = committedValue(pending, clip.trigger);
    if (next.drop) setPending(null);
    else send(next.value);
  };
  const unavailable = managed ? t("common.unavailable") : undefined;
  return (
    <section className="library-section">
      <SectionHead title={t("library.trigger.title")} help="triggers">
        <Button variant="icon" size={28} className="library-section__settings" title={t("library.trigger.settings")} aria-label={t("library.trigger.settings")} onClick={() => actions.openSettings("showTriggers")}>
          <GearIcon size={14} />
        </Button>
      </SectionHead>
      {managed && <p className="library-section__sub">{t("library.trigger.managed")}</p>}
      <div className="library-trigger">
        <ClearableField
          wrapperClassName="library-trigger__field"
          value={shown}
          disabled={managed}
          spellCheck={false}
          autoComplete="off"
          placeholder={t("library.trigger.placeholder")}
          aria-label={t("library.trigger.title")}
          title={unavailable ?? t("library.trigger.hint", { keys: keyNameList(acceptKey.split("+"), t) })}
          onChange={(e) => {
            setPending(e.target.value);
            lastSent.current = undefined;
          }}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              commit();
            } else if (e.key === "Escape" && pending !== null) {
              e.preventDefault();
              e.stopPropagation();
              setPending(null);
            }
          }}
          onClear={() => {
            if (clip.trigger === null) {
              setPending(null);
              return;
            }
            setPending("");
            send(null);
          }}
        />
        {managed && clip.trigger !== null && (
          <Button variant="icon" size={28} disabled title={t("common.unavailable")} aria-label={t("library.trigger.remove")}>
            <CrossIcon size={12} />
          </Button>
        )}
      </div>
      {clash && (
        <p className="library-trigger__clash" role="alert" data-help="triggers">
          {t(`library.trigger.clash.${clash.owner}` as "library.trigger.clash.fieldSearch", { trigger: shown.trim() })}
        </p>
      )}
      <label className="library-trigger__case" title={unavailable ?? (clip.trigger === null ? t("library.trigger.none") : undefined)}>
        <input
          type="checkbox"
          checked={!clip.triggerIgnoresCase}
          disabled={managed || clip.trigger === null}
          onChange={(e) => clip.trigger !== null && actions.setTrigger(clip, clip.trigger, !e.target.checked)}
        />
        <span>{t("library.trigger.matchCase")}</span>
      </label>
    </section>
  );
}

function AssignmentsSection({ clip, busy, actions, pickButton }: { clip: ClipListItem; busy: boolean; actions: DetailsActions; pickButton?: (element: HTMLButtonElement | null) => void }) {
  const t = useTranslator();
  const settingsView = useSettingsView();
  const policyOff = settingsView.isManaged("disableAssignments");
  const fieldsOff = policyOff || settingsView.isManaged("disableFieldAssignments");
  const catalogue = useTransformList();
  const screenReader = settingsView.view?.settings.screenReader === true;
  const toggleKey = typeof settingsView.view?.settings.fieldToggleKey === "string" && settingsView.view.settings.fieldToggleKey !== "" ? settingsView.view.settings.fieldToggleKey : "Ctrl+Space";
  const toggleKeys = keyNameList(toggleKey.split("+"), t);
  const places = clip.assignments.filter((a) => a.target.kind !== "field");
  const fields = clip.assignments.filter((a) => a.target.kind === "field");
  const addButton = useRef<HTMLButtonElement | null>(null);
  const held = policyOff || busy;
  const fieldsHeld = fieldsOff || busy;
  const count = clip.assignments.length;
  const lastCount = useRef(count);
  useEffect(() => {
    // A removed row takes the focus with it: give it to the add button.
    if (count < lastCount.current && (document.activeElement === null || document.activeElement === document.body)) addButton.current?.focus();
    lastCount.current = count;
  }, [count]);

  type Target = { assignment: ClipAssignment; field: boolean };
  const menu = useMenu<Target>(
    ({ assignment, field }) =>
      field
        ? [
            { id: "edit", label: t("library.ctx.edit"), help: "field-assignments", disabled: fieldsHeld },
            { id: "preview", label: t("library.field.immediately"), checked: (assignment.target as FieldTarget).previewImmediately === true, help: "field-assignments", disabled: fieldsHeld },
            { id: "remove", label: t("library.ctx.remove"), help: "field-assignments", disabled: fieldsHeld },
          ]
        : [
            { id: "edit", label: t("library.ctx.edit"), help: "app-assignments", disabled: held },
            { id: "remove", label: t("library.ctx.remove"), help: "app-assignments", disabled: held },
          ],
    (id, { assignment, field }) => {
      if (id === "remove") actions.unassign(clip, assignment);
      else if (id === "edit") (field ? actions.editField : actions.assign)(clip, assignment);
      else if (id === "preview") actions.setFieldPreview(clip, assignment, (assignment.target as FieldTarget).previewImmediately !== true);
    },
    t("library.menu.label"),
  );
  const rowEvents = (target: Target) => ({
    onContextMenu: (e: React.MouseEvent) => {
      e.preventDefault();
      menu.openAt(target, e.clientX, e.clientY);
    },
    onKeyDown: (e: React.KeyboardEvent<HTMLElement>) => {
      if (!isContextKey(e.nativeEvent)) return;
      e.preventDefault();
      menu.openUnder(target, e.currentTarget);
    },
  });
  const unavailable = (off: boolean) => (off ? t("common.unavailable") : undefined);
  const setAdd = (element: HTMLButtonElement | null) => {
    addButton.current = element;
  };
  const setPick = (element: HTMLButtonElement | null) => {
    pickButton?.(element);
  };
  const rowButtons = (assignment: ClipAssignment, name: string, off: boolean, field: boolean) => (
    <>
      <Button variant="icon" size={28} disabled={off} title={unavailable(policyOff || (field && fieldsOff)) ?? t("popup.edit")} aria-label={t("library.assign.edit", { name })} onClick={() => (field ? actions.editField : actions.assign)(clip, assignment)}>
        <PenIcon size={14} />
      </Button>
      <Button variant="icon" size={28} disabled={off} title={unavailable(policyOff || (field && fieldsOff)) ?? t("common.remove")} aria-label={t("library.assign.remove", { name })} onClick={() => actions.unassign(clip, assignment)}>
        <CrossIcon size={12} />
      </Button>
    </>
  );

  return (
    <section className="library-section">
      <SectionHead title={t("library.details.assignments")} help="app-assignments" />
      {policyOff && <p className="library-section__sub">{t("library.details.assignmentsManaged")}</p>}
      {places.length === 0 ? (
        <Button ref={setAdd} variant="secondary" className="library-assign-pick" disabled={held} title={unavailable(policyOff)} onClick={() => actions.assign(clip, null)}>
          <PlusIcon size={14} />
          <span>{t("library.details.assignApp")}</span>
        </Button>
      ) : (
        <>
          <ul className="library-assignments">
            {places.map((a) => {
              const name = targetName(a.target);
              return (
                <li key={a.id} className="library-assignment" {...rowEvents({ assignment: a, field: false })}>
                  <span className="library-assignment__icon" aria-hidden="true">
                    <TargetIcon target={a.target} size={24} />
                  </span>
                  <span className="library-assignment__body">
                    <span className="library-assignment__name" title={name}>
                      {name}
                    </span>
                    <span className="library-assignment__sub">
                      {a.target.kind === "app" ? t("library.assign.app") : t("library.assign.website")}
                      <span className="library-assignment__when">
                        <ClockIcon size={12} /> {scheduleText(a.schedule, t)}
                      </span>
                      {a.quickTransform && (
                        <span className="library-assignment__quick" title={transformNameOf(a.quickTransform, catalogue, t)}>
                          <BoltIcon size={12} />
                          <span className="sr-only">{t("library.assign.quickHere", { name: transformNameOf(a.quickTransform, catalogue, t) })}</span>
                        </span>
                      )}
                    </span>
                  </span>
                  {rowButtons(a, name, held, false)}
                </li>
              );
            })}
          </ul>
          <Button ref={setAdd} variant="subtle" size={28} className="library-section__add" disabled={held} title={unavailable(policyOff) ?? t("library.details.addPlace")} onClick={() => actions.assign(clip, null)}>
            <PlusIcon size={14} />
            <span>{t("library.details.add")}</span>
          </Button>
        </>
      )}
      {(fields.length > 0 || clip.kind === "text") && (
        <div className="library-fields-block">
          <SectionHead title={t("library.details.fields")} help="field-assignments">
            <Button variant="icon" size={28} className="library-section__settings" title={t("library.details.fieldsSettings")} aria-label={t("library.details.fieldsSettings")} onClick={() => actions.openSettings("showFieldKeys")}>
              <GearIcon size={14} />
            </Button>
          </SectionHead>
          {fieldsOff && <p className="library-section__sub">{t("library.details.fieldsManaged")}</p>}
          {fields.length === 0 ? (
            <Button ref={setPick} variant="secondary" className="library-assign-pick" disabled={fieldsHeld} title={unavailable(fieldsOff)} onClick={() => actions.pickField(clip)}>
              <FieldIcon size={14} />
              <span>{t("library.details.pickField")}</span>
            </Button>
          ) : (
            <>
              <ul className="library-fields">
                {fields.map((a) => {
                  const target = a.target as FieldTarget;
                  const name = fieldShortTitle(target, t);
                  const place = fieldPlace(target);
                  return (
                    <li key={a.id} className="library-assignment library-field" {...rowEvents({ assignment: a, field: true })}>
                      <span className="library-assignment__icon" aria-hidden="true">
                        <FieldIcon size={20} />
                      </span>
                      <span className="library-assignment__body">
                        <span className="library-assignment__name" title={fieldLongTitle(target, t)}>
                          {name}
                        </span>
                        <span className="library-assignment__sub">
                          {place && t("library.field.in", { place })}
                          <span className="library-assignment__when">
                            <ClockIcon size={12} /> {scheduleText(a.schedule, t)}
                          </span>
                        </span>
                        <label className={fieldsHeld ? "library-field__check library-field__check--held" : "library-field__check"} title={unavailable(fieldsOff) ?? t("library.field.onDemand", { keys: toggleKeys })}>
                          <input type="checkbox" checked={target.previewImmediately === true} disabled={fieldsHeld} onChange={(e) => actions.setFieldPreview(clip, a, e.target.checked)} />
                          <span>{t("library.field.immediately")}</span>
                        </label>
                        {screenReader && <span className="library-field__note">{t("library.field.screenReader", { keys: toggleKeys })}</span>}
                      </span>
                      {rowButtons(a, name, fieldsHeld, true)}
                    </li>
                  );
                })}
              </ul>
              {clip.kind === "text" && (
                <Button ref={setPick} variant="subtle" size={28} className="library-section__add" disabled={fieldsHeld} title={unavailable(fieldsOff) ?? t("library.details.addField")} onClick={() => actions.pickField(clip)}>
                  <PlusIcon size={14} />
                  <span>{t("library.details.add")}</span>
                </Button>
              )}
            </>
          )}
        </div>
      )}
      {menu.menu}
    </section>
  );
}

function QuickSection({ clip, onSet }: { clip: ClipListItem; onSet(id: string | null): void }) {
  const t = useTranslator();
  const settingsView = useSettingsView();
  const catalogue = useTransformList();
  const [open, setOpen] = useState(false);
  const panelId = useId();
  const fallback = defaultQuickTransform(clip.kind, settingsView.view?.settings.quickTransforms);
  const own = clip.quickTransform;
  const choices = transformsWithInput(catalogue, clip.kind);
  const ownName = own ? transformNameOf(own, catalogue, t) : null;
  return (
    <section className="library-section">
      <button type="button" className="library-quick__caption" aria-expanded={open} aria-controls={panelId} title={open ? t("library.nav.collapse") : t("library.nav.expand")} data-help="quick-transform" onClick={() => setOpen(!open)}>
        <ChevronIcon size={12} direction={open ? "down" : "right"} />
        <span>{t("library.details.quickTransform")}</span>
        {!open && ownName && (
          <span className="library-quick__mark">
            <BoltIcon size={12} />
            <span className="sr-only">{t("library.details.quickOwn", { name: ownName })}</span>
          </span>
        )}
      </button>
      {open && (
        <div className="library-quick" id={panelId}>
          <span className={own ? "library-quick__bolt library-quick__bolt--own" : "library-quick__bolt"} aria-hidden="true">
            <BoltIcon size={16} />
          </span>
          <select className="select select--compact" aria-label={t("library.details.quickTransform")} value={own ?? ""} onChange={(e) => onSet(e.target.value === "" ? null : e.target.value)}>
            <option value="">{t("library.details.quickEverywhere", { name: transformNameOf(fallback, catalogue, t) })}</option>
            {own && !choices.some((c) => c.id === own) && <option value={own}>{own}</option>}
            {choices.map((entry) => (
              <option key={entry.id} value={entry.id} title={t(transformExampleKey(entry.id) as never)}>
                {transformName(entry, t)}
              </option>
            ))}
          </select>
        </div>
      )}
    </section>
  );
}
