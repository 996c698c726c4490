import { useEffect, useId, useRef, useState } from "react";

import { useBackend } from "../boot/BackendProvider";
import type { ClipListItem, FieldTarget, Schedule } from "../clips/clip_item";
import { clipTitle } from "../clips/clip_labels";
import { Button } from "../components/controls";
import { Dialog } from "../components/Dialog";
import { FieldIcon, PenIcon } from "../components/icons";
import { useTranslator } from "../i18n/translate";
import { ClearableField } from "./ClearableField";
import { ScheduleEditor } from "./assign/ScheduleEditor";
import { fieldLongTitle, fieldPlace } from "./assign/target_texts";
import { useScheduleDraft } from "./assign/use_schedule_draft";
import "./field_pick.css";

// Choosing an input field in another program for a clip: the dialog for the picked field, the
// chooser of the clip that belongs in a field picked without one, the dialog that edits a field's
// assignment, and the shown field itself.

export interface PickedField {
  pick: string;
  clipId?: string | null;
  control: "edit" | "comboBox" | "document";
  label?: string | null;
  app?: string;
  domain?: string | null;
  alike?: boolean;
  already?: boolean;
  taken?: boolean;
}

export const pickedAsField = (p: Pick<PickedField, "control" | "label" | "app" | "domain">, name?: string | null): FieldTarget => ({
  kind: "field",
  key: "",
  control: p.control,
  label: p.label ?? undefined,
  app: p.app,
  domain: p.domain,
  name: name ?? undefined,
});

/** The field as the dialogs show it, with an optional rename field. */
export function PickedFieldView({ field, name, onName }: { field: FieldTarget; name: string; onName?: (name: string) => void }) {
  const t = useTranslator();
  const [renaming, setRenaming] = useState(false);
  const [draft, setDraft] = useState(name);
  const button = useRef<HTMLButtonElement>(null);
  const generated = fieldLongTitle({ ...field, name: undefined }, t);
  const own = name.trim();
  const end = (commit: boolean) => {
    if (commit) onName?.(draft.trim());
    setRenaming(false);
    requestAnimationFrame(() => button.current?.focus());
  };
  return (
    <div className="assign-picked">
      <span className="assign-picked__icon" title={t("library.assign.field")}>
        <FieldIcon size={24} />
      </span>
      <span className="assign-picked__body">
        {renaming ? (
          <input
            className="field assign-picked__rename"
            autoFocus
            maxLength={200}
            value={draft}
            placeholder={generated}
            aria-label={t("library.field.nameLabel")}
            data-keeps-escape=""
            onChange={(e) => setDraft(e.target.value)}
            onBlur={() => end(true)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                end(true);
              } else if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                setDraft(name);
                end(false);
              }
            }}
          />
        ) : (
          <>
            <span className="assign-picked__name">{own || generated}</span>
            {own && <span className="assign-picked__kind">{t("library.field.unnamedIn", { place: fieldPlace(field) })}</span>}
          </>
        )}
      </span>
      {onName && !renaming && (
        <Button
          ref={button}
          variant="icon"
          size={28}
          title={t("library.field.rename")}
          aria-label={t("library.field.rename")}
          onClick={() => {
            setDraft(name);
            setRenaming(true);
          }}
        >
          <PenIcon size={14} />
        </Button>
      )}
    </div>
  );
}

export interface FieldPickDialogProps {
  picked: PickedField;
  onAssign(immediately: boolean, name: string | null): void;
  onAgain(): void;
  onDiscard(): void;
}

