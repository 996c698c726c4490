import { useEffect, useId, useRef, useState, type RefObject } from "react";

import { useBackend } from "../../boot/BackendProvider";
import type { AssignmentTarget, ClipKind, Schedule } from "../../clips/clip_item";
import { comboboxMove, comboboxOptionId, useActiveOptionInView } from "../../components/combobox";
import { Button } from "../../components/controls";
import { Dialog } from "../../components/Dialog";
import { Select } from "../../components/Select";
import { ChevronIcon } from "../../components/icons";
import { appIconCache } from "../../icons/app_icon_cache";
import { AppIcon, SiteIcon, TargetIcon } from "../../icons/SourceIcons";
import { useTranslator, type Translator } from "../../i18n/translate";
import { transformExample, transformName, transformsWithInput, useTransformList } from "../../settings/transform_list";
import { pickerEntries, readApps, readSuggestions, type AssignSuggestions, type EntryGroup, type PickerEntry, type PickTarget, type SuggestedApp } from "./picker_entries";
import { ScheduleEditor, SwitchRow } from "./ScheduleEditor";
import { targetLabel } from "./target_texts";
import { useScheduleDraft } from "./use_schedule_draft";
import "./assign_dialog.css";

// Where a clip (or a form) is offered: an app or a website picked from suggestions, every
// installed app or what the user types, with the days and hours it applies and an own quick
// transform. The dialog stores nothing; its caller gets the chosen assignment.

export interface EditedAssignment {
  id: string;
  target: AssignmentTarget;
  schedule: Schedule | null;
  quickTransform?: string | null;
}

export interface AssignResult {
  id: string | null;
  target: AssignmentTarget;
  schedule: Schedule | null;
  quickTransform: string | null;
}

export interface AssignDialogProps {
  editing?: EditedAssignment | null;
  /** Target keys already assigned: never offered. */
  taken?: ReadonlySet<string>;
  remindersOff?: boolean;
  forForm?: boolean;
  /** A plain picker with this title: picking an entry confirms at once. */
  pickTitle?: string;
  /** The clip's kind and its quick transform: offers an own quick transform. */
  quick?: { kind: ClipKind; current: string | null };
  onCancel: () => void;
  onConfirm: (result: AssignResult) => void;
}

const kCaptions: Partial<Record<EntryGroup, "library.assignDialog.open" | "library.assignDialog.history" | "library.assignDialog.sites" | "library.assignDialog.allAppsList">> = {
  open: "library.assignDialog.open",
  history: "library.assignDialog.history",
  sites: "library.assignDialog.sites",
  all: "library.assignDialog.allAppsList",
};

const kNoneTaken: ReadonlySet<string> = new Set();

function entryLabel(entry: PickerEntry, t: Translator): string {
  if (entry.group === "more") return t("library.assignDialog.allApps");
  if (entry.group === "back") return t("library.assignDialog.backToSuggestions");
  const target = entry.target!;
  if (entry.group === "typed") return target.kind === "site" ? t("library.assignDialog.typedSite", { domain: target.domain }) : t("library.assignDialog.typedApp", { name: target.kind === "app" ? target.name : "" });
  return targetLabel(target, t);
}

function EntryIcon({ entry }: { entry: PickerEntry }) {
  const target = entry.target;
  if (!target) return <ChevronIcon size={12} direction={entry.group === "back" ? "left" : "right"} />;
  if (target.kind === "site") return <SiteIcon domain={target.domain} size={16} />;
  return <AppIcon iconId={target.iconId} name={target.name.toLowerCase()} size={16} />;
}

/** The suggestions (asked once when adding) and, in all-apps mode, the installed programs. */
function usePlaces(adding: boolean, allApps: boolean) {
  const bridge = useBackend();
  const [suggestions, setSuggestions] = useState<AssignSuggestions | null>(null);
  const [installed, setInstalled] = useState<SuggestedApp[] | null>(null);
  useEffect(() => {
    if (!adding) return;
    let live = true;
    const settle = (answer: unknown) => {
      if (!live) return;
      setSuggestions(readSuggestions(answer));
      void appIconCache.refresh();
    };
    bridge.invoke<unknown>("assignment_suggestions").then(settle, () => settle(null));
    return () => {
      live = false;
    };
  }, [bridge, adding]);
  const wanted = allApps && installed === null;
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    const settle = (answer: unknown) => {
      if (!live) return;
      setInstalled(readApps(answer));
      void appIconCache.refresh();
    };
    bridge.invoke<unknown>("installed_apps").then(settle, () => settle(null));
    return () => {
      live = false;
    };
  }, [bridge, wanted]);
  return { suggestions, installed, loadingApps: allApps && installed === null };
}

interface PickerProps {
  adding: boolean;
  taken: ReadonlySet<string>;
  onPick: (target: PickTarget) => void;
  onActive: (target: PickTarget | null) => void;
}