export function FieldPickDialog({ picked, onAssign, onAgain, onDiscard }: FieldPickDialogProps) {
  const t = useTranslator();
  const [name, setName] = useState("");
  const [immediately, setImmediately] = useState(true);
  const hintsId = useId();
  const primary = useRef<HTMLButtonElement>(null);
  useEffect(() => primary.current?.focus(), []);
  const already = picked.already === true;
  const hints = [
    picked.control === "document" ? t("library.fieldPick.document", { app: picked.app ?? "" }) : null,
    picked.alike ? t("library.fieldPick.alike") : null,
    picked.taken && !already ? t("library.fieldPick.taken") : null,
  ].filter((h): h is string => h !== null);
  const field = pickedAsField(picked);
  return (
    <Dialog
      title={already ? t("library.fieldPick.alreadyTitle") : t("library.fieldPick.title")}
      help={already ? undefined : "field-privacy"}
      dismissOnBackdrop={false}
      describedBy={hints.length > 0 ? hintsId : undefined}
      onDismiss={onDiscard}
      footer={
        already ? (
          <Button ref={primary} variant="primary" onClick={onDiscard}>
            {t("common.close")}
          </Button>
        ) : (
          <>
            <Button ref={primary} variant="primary" onClick={() => onAssign(immediately, name.trim() === "" ? null : name.trim())}>
              {t("library.assignDialog.confirmAdd")}
            </Button>
            <Button onClick={onDiscard}>{t("library.fieldPick.discard")}</Button>
          </>
        )
      }
    >
      <div className="assign-field">
        <PickedFieldView field={field} name={name} onName={already ? undefined : setName} />
        {!already && (
          <Button variant="subtle" className="assign-field__again" onClick={onAgain}>
            {t("library.fieldPick.again")}
          </Button>
        )}
        <div id={hintsId}>
          {hints.map((hint) => (
            <p key={hint} className="assign-field__hint">
              {hint}
            </p>
          ))}
        </div>
        {!already && (
          <label className="library-field__check">
            <input type="checkbox" checked={immediately} onChange={(e) => setImmediately(e.target.checked)} />
            <span>{t("library.field.immediately")}</span>
          </label>
        )}
      </div>
    </Dialog>
  );
}

const kPage = 50;
const kMaxPages = 20;

/** Saved clips in pages of 50, dropping those the test leaves out, until 50 remain, a short page
 * ends the list, or 20 pages were read. */
export async function chooseClips(
  query: (q: Record<string, unknown>) => Promise<ClipListItem[] | null>,
  search: string,
  textOnly: boolean,
  leaveOut?: (clip: ClipListItem) => boolean,
): Promise<ClipListItem[]> {
  const kept: ClipListItem[] = [];
  for (let page = 0; page < kMaxPages; page++) {
    const list = (await query({ saved: true, kind: textOnly ? "text" : null, search: search.trim() === "" ? null : search.trim(), limit: kPage, offset: page * kPage })) ?? [];
    kept.push(...(leaveOut ? list.filter((c) => !leaveOut(c)) : list));
    if (list.length < kPage || kept.length >= kPage || !leaveOut) break;
  }
  return kept.slice(0, kPage);
}

export interface ClipChooserProps {
  title: string;
  confirmLabel: string;
  textOnly: boolean;
  leaveOut?: (clip: ClipListItem) => boolean;
  onChoose(clip: ClipListItem): void;
  onCancel(): void;
}

export function ClipChooser({ title, confirmLabel, textOnly, leaveOut, onChoose, onCancel }: ClipChooserProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const [text, setText] = useState("");
  const [clips, setClips] = useState<ClipListItem[] | null>(null);
  const [active, setActive] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const listId = useId();
  const asked = useRef(0);
  const latestLeaveOut = useRef(leaveOut);
  latestLeaveOut.current = leaveOut;
  useEffect(() => field.current?.focus(), []);
  useEffect(() => {
    const mine = ++asked.current;
    setClips(null);
    chooseClips((query) => bridge.invoke<ClipListItem[]>("query_clips", { query }), text, textOnly, latestLeaveOut.current).then(
      (list) => mine === asked.current && setClips(list),
      () => mine === asked.current && setClips([]),
    );
  }, [bridge, text, textOnly]);
  useEffect(() => {
    document.getElementById(`${listId}-${active}`)?.scrollIntoView({ block: "nearest" });
  }, [active, listId]);
  const shown = clips ?? [];
  const chosen = shown[active];
  const optionId = (i: number) => `${listId}-${i}`;
  return (
    <Dialog
      title={title}
      help="places"
      onDismiss={onCancel}
      footer={
        <>
          <Button variant="primary" disabled={!chosen} onClick={() => chosen && onChoose(chosen)}>
            {confirmLabel}
          </Button>
          <Button onClick={onCancel}>{t("library.dialog.cancel")}</Button>
        </>
      }
    >
      <ClearableField
        ref={field}
        type="search"
        role="combobox"
        aria-expanded="true"
        aria-controls={listId}
        aria-activedescendant={chosen ? optionId(active) : undefined}
        value={text}
        placeholder={t("library.clipChooser.search")}
        aria-label={t("library.clipChooser.search")}
        onChange={(e) => {
          setText(e.target.value);
          setActive(0);
        }}
        onClear={() => {
          setText("");
          setActive(0);
          field.current?.focus();
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            setActive((i) => Math.max(0, Math.min(shown.length - 1, i + (e.key === "ArrowDown" ? 1 : -1))));
          } else if (e.key === "Enter" && chosen) {
            e.preventDefault();
            onChoose(chosen);
          }
        }}
      />
      <div className="assign-picker__list" role="listbox" id={listId} aria-label={textOnly ? t("library.clipChooser.textClips") : t("library.clipChooser.clips")} aria-busy={clips === null}>
        {clips !== null && shown.length === 0 && <p className="assign-picker__none">{textOnly ? t("library.clipChooser.noTextClips") : t("library.clipChooser.none")}</p>}
        {shown.map((clip, i) => (
          <div
            key={clip.id}
            id={optionId(i)}
            role="option"
            aria-selected={i === active}
            className={i === active ? "app-field__option app-field__option--active" : "app-field__option"}
            onMouseEnter={() => setActive(i)}
            onClick={() => onChoose(clip)}
          >
            <span className="app-field__name">{clipTitle(clip, t)}</span>
          </div>
        ))}
      </div>
    </Dialog>
  );
}

export interface FieldEdit {
  immediately: boolean;
  schedule: Schedule | null;
  name: string | null;
}

export interface FieldEditDialogProps {
  field: FieldTarget;
  schedule: Schedule | null;
  remindersOff: boolean;
  onApply(edit: FieldEdit): void;
  onCancel(): void;
}

/** An input field's assignment: its own name, whether its preview shows at once, and when it
 * applies. */
export function FieldEditDialog({ field, schedule, remindersOff, onApply, onCancel }: FieldEditDialogProps) {
  const t = useTranslator();
  const [name, setName] = useState(field.name ?? "");
  const [immediately, setImmediately] = useState(field.previewImmediately === true);
  const draft = useScheduleDraft(schedule);
  const blocked = draft.daysEmpty ? t("library.assignDialog.daysEmpty") : draft.hoursInvalid ? t("library.assignDialog.checkSchedule") : null;
  return (
    <Dialog
      title={t("library.fieldEdit.title")}
      help="field-assignments"
      onDismiss={onCancel}
      footer={
        <>
          <Button variant="primary" aria-disabled={blocked !== null || undefined} title={blocked ?? undefined} onClick={() => blocked === null && onApply({ immediately, schedule: draft.schedule, name: name.trim() === "" ? null : name.trim() })}>
            {t("library.assignDialog.confirmEdit")}
          </Button>
          <Button onClick={onCancel}>{t("library.dialog.cancel")}</Button>
        </>
      }
    >
      <div className="assign-field">
        <PickedFieldView field={field} name={name} onName={setName} />
        <label className="library-field__check">
          <input type="checkbox" checked={immediately} onChange={(e) => setImmediately(e.target.checked)} />
          <span>{t("library.field.immediately")}</span>
        </label>
        <ScheduleEditor draft={draft} remindersOff={remindersOff} />
      </div>
    </Dialog>
  );
}