function Picker({ adding, taken, onPick, onActive }: PickerProps) {
  const t = useTranslator();
  const listId = useId().replace(/:/g, "");
  const [query, setQuery] = useState("");
  const [allApps, setAllApps] = useState(false);
  const [active, setActive] = useState(0);
  const byPointer = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const { suggestions, installed, loadingApps } = usePlaces(adding, allApps);

  const entries = pickerEntries({ query, allApps, suggestions, installed: installed ?? [], taken });
  const chosen = entries.length === 0 ? -1 : Math.min(active, entries.length - 1);
  const activeTarget = chosen >= 0 ? entries[chosen].target : null;
  const activeKey = chosen >= 0 ? entries[chosen].key : "";
  const report = useRef(onActive);
  report.current = onActive;
  const activeRef = useRef(activeTarget);
  activeRef.current = activeTarget;
  useEffect(() => report.current(activeRef.current), [activeKey]);
  useActiveOptionInView(list, listId, chosen, byPointer);
  useEffect(() => field.current?.focus({ preventScroll: true }), []);

  const switchMode = (all: boolean) => {
    setAllApps(all);
    setActive(0);
    byPointer.current = false;
    field.current?.focus();
  };
  const pick = (entry: PickerEntry) => {
    if (entry.group === "more") switchMode(true);
    else if (entry.group === "back") switchMode(false);
    else if (entry.target) onPick(entry.target);
  };
  const nothing = entries.every((entry) => entry.target === null) && !loadingApps && (suggestions !== null || !adding || query.trim() !== "");

  const option = (entry: PickerEntry, index: number) => (
    <div
      key={entry.key}
      id={comboboxOptionId(listId, index)}
      role="option"
      aria-selected={index === chosen}
      className={["assign-entry", index === chosen && "assign-entry--active", entry.target === null && "assign-entry--step"].filter(Boolean).join(" ")}
      onPointerMove={() => {
        if (index === chosen) return;
        byPointer.current = true;
        setActive(index);
      }}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => pick(entry)}
    >
      <span className="assign-entry__icon">
        <EntryIcon entry={entry} />
      </span>
      <span className="assign-entry__label">{entryLabel(entry, t)}</span>
    </div>
  );

  let index = 0;
  const groups: { group: EntryGroup; entries: PickerEntry[] }[] = [];
  for (const entry of entries) {
    const last = groups[groups.length - 1];
    if (last && last.group === entry.group) last.entries.push(entry);
    else groups.push({ group: entry.group, entries: [entry] });
  }
  const listLabel = allApps ? t("library.assignDialog.allAppsList") : t("library.assignDialog.suggestions");

  return (
    <div className="assign-picker">
      <input
        ref={field}
        className="field assign-picker__search"
        role="combobox"
        aria-expanded="true"
        aria-controls={listId}
        aria-autocomplete="list"
        aria-label={t("library.assignDialog.search")}
        aria-activedescendant={chosen >= 0 ? comboboxOptionId(listId, chosen) : undefined}
        placeholder={t("library.assignDialog.search")}
        autoComplete="off"
        spellCheck={false}
        data-keeps-escape={allApps ? "" : undefined}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setActive(0);
          byPointer.current = false;
        }}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing) return;
          const moved = comboboxMove(e.key, chosen, entries.length, 0);
          if (moved !== null) {
            e.preventDefault();
            byPointer.current = false;
            setActive(moved);
          } else if (e.key === "Enter") {
            e.preventDefault();
            if (chosen >= 0) pick(entries[chosen]);
          } else if (e.key === "Escape" && allApps) {
            e.preventDefault();
            switchMode(false);
          }
        }}
      />
      <div ref={list} id={listId} role="listbox" aria-label={listLabel} aria-busy={loadingApps} className="assign-picker__list">
        {groups.map(({ group, entries: inGroup }) => {
          const caption = kCaptions[group];
          const start = index;
          index += inGroup.length;
          const options = inGroup.map((entry, n) => option(entry, start + n));
          if (!caption) return options;
          return (
            <div key={group} role="group" aria-label={t(caption)}>
              <div className="assign-picker__caption" aria-hidden="true">
                {t(caption)}
              </div>
              {options}
            </div>
          );
        })}
        {loadingApps && (
          <div className="assign-picker__note" role="status">
            {t("library.assignDialog.loadingApps")}
          </div>
        )}
        {nothing && <div className="assign-picker__note">{t("library.assignDialog.none")}</div>}
      </div>
    </div>
  );
}

function PickedTarget({ target, onChange, changeRef }: { target: AssignmentTarget; onChange?: () => void; changeRef: RefObject<HTMLButtonElement | null> }) {
  const t = useTranslator();
  return (
    <div className="assign-picked">
      <span className="assign-picked__icon">
        <TargetIcon target={target} size={24} />
      </span>
      <span className="assign-picked__text">
        <span className="assign-picked__label">{targetLabel(target, t)}</span>
        <span className="assign-picked__kind">{target.kind === "site" ? t("library.assign.website") : target.kind === "app" ? t("library.assign.app") : t("library.assign.field")}</span>
      </span>
      {onChange && (
        <Button ref={changeRef} size={28} onClick={onChange}>
          {t("library.assignDialog.change")}
        </Button>
      )}
    </div>
  );
}

function OwnQuickTransform({ kind, current, value, onChange }: { kind: ClipKind; current: string | null; value: string | null; onChange: (id: string | null) => void }) {
  const t = useTranslator();
  const list = transformsWithInput(useTransformList(), kind);
  const selectId = useId();
  const start = current ?? list[0]?.id ?? null;
  return (
    <div className="assign-quick">
      <SwitchRow label={t("library.assignDialog.ownQuick")} checked={value !== null} onChange={(on) => onChange(on ? start : null)} />
      {value !== null && (
        <Select id={selectId} className="assign-quick__select" aria-label={t("library.assignDialog.ownQuickSelect")} value={value} onChange={(e) => onChange(e.target.value)}>
          {!list.some((entry) => entry.id === value) && <option value={value}>{value}</option>}
          {list.map((entry) => (
            <option key={entry.id} value={entry.id} title={transformExample(entry.id, t)}>
              {transformName(entry, t)}
            </option>
          ))}
        </Select>
      )}
    </div>
  );
}

export function AssignDialog({ editing = null, taken = kNoneTaken, remindersOff = false, forForm = false, pickTitle, quick, onCancel, onConfirm }: AssignDialogProps) {
  const t = useTranslator();
  const adding = editing === null;
  const [picked, setPicked] = useState<AssignmentTarget | null>(editing?.target ?? null);
  const [activeTarget, setActiveTarget] = useState<PickTarget | null>(null);
  const [own, setOwn] = useState<string | null>(() => (editing ? (editing.quickTransform ?? null) : null));
  const draft = useScheduleDraft(editing?.schedule);
  const change = useRef<HTMLButtonElement>(null);
  const pickedOnce = useRef(false);
  const plain = pickTitle !== undefined;

  useEffect(() => {
    if (picked && pickedOnce.current) change.current?.focus();
  }, [picked]);

  const confirm = (target: AssignmentTarget, schedule: Schedule | null, quickTransform: string | null) => onConfirm({ id: editing?.id ?? null, target, schedule, quickTransform });
  const pick = (target: PickTarget) => {
    if (plain) {
      confirm(target, null, null);
      return;
    }
    pickedOnce.current = true;
    setPicked(target);
  };

  const withSchedule = !forForm && !plain;
  let blocked: string | null = null;
  if (plain) blocked = activeTarget ? null : t("library.assignDialog.nothingPicked");
  else if (!picked) blocked = t("library.assignDialog.nothingPicked");
  else if (withSchedule && draft.daysEmpty) blocked = t("library.assignDialog.daysEmpty");
  else if (withSchedule && draft.hoursInvalid) blocked = t("library.assignDialog.checkSchedule");

  const onConfirmClick = () => {
    if (blocked) return;
    if (plain) confirm(activeTarget!, null, null);
    else confirm(picked!, withSchedule ? draft.schedule : null, withSchedule && quick ? own : null);
  };

  const title = pickTitle ?? (forForm ? t("library.assignDialog.titleForm") : adding ? t("library.assignDialog.titleAdd") : t("library.assignDialog.titleEdit"));

  return (
    <Dialog
      title={title}
      onDismiss={onCancel}
      help={forForm ? "show-in-popup" : "app-assignments"}
      footer={
        <>
          <Button variant="primary" aria-disabled={blocked !== null} title={blocked ?? undefined} onClick={onConfirmClick}>
            {adding ? t("library.assignDialog.confirmAdd") : t("library.assignDialog.confirmEdit")}
          </Button>
          <Button onClick={onCancel}>{t("library.dialog.cancel")}</Button>
        </>
      }
    >
      {picked && !plain ? (
        <>
          <PickedTarget
            target={picked}
            changeRef={change}
            onChange={
              adding
                ? () => {
                    setPicked(null);
                    setActiveTarget(null);
                  }
                : undefined
            }
          />
          {withSchedule && <ScheduleEditor draft={draft} remindersOff={remindersOff} />}
          {withSchedule && quick && <OwnQuickTransform kind={quick.kind} current={quick.current} value={own} onChange={(id) => setOwn(id)} />}
        </>
      ) : (
        <Picker adding={adding} taken={taken} onPick={pick} onActive={setActiveTarget} />
      )}
    </Dialog>
  );
}
