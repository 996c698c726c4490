import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";

import { useBackend, useBackendEvent } from "../boot/BackendProvider";
import { focusQuietly } from "../boot/input_state";
import type { AssignmentTarget, ClipAssignment, ClipListItem, FieldTarget } from "../clips/clip_item";
import { clipText, clipTitle, groupForPlace, maskedLabel, targetKey } from "../clips/clip_labels";
import { deletionToast, runHistoryClear, undoDeletion, type ToastText } from "../clips/history_clear";
import { thumbnailCache } from "../clips/thumbnail_cache";
import { Banner, Button } from "../components/controls";
import { ConfirmDialog } from "../components/Dialog";
import { FolderIcon, FormIcon, GearIcon, MagnifierIcon, MoreIcon, StarIcon, TrashIcon } from "../components/icons";
import { MenuButton } from "../components/MenuButton";
import { ErrorHelpButton } from "../help/help_elements";
import type { SettingsSection } from "../help/help_marks";
import { isTextKey, useTranslator, type TextArgs, type TextKey } from "../i18n/translate";
import { appIconCache } from "../icons/app_icon_cache";
import { TargetBrowserContext, TargetIcon } from "../icons/SourceIcons";
import { keyName } from "../keys/key_names";
import { isContextKey, useMenu } from "../menu/use_menu";
import { UpdateCard } from "../settings/UpdateCard";
import { useSettingsView } from "../settings/SettingsProvider";
import type { SettingsIntent } from "../settings/settings_routing";
import { useCurrentToastId, useToasts } from "../toast/ToastProvider";
import { toastEventArgs } from "../toast/toast_event";
import { showTransformToast } from "../clips/TextTransformMenu";
import { newClipOutcomeKey } from "../clips/transform_errors";
import { ClearableField } from "./ClearableField";
import { FilterPanel, type FilterValues, type KindChoice, type Period, type SortChoice } from "./FilterPanel";
import { LibraryListPane, kRowHeight, rowId, type DragPayload, type ListHandlers, type SelectMode } from "./LibraryList";
import { LibraryNav, type NavCollection, type NavForm, type NavKind, type NavPlace } from "./LibraryNav";
import { FolderPlacesDialog, PlaceStack } from "./LibraryPlaces";
import { stringList } from "../settings/transforms/transforms_model";
import { ClipEditor, NewClipPane, type NewClipInput, type SaveOutcome } from "./ClipEditor";
import { DetailsPane, type DetailsActions, type DetailsPlaceholder } from "./DetailsPane";
import { AssignDialog, type AssignResult } from "./assign/AssignDialog";
import { fieldLongTitle, targetLabel } from "./assign/target_texts";
import { defaultQuickTransform, writeForm } from "./details_model";
import { ClipChooser, FieldEditDialog, FieldPickDialog, pickedAsField, type FieldEdit, type PickedField } from "./FieldPickDialogs";
import { FormToolbars, fieldMenu } from "./FormToolbars";
import { dropOn, moveByOne, rowKeyIn, type SlotRow } from "./form_slots";
import { useFormSlots } from "./use_form_slots";
import { clipMenu, tickedMenu, type MenuContext } from "./library_menus";
import {
  assignedToPlace,
  buildClipQuery,
  clickRow,
  collectedToast,
  countText,
  deleteToast,
  draggedKeys,
  extendSelection,
  filterSignature,
  isClipView,
  lossesText,
  moveBefore,
  movedKey,
  msToNextMinute,
  pageSize,
  parseView,
  resultsText,
  selectionAfterDelete,
  sinceFor,
  targetName,
  editable,
  triggerToast,
  unsaveLosses,
  type KeyedText,
  type LibraryViewKey,
  type Loss,
  type PlaceTargets,
} from "./library_model";
import { SourceSelect, type LibrarySources } from "./SourceSelect";
import "./library_view.css";

// The clip library screen of the main window: one view at a time (history, saved clips, a
// collection, a form, the places or one place) with search, filters, sorting and paging as the
// user scrolls; a selection and ticked rows by mouse and keys; every action sent as a command.
// It stays mounted while the settings are in front and only marks itself stale meanwhile.

export type LibraryJump = { key: number; place: string } | { key: number; collection: string };

export interface LibraryViewProps {
  shown: boolean;
  jump: LibraryJump | null;
  onShow: () => void;
  onOpenSettings: (section?: SettingsSection, intent?: SettingsIntent) => void;
}

interface PlaceEntry extends NavPlace {
  fields: { target: AssignmentTarget }[];
}

type DialogState =
  | { kind: "unsave"; ids: string[]; losses: Loss[] }
  | { kind: "deleteSaved"; ids: string[]; saved: number }
  | { kind: "clearHistory" }
  | { kind: "deleteCollection"; id: string; name: string }
  | { kind: "deleteForm"; id: string; name: string }
  | { kind: "places"; of: NavKind; id: string; name: string; places: PlaceTargets };

const kPage = 200;
const kSearchQuietMs = 150;
const kAnnounceMs = 500;

const emptyPlaces: PlaceTargets = { everywhere: false, targets: [] };
function readPlaces(value: unknown): PlaceTargets {
  const v = value as { everywhere?: unknown; targets?: unknown } | null;
  return { everywhere: v?.everywhere === true, targets: Array.isArray(v?.targets) ? (v!.targets as AssignmentTarget[]) : [] };
}

const isTyping = (target: EventTarget | null) => {
  const el = target instanceof HTMLElement ? target : null;
  if (!el) return false;
  if (el.isContentEditable || el.closest("input, textarea, select, button, a[href], summary")) return true;
  const role = el.getAttribute("role");
  return role !== null && ["button", "menuitem", "radio", "checkbox", "switch", "tab", "option", "combobox", "slider", "textbox"].includes(role) && el.id !== "library-list";
};
const modalOpen = () => document.querySelector('[aria-modal="true"]') !== null;

export function LibraryView({ shown, jump, onShow, onOpenSettings }: LibraryViewProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const toasts = useToasts();
  const currentToast = useCurrentToastId();
  const settingsView = useSettingsView();
  const managed = settingsView.view?.managed ?? [];
  const assignmentsAllowed = !managed.includes("disableAssignments");

  // --- State ---------------------------------------------------------------------------------
  const initial = useMemo(() => new URLSearchParams(location.search), []);
  const [view, setView] = useState<LibraryViewKey>(() => parseView(initial.get("view")));
  const [searchText, setSearchText] = useState("");
  const [search, setSearch] = useState("");
  const [source, setSource] = useState("");
  const [period, setPeriod] = useState<Period>("any");
  const [kind, setKind] = useState<KindChoice>("any");
  const [sort, setSort] = useState<SortChoice>("newest");
  const [modeOverride, setModeOverride] = useState<"gallery" | "list" | null>(initial.get("mode") === "gallery" ? "gallery" : null);
  const [clips, setClips] = useState<ClipListItem[] | null>(null);
  const [resultPlace, setResultPlace] = useState<string | null>(null);
  const [hasMore, setHasMore] = useState(false);
  const [resultSignature, setResultSignature] = useState("");
  const [endKey, setEndKey] = useState(0);
  const [loadFailed, setLoadFailed] = useState(false);
  const [collections, setCollections] = useState<NavCollection[] | null>(null);
  const [counts, setCounts] = useState<{ total: number; saved: number } | null>(null);
  const [sources, setSources] = useState<LibrarySources | null>(null);
  const [places, setPlaces] = useState<{ assigned: PlaceEntry[]; suggested: NavPlace[] } | null>(null);
  const [defaultBrowser, setDefaultBrowser] = useState<{ name: string; iconId?: string | null } | null>(null);
  const [forms, setForms] = useState<NavForm[] | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(initial.get("clip"));
  const [ticked, setTicked] = useState<string[]>([]);
  const [dialog, setDialog] = useState<DialogState | null>(null);
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [visible, setVisible] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const [columns, setColumns] = useState(1);
  const [readyTimeout, setReadyTimeout] = useState(false);
  const [focusListOnLoad, setFocusListOnLoad] = useState(false);
  const [focusTitle, setFocusTitle] = useState(false);
  const [busyClip, setBusyClip] = useState<string | null>(null);
  const [titleFocusFor, setTitleFocusFor] = useState<string | null>(null);
  const [transformRequest, setTransformRequest] = useState(0);
  const [unmaskingNow, setUnmaskingNow] = useState(false);
  const [editing, setEditing] = useState(false);
  const [newClipOpen, setNewClipOpen] = useState(() => initial.get("new") === "1");
  const [newClipInput, setNewClipInput] = useState<NewClipInput | null>(null);
  const [writtenClip, setWrittenClip] = useState<ClipListItem | null>(null);
  const [bodyElement, setBodyElement] = useState<HTMLDivElement | null>(null);
  const editButton = useRef<HTMLButtonElement | null>(null);
  const pickingClip = useRef<ClipListItem | null>(null);
  const pickButton = useRef<HTMLButtonElement | null>(null);
  const [pickDialog, setPickDialog] = useState<
    | { kind: "picked"; picked: PickedField }
    | { kind: "choose"; pick: string }
    | { kind: "place" }
    | { kind: "assign"; clip: ClipListItem; editing: ClipAssignment | null }
    | { kind: "fieldEdit"; clip: ClipListItem; assignment: ClipAssignment & { target: FieldTarget } }
    | null
  >(null);
  const toastOnReturn = useRef<TextKey | null>(null);
  const fieldsBefore = useRef<{ id: string; count: number } | null>(null);
  const anchor = useRef<string | null>(null);
  const unmasking = useRef(false);
  const undoOffer = useRef<{ toast: number; run: () => void } | null>(null);
  const listRef = useRef<HTMLDivElement | null>(null);
  const searchRef = useRef<HTMLInputElement | null>(null);

  const active = visible || editing;
  const mode = modeOverride ?? (settingsView.view?.settings.libraryView === "gallery" ? "gallery" : "list");

  // --- Derived -------------------------------------------------------------------------------
  const assignedPlaces = places?.assigned ?? [];
  const displayed = useMemo(() => {
    if (view.kind === "form" || view.kind === "targets") return [];
    const loaded = clips ?? [];
    if (view.kind === "target" && resultPlace === view.key && assignmentsAllowed) {
      // Those assigned to the place itself, then those of each of its input fields in their order.
      const known = (places?.assigned.find((p) => p.key === view.key)?.fields ?? []).flatMap((f) => (f.target.kind === "field" ? [f.target] : []));
      const groups = groupForPlace(loaded.filter((c) => assignedToPlace(c, view.key)), view.key, known);
      return [...groups.inPopup, ...groups.fields.flatMap((g) => g.clips)];
    }
    return loaded;
  }, [clips, view, resultPlace, assignmentsAllowed, places]);
  const openForm = view.kind === "form" ? ((forms ?? []).find((f) => f.id === view.id) ?? null) : null;
  const formReload = useRef(() => undefined as void);
  const formView = useFormSlots(bridge, openForm ? { id: openForm.id, fields: openForm.fields } : null, active, {
    replaced: () => {
      toasts.showError("library.form.announce.changed");
      formReload.current();
    },
    failed: () => toasts.showError("library.toast.actionFailed", undefined, "forms"),
  });
  formReload.current = formView.reload;
  const formClear = useRef(formView.clear);
  formClear.current = formView.clear;
  const formRows = view.kind === "form" ? formView.rows : null;
  const rowKeys = useMemo(() => (formRows ? formRows.map((r) => r.key) : displayed.map((c) => c.id)), [formRows, displayed]);
  const writtenOutside = writtenClip !== null && selectedId === writtenClip.id && !rowKeys.includes(writtenClip.id) && view.kind !== "form";
  const selectedKey = writtenOutside ? writtenClip.id : selectedId !== null && rowKeys.includes(selectedId) ? selectedId : (rowKeys[0] ?? null);
  const selectedRow = formRows?.find((r) => r.key === selectedKey) ?? null;
  const selectedClip = writtenOutside ? writtenClip : formRows ? (selectedRow?.clip ?? null) : (displayed.find((c) => c.id === selectedKey) ?? null);
  const tickedSet = useMemo(() => new Set(ticked), [ticked]);
  const tickedClips = useMemo(() => (formRows ? formRows.flatMap((r) => (r.clip && tickedSet.has(r.key) ? [r.clip] : [])) : displayed.filter((c) => tickedSet.has(c.id))), [formRows, displayed, tickedSet]);
  const filtersActive = searchText !== "" || source !== "" || period !== "any" || kind !== "any";
  const filterCount = (source !== "" ? 1 : 0) + (period !== "any" ? 1 : 0) + (kind !== "any" ? 1 : 0);
  const collectionList = useMemo(() => collections ?? [], [collections]);
  const formList = useMemo(() => forms ?? [], [forms]);
  const collectionNames = useMemo(() => new Map(collectionList.map((c) => [c.id, c.name])), [collectionList]);
  const place = view.kind === "target" ? (assignedPlaces.find((p) => p.key === view.key) ?? null) : null;
  const placeName = view.kind === "target" ? (place ? targetName(place.target) : view.key.replace(/^(app|site):/, "")) : "";

  const query = useMemo(() => buildClipQuery({ view, search, source, kind, sort, assignmentsAllowed }), [view, search, source, kind, sort, assignmentsAllowed]);
  const queryText = JSON.stringify(query);

  // --- Loading -------------------------------------------------------------------------------
  const generation = useRef(0);
  const firstInFlight = useRef(false);
  const moreLoading = useRef(false);
  const pageSet = useRef<{ query: Record<string, unknown> } | null>(null);
  const loaded = useRef<ClipListItem[]>([]);
  const lastQuery = useRef<string | null>(null);
  const stale = useRef(true);
  const hiddenCount = useRef(0);
  const latest = useRef({ query, queryText, view, period, search, source, kind });
  latest.current = { query, queryText, view, period, search, source, kind };

  const applyClips = (list: ClipListItem[] | null) => {
    loaded.current = list ?? [];
    setClips(list);
    setBusyClip(null);
  };

  const loadFirst = useCallback(
    async (limit: number) => {
      if (!isClipView(latest.current.view)) return;
      const mine = ++generation.current;
      firstInFlight.current = true;
      const { query: base, queryText: text, view: v, period: p, search: s, source: src, kind: k } = latest.current;
      const since = sinceFor(p, new Date());
      const q: Record<string, unknown> = since ? { ...base, since } : { ...base };
      lastQuery.current = text;
      try {
        const answer = await bridge.invoke<ClipListItem[]>("query_clips", { query: { ...q, limit: limit + 1, offset: 0 } });
        if (mine !== generation.current) return;
        const list = Array.isArray(answer) ? answer : [];
        pageSet.current = { query: q };
        applyClips(list.slice(0, limit));
        setResultSignature(filterSignature(v, s, src, p, k));
        setResultPlace(typeof q.place === "string" ? q.place : typeof q.assignedTo === "string" ? q.assignedTo : null);
        setHasMore(list.length > limit);
        setLoadFailed(false);
        setEndKey((n) => n + 1);
      } catch {
        if (mine !== generation.current) return;
        pageSet.current = null;
        applyClips(loaded.current);
        setLoadFailed(true);
      } finally {
        if (mine === generation.current) firstInFlight.current = false;
      }
    },
    [bridge],
  );

  const loadMore = useCallback(async () => {
    if (!isClipView(latest.current.view) || moreLoading.current || firstInFlight.current) return;
    if (!pageSet.current) {
      void loadFirst(loaded.current.length + kPage);
      return;
    }
    const mine = generation.current;
    moreLoading.current = true;
    try {
      const answer = await bridge.invoke<ClipListItem[]>("query_clips", { query: { ...pageSet.current.query, limit: kPage + 1, offset: loaded.current.length } });
      if (mine !== generation.current) {
        setEndKey((n) => n + 1);
        return;
      }
      const list = Array.isArray(answer) ? answer : [];
      const have = new Set(loaded.current.map((c) => c.id));
      applyClips([...loaded.current, ...list.slice(0, kPage).filter((c) => !have.has(c.id))]);
      setHasMore(list.length > kPage);
      setLoadFailed(false);
      setEndKey((n) => n + 1);
    } catch {
      if (mine === generation.current) setLoadFailed(true);
    } finally {
      moreLoading.current = false;
    }
  }, [bridge, loadFirst]);

  const fullReload = useCallback(() => void loadFirst(Math.max(kPage, loaded.current.length, hiddenCount.current)), [loadFirst]);

  const sourcesScope = view.kind === "saved" || view.kind === "targets" ? { saved: true } : view.kind === "collection" ? { collection: view.id } : {};
  const sourcesScopeText = JSON.stringify(sourcesScope);
  const requests = useRef({ collections: 0, forms: 0, places: 0, counts: 0, sources: 0 });
  const latestRead = <T,>(kind: keyof typeof requests.current, command: "collections" | "forms" | "library_places" | "library_counts" | "library_sources", args: Record<string, unknown>, take: (value: T) => void) => {
    const mine = ++requests.current[kind];
    return bridge.invoke<T>(command, args).then(
      (value) => {
        if (mine === requests.current[kind] && value !== null && value !== undefined) take(value);
      },
      () => undefined,
    );
  };
  const readSources = useCallback(() => {
    void latestRead<LibrarySources>("sources", "library_sources", JSON.parse(sourcesScopeText), (value) => setSources(value));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bridge, sourcesScopeText]);
  const readCounts = useCallback(() => {
    void latestRead<{ total: number; saved: number }>("counts", "library_counts", {}, (value) => typeof value.total === "number" && setCounts({ total: value.total, saved: value.saved })).then(readSources);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bridge, readSources]);
  const readCollections = useCallback(
    () => void latestRead<NavCollection[]>("collections", "collections", {}, (value) => Array.isArray(value) && setCollections(value.map((c) => ({ ...c, places: readPlaces(c.places) })))),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [bridge],
  );
  const readForms = useCallback(
    () => void latestRead<NavForm[]>("forms", "forms", {}, (value) => Array.isArray(value) && setForms(value.map((f) => ({ ...f, fields: Array.isArray(f.fields) ? f.fields : [], places: readPlaces(f.places) })))),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [bridge],
  );
  const readPlacesList = useCallback(
    () =>
      void latestRead<{ assigned?: PlaceEntry[]; suggested?: NavPlace[] }>("places", "library_places", {}, (value) =>
        setPlaces({ assigned: Array.isArray(value.assigned) ? value.assigned.map((p) => ({ ...p, fields: p.fields ?? [] })) : [], suggested: Array.isArray(value.suggested) ? value.suggested : [] }),
      ),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [bridge],
  );

  useEffect(() => {
    readCollections();
    readForms();
    bridge.invoke<{ name: string; iconId?: string | null } | null>("default_browser", {}).then((value) => setDefaultBrowser(value ?? null), () => undefined);
    const timer = setTimeout(() => setReadyTimeout(true), 1000);
    return () => clearTimeout(timer);
  }, [bridge, readCollections, readForms]);
  useEffect(readSources, [readSources]);

  // Visibility: the program's event, then the window's own answer.
  useBackendEvent<unknown>("main:visible", (payload) => {
    if (payload !== true && payload !== false) return;
    setVisible(payload);
    // An event right behind this one (a copy just after the window hid) must see the new
    // visibility before the next drawing does.
    activeRef.current = payload || editing;
  });
  useEffect(() => {
    let live = true;
    const ask = setTimeout(() => bridge.windowVisible().then((v) => live && setVisible(v !== false), () => live && setVisible(true)), 0);
    return () => {
      live = false;
      clearTimeout(ask);
    };
  }, [bridge]);

  useEffect(() => thumbnailCache.setPaused(!active), [active]);
  useEffect(() => appIconCache.setPaused(!visible), [visible]);

  useBackendEvent<unknown>("clips:changed", () => {
    readForms();
    if (latest.current.view.kind === "form") {
      if (activeRef.current) formReload.current();
      else formClear.current();
    }
    if (!activeRef.current) {
      stale.current = true;
      generation.current++;
      hiddenCount.current = Math.max(hiddenCount.current, loaded.current.length);
      firstInFlight.current = false;
      pageSet.current = null;
      applyClips(null);
      setCounts(null);
      return;
    }
    fullReload();
    readCounts();
    readPlacesList();
  });
  useBackendEvent<{ kind?: string; reason?: string; message?: { key?: string; args?: Record<string, unknown> }; pick?: string } & Partial<PickedField>>("field-pick:done", (done) => {
    if (!done) return;
    if (done.kind === "picked") return setPickDialog({ kind: "picked", picked: done as PickedField });
    if (done.kind === "choose" && typeof done.pick === "string") {
      pickingClip.current = null;
      return setPickDialog({ kind: "choose", pick: done.pick });
    }
    if (done.kind === "refused") {
      const key = done.message?.key;
      if (typeof key === "string" && isTextKey(key)) toasts.showKey(key, toastEventArgs(done.message?.args, t));
      return;
    }
    pickingClip.current = null;
    if (done.reason !== "user") toastOnReturn.current = done.reason === "timedOut" ? "library.toast.fieldPickTimedOut" : "library.toast.fieldPickInterrupted";
    if (done.reason !== "timedOut") focusPickButton();
  });
  useEffect(() => {
    const back = () => {
      const key = toastOnReturn.current;
      if (!key || !document.hasFocus()) return;
      toastOnReturn.current = null;
      toasts.showKey(key);
    };
    window.addEventListener("focus", back);
    back();
    return () => window.removeEventListener("focus", back);
  });
  // After a picked field was assigned, the pick button takes the focus once the clip shows it.
  useEffect(() => {
    const was = fieldsBefore.current;
    if (!was || !selectedClip || selectedClip.id !== was.id) return;
    if (selectedClip.assignments.filter((a) => a.target.kind === "field").length > was.count) {
      fieldsBefore.current = null;
      focusPickButton();
    }
  });
  useBackendEvent<unknown>("collections:changed", readCollections);
  useBackendEvent<unknown>("forms:changed", readForms);

  const activeRef = useRef(active);
  activeRef.current = active;
  const wasVisible = useRef(false);
  useEffect(() => {
    const justVisible = visible && !wasVisible.current;
    wasVisible.current = visible;
    if (!active) return;
    const wasStale = stale.current;
    stale.current = false;
    if (lastQuery.current !== queryText) void loadFirst(wasStale ? Math.max(kPage, hiddenCount.current) : kPage);
    else if (wasStale || (justVisible && loaded.current.some((c) => c.resolved !== null))) fullReload();
    if (wasStale) {
      hiddenCount.current = 0;
      readCounts();
      readPlacesList();
    }
  }, [active, visible, queryText, loadFirst, fullReload, readCounts, readPlacesList]);

  // The written clip follows each reload: kept while it is still the newest written one.
  const writtenId = writtenClip?.id ?? null;
  useEffect(() => {
    if (writtenId === null || clips === null) return;
    let live = true;
    bridge.invoke<ClipListItem[]>("query_clips", { query: { origin: "written", order: "newest", limit: 1 } }).then(
      (answer) => {
        if (!live) return;
        const fresh = Array.isArray(answer) ? answer[0] : undefined;
        setWrittenClip((kept) => (kept === null ? null : fresh && fresh.id === kept.id ? fresh : null));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [clips, writtenId, bridge]);

  // Search waits for 150 ms of quiet; an empty text applies at once.
  useEffect(() => {
    if (searchText.trim() === "") {
      setSearch("");
      return;
    }
    const timer = setTimeout(() => setSearch(searchText), kSearchQuietMs);
    return () => clearTimeout(timer);
  }, [searchText]);

  // The clock rows show their age against.
  useEffect(() => {
    if (!visible || !shown) return;
    setNow((last) => (Date.now() - last < 1000 ? last : Date.now()));
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, [visible, shown]);

  // Filled placeholders go stale each minute.
  const live = visible && shown && isClipView(view) && displayed.some((c) => c.resolved !== null);
  useEffect(() => {
    if (!live) return;
    let timer: ReturnType<typeof setTimeout>;
    const arm = () => {
      timer = setTimeout(() => {
        fullReload();
        arm();
      }, msToNextMinute(new Date()));
    };
    arm();
    return () => clearTimeout(timer);
  }, [live, fullReload]);

  // Coming back to the window: filled placeholders may have gone stale, and a screen reader may
  // have started or stopped meanwhile.
  const screenReader = settingsView.view?.settings.screenReader;
  const onReturn = useRef(() => undefined as void);
  onReturn.current = () => {
    if (live) fullReload();
    bridge.invoke<{ settings?: { screenReader?: unknown } }>("get_settings").then(
      (answer) => {
        if (answer?.settings && answer.settings.screenReader !== screenReader) void settingsView.reload();
      },
      () => undefined,
    );
  };
  useEffect(() => {
    const back = () => {
      if (document.visibilityState === "visible") onReturn.current();
    };
    window.addEventListener("focus", back);
    document.addEventListener("visibilitychange", back);
    return () => {
      window.removeEventListener("focus", back);
      document.removeEventListener("visibilitychange", back);
    };
  }, []);

  // A source that no longer exists in the scope, or a view without sources, drops the filter.
  useEffect(() => {
    if (source === "") return;
    if (view.kind !== "history" && view.kind !== "saved") return setSource("");
    if (!sources) return;
    const gone =
      (source === "written" && sources.written === 0) ||
      (source === "windowsHistory" && sources.windowsHistory === 0) ||
      (source.startsWith("app:") && !sources.apps.some((a) => `app:${a.name}` === source)) ||
      (source.startsWith("site:") && !sources.sites.some((s) => `site:${s.domain}` === source));
    if (gone) setSource("");
  }, [source, sources, view.kind]);

  // Views whose collection, form or place went away.
  useEffect(() => {
    if (view.kind === "collection" && collections && !collections.some((c) => c.id === view.id)) go({ kind: "saved" });
    if (view.kind === "form" && forms && !forms.some((f) => f.id === view.id)) go({ kind: "saved" });
    if (view.kind === "target" && places && !focusListOnLoad && !places.assigned.some((p) => p.key === view.key)) {
      const owner = places.assigned.find((p) => p.fields.some((f) => f.target.kind === "field" && f.target.key === view.key));
      if (owner) go({ kind: "target", key: owner.key });
      else {
        setSearchText("");
        go({ kind: "targets" });
        const active = document.activeElement;
        if (active === null || active === document.body) setFocusTitle(true);
      }
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [collections, forms, places]);

  // The number of results, read out when a filtered result differs from the last one told.
  const announced = useRef("");
  useEffect(() => {
    if (!clips || loadFailed || !isClipView(view) || resultSignature === announced.current) return;
    announced.current = resultSignature;
    if (resultSignature === "") return;
    const text = resultsText(displayed.length, hasMore);
    const timer = setTimeout(() => toasts.announceKey(text.key, text.args), kAnnounceMs);
    return () => clearTimeout(timer);
  }, [clips, resultSignature, loadFailed, view, displayed.length, hasMore, toasts]);

  // --- Views and jumps -----------------------------------------------------------------------
  const go = useCallback((next: LibraryViewKey) => {
    if ((latest.current.view.kind === "targets") !== (next.kind === "targets")) setSearchText("");
    setView(next);
    setTicked([]);
    setNewClipOpen(false);
    setWrittenClip(null);
    anchor.current = null;
  }, []);

  const lastJump = useRef<number | null>(null);
  useEffect(() => {
    if (!jump || jump.key === lastJump.current) return;
    lastJump.current = jump.key;
    setTicked([]);
    setSearchText("");
    setSource("");
    setPeriod("any");
    setKind("any");
    if ("place" in jump) {
      setView({ kind: "target", key: jump.place });
      setFocusListOnLoad(true);
    } else setView({ kind: "collection", id: jump.collection });
  }, [jump]);
  useEffect(() => {
    if (!focusListOnLoad || !clips) return;
    setFocusListOnLoad(false);
    focusQuietly(listRef.current);
  }, [focusListOnLoad, clips]);

  useEffect(() => {
    if (!focusTitle) return;
    setFocusTitle(false);
    focusQuietly(document.getElementById("library-title"));
  }, [focusTitle, view]);

  // --- Selection -----------------------------------------------------------------------------
  const select = (key: string | null) => {
    setSelectedId(key);
    setNewClipOpen(false);
    setWrittenClip(null);
  };
  const setTicks = (keys: string[], announce = true) => {
    setTicked(keys);
    if (announce) toasts.announceKey("library.bulk.count", { count: keys.length });
  };
  const selection = () => ({ selected: selectedKey, ticked, anchor: anchor.current });
  const applySelection = (next: { selected: string | null; ticked: readonly string[]; anchor: string | null }) => {
    anchor.current = next.anchor;
    select(next.selected);
    if (next.ticked !== ticked) setTicks([...next.ticked]);
  };
  const move = (delta: number) => {
    anchor.current = null;
    select(movedKey(rowKeys, selectedKey, delta));
  };

  // --- Actions -------------------------------------------------------------------------------
  const showText = (text: ToastText | KeyedText, error = false, options: { ms?: number; action?: { label: string; onClick: () => void } } = {}) => {
    const help = "help" in text ? text.help : undefined;
    return toasts.show(t(text.key, text.args), { ...options, help, status: error || help ? "error" : undefined });
  };
  const fail = (help: string) => toasts.showError("library.toast.actionFailed", undefined, help);
  const run = async <T,>(command: Parameters<typeof bridge.invoke>[0], args: Record<string, unknown>, help: string): Promise<T | undefined> => {
    try {
      return await bridge.invoke<T>(command, args);
    } catch {
      fail(help);
      return undefined;
    }
  };
  const undoToast = (text: ToastText | KeyedText, ms: number, undo: () => void) => {
    let used = false;
    const runUndo = () => {
      if (used) return;
      used = true;
      undoOffer.current = null;
      toasts.dismiss(id);
      undo();
    };
    const id = showText(text, false, { ms, action: { label: t("toast.undo"), onClick: runUndo } });
    undoOffer.current = { toast: id, run: runUndo };
  };
  const restore = (reselect: string | null) => {
    toasts.showKey("toast.undoPending");
    void undoDeletion(bridge).then((text) => {
      if (reselect && (text.key === "toast.clipRestored" || text.key === "toast.clipsRestored" || text.key === "toast.undoPartial")) select(reselect);
      showText(text, text.key === "toast.undoFailed" || text.key === "toast.undoPartial");
    });
  };

  const copy = async (clip: ClipListItem) => {
    const ok = await bridge.invoke<boolean>("library_copy", { id: clip.id }).catch(() => false);
    if (ok === true) toasts.showKey("toast.copied");
    else toasts.showError("toast.copyFailed");
  };
  const setSaved = async (ids: string[], saved: boolean) => {
    if ((await run("clips_set_saved", { ids, saved }, "saved-clips")) === undefined) return;
    if (!saved) toasts.showKey("library.toast.unsaved");
    else if (ids.length === 1) toasts.showKey("library.toast.savedOne");
    else toasts.showKey("library.toast.savedMany", { count: ids.length });
  };
  const requestUnsave = (ids: string[]) => {
    const those = displayed.filter((c) => ids.includes(c.id));
    const losses = unsaveLosses(those, formList.map((f) => f.fields));
    if (losses.some((loss) => loss !== "title")) setDialog({ kind: "unsave", ids, losses });
    else void setSaved(ids, false);
  };
  const collect = async (ids: string[], collectionId: string) => {
    const name = collectionNames.get(collectionId) ?? "";
    const added = await run<number>("clips_file", { ids, collection: collectionId }, "collections");
    if (added === undefined) return;
    const fresh = displayed.filter((c) => ids.includes(c.id) && !c.collections.includes(collectionId)).length + ids.filter((id) => !displayed.some((c) => c.id === id)).length;
    const text = collectedToast(typeof added === "number" ? added : 0, fresh, name);
    toasts.showKey(text.key, text.args);
  };
  const addToForm = async (ids: string[], formId: string) => {
    const added = await run<number>("form_add_fields", { id: formId, clips: ids }, "forms");
    if (added === undefined) return;
    const name = formList.find((f) => f.id === formId)?.name ?? "";
    const n = typeof added === "number" ? added : 0;
    if (n === 0) toasts.showKey("library.toast.formAlready", { name });
    else if (n === 1) toasts.showKey("library.toast.formAddedOne", { name });
    else toasts.showKey("library.toast.formAddedMany", { count: n, name });
  };
  const pin = async (clip: ClipListItem) => {
    try {
      const pinned = await bridge.invoke<boolean>("toggle_pin", { id: clip.id });
      toasts.showKey(pinned ? "library.toast.pinned" : "library.toast.unpinned");
    } catch {
      toasts.showError("toast.pinFailed");
    }
  };
  const queue = async (ids: string[]) => {
    const count = await bridge.invoke<number>("queue_add_many", { ids }).catch(() => 0);
    if (typeof count === "number" && count > 0) toasts.showKey(count === 1 ? "library.toast.queuedOne" : "library.toast.queuedMany", { count });
    else fail("queue-add");
  };
  const mask = async (clip: ClipListItem) => {
    if ((await run("clip_mask", { id: clip.id }, "mask-clip")) !== undefined) toasts.showKey("library.toast.masked");
  };
  const unmask = async (clip: ClipListItem) => {
    if (unmasking.current) return;
    unmasking.current = true;
    setUnmaskingNow(true);
    try {
      const status = await run<string>("clip_unmask", { id: clip.id }, "mask-clip");
      if (status === "unmasked") toasts.showKey("library.toast.unmasked");
      else if (status === "unavailable") toasts.showError("library.toast.unmaskUnavailable");
    } finally {
      unmasking.current = false;
      setUnmaskingNow(false);
    }
  };
  const openLink = async (clip: ClipListItem) => {
    const ok = await bridge.invoke<boolean>("clip_open_link", { id: clip.id }).catch(() => false);
    if (ok !== true) toasts.showError("library.toast.linkFailed");
  };
  const reveal = async (clip: ClipListItem) => {
    const ok = await bridge.invoke<boolean>("clip_reveal", { id: clip.id }).catch(() => false);
    if (ok !== true) toasts.showError("library.toast.revealFailed");
  };
  const saveImage = async (clip: ClipListItem) => {
    const status = await run<string>("clip_save_image", { id: clip.id }, "clip-details");
    if (status === "saved") toasts.showKey("library.toast.imageSaved");
    else if (status === "noImage") fail("clip-details");
  };

  const requestDelete = (ids: string[]) => {
    const saved = displayed.filter((c) => ids.includes(c.id) && c.saved).length;
    if (saved > 0) setDialog({ kind: "deleteSaved", ids, saved });
    else void deleteClips(ids);
  };
  const deleteClips = async (ids: string[]) => {
    const going = new Set(ids);
    const was = selectedKey;
    const next = was !== null && going.has(was) ? selectionAfterDelete(rowKeys, was, going) : undefined;
    let answer: { deleted: number; failed: number; undoable: number; undoUntil: number } | null = null;
    try {
      const value = await bridge.invoke<Record<string, unknown>>("delete_clips", { ids });
      const n = (v: unknown) => (typeof v === "number" && v > 0 ? v : 0);
      answer = value ? { deleted: n(value.deleted), failed: n(value.failed), undoable: n(value.undoable), undoUntil: typeof value.undoUntil === "number" ? value.undoUntil : 0 } : null;
    } catch {
      answer = null;
    }
    const text = deleteToast(answer);
    if (!answer || answer.deleted === 0) {
      toasts.showError(text.key, text.args);
      return;
    }
    if (next !== undefined) select(next);
    setTicked([]);
    const left = answer.undoUntil - Date.now();
    const reselect = was !== null && going.has(was) ? was : null;
    if (left > 0 && answer.undoable > 0) undoToast(text, left, () => restore(reselect));
    else showText(deletionToast(answer));
  };
  const clearHistory = async () => {
    const outcome = await runHistoryClear(bridge);
    if (outcome.kind === "failed") return toasts.showError("dialog.clearHistory.failed");
    if (outcome.kind === "nothing") return toasts.showKey("library.clearHistory.nothing");
    const { answer } = outcome;
    select(null);
    setTicked([]);
    const left = answer.undoUntil - Date.now();
    if (answer.undoable > 0 && left > 0) undoToast(deletionToast(answer), left, () => restore(null));
    else showText(deletionToast(answer));
  };

  const menuContext: MenuContext = {
    collections: collectionList,
    forms: formList,
    viewedForm: view.kind === "form" ? view.id : null,
    place: view.kind === "target" ? { key: view.key, name: placeName } : null,
    assignmentsAllowed,
  };
  const clipAction = (id: string, clip: ClipListItem) => {
    if (id.startsWith("collect:")) return void collect([clip.id], id.slice(8));
    if (id.startsWith("form:")) return void addToForm([clip.id], id.slice(5));
    switch (id) {
      case "copy":
        return void copy(clip);
      case "openLink":
        return void openLink(clip);
      case "showInExplorer":
        return void reveal(clip);
      case "saveImage":
        return void saveImage(clip);
      case "mask":
        return void mask(clip);
      case "unmask":
        return void unmask(clip);
      case "unsave":
        return requestUnsave([clip.id]);
      case "save":
        return void setSaved([clip.id], true);
      case "pin":
        return void pin(clip);
      case "queue":
        return void queue([clip.id]);
      case "delete":
        return requestDelete([clip.id]);
      case "edit":
        if (!editable(clip)) return;
        setSelectedId(clip.id);
        return setEditing(true);
      case "transform":
        select(clip.id);
        return setTransformRequest((n) => n + 1);
    }
  };
  const tickedAction = (id: string, ids: string[]) => {
    if (id.startsWith("collect:")) return void collect(ids, id.slice(8));
    if (id.startsWith("form:")) return void addToForm(ids, id.slice(5));
    if (id === "save") void setSaved(ids, true);
    else if (id === "unsave") requestUnsave(ids);
    else if (id === "queue") void queue(ids);
    else if (id === "delete") requestDelete(ids);
    else if (id === "clear") setTicks([]);
  };
  const setTrigger = async (clip: ClipListItem, trigger: string | null, ignoreCase: boolean) => {
    const answer = await run<{ status?: unknown; by?: ClipListItem | null }>("clip_set_trigger", { id: clip.id, trigger, ignoreCase }, "triggers");
    if (answer === undefined) return;
    const text = triggerToast(answer ?? {}, trigger ?? "", clip.trigger, t);
    if (!text) return;
    if (text.error) toasts.showError(text.key, text.args, text.key === "library.toast.actionFailed" ? "triggers" : undefined);
    else toasts.showKey(text.key, text.args);
  };
  const transformToNewClip = async (clip: ClipListItem, transform: string) => {
    let answer: { outcome?: string; error?: string | null } | null;
    try {
      answer = await bridge.invoke("transform_to_new_clip", { transform, text: null, clipId: clip.id });
    } catch {
      return showTransformToast(toasts, "transform.errRequest");
    }
    showTransformToast(toasts, newClipOutcomeKey(answer));
  };
  // --- Form fields -----------------------------------------------------------------------------
  const formKeysAt = (keys: readonly string[]) => keys.map((k) => rowKeys.indexOf(k)).filter((i) => i >= 0);
  const moveFields = (keys: string[] | null, direction: -1 | 1) => {
    const chosen = keys ?? (ticked.length > 0 ? rowKeys.filter((k) => tickedSet.has(k)) : selectedKey ? [selectedKey] : []);
    const before = formView.slots.slots;
    const moved = moveByOne(before, formKeysAt(chosen), direction);
    if (!moved) return;
    const now = new Set(rowKeys);
    const keyAt = (i: number) => rowKeyIn(moved.order, i, now);
    const selectedAt = selectedKey ? rowKeys.indexOf(selectedKey) : -1;
    const movedFrom = [...new Set(formKeysAt(chosen))].sort((a, b) => a - b);
    if (selectedAt >= 0 && movedFrom.includes(selectedAt)) setSelectedId(keyAt(moved.moved[movedFrom.indexOf(selectedAt)]));
    if (ticked.length > 0) setTicked(keys === null || chosen.every((k) => tickedSet.has(k)) ? moved.moved.map(keyAt) : ticked.filter((k) => !k.startsWith("gap:")));
    else setTicked((list) => list.filter((k) => !k.startsWith("gap:")));
    formView.slots.change(moved.order);
    const position = moved.moved[0] + 1;
    if (moved.moved.length === 1) toasts.announceKey("library.form.announce.moved", { position, count: moved.order.length });
    else toasts.announceKey("library.form.announce.movedMany", { moved: moved.moved.length, position, count: moved.order.length });
  };
  const dropFields = (keys: string[], target: string) => {
    if (keys.includes(target)) return;
    const dropped = dropOn(formView.slots.slots, formKeysAt(keys), rowKeys.indexOf(target));
    if (!dropped) return;
    formView.slots.change(dropped.order);
    setSelectedId(rowKeyIn(dropped.order, dropped.first, new Set(rowKeys)));
    setTicked([]);
    toasts.announceKey("library.form.announce.moved", { position: dropped.first + 1, count: dropped.order.length });
  };
  const removeFields = (keys: string[]) => {
    const rows = keys.flatMap((k) => formRows?.find((r) => r.key === k && !r.loading) ?? []);
    if (rows.length === 0) return;
    const before = [...formView.slots.slots];
    const going = new Set(rows.map((r) => r.position - 1));
    const after = before.filter((_, i) => !going.has(i));
    if (selectedKey && rows.some((r) => r.key === selectedKey)) {
      const at = rowKeys.indexOf(selectedKey);
      const later = rowKeys.findIndex((_, i) => i > at && !going.has(i));
      let earlier = -1;
      for (let i = at - 1; i >= 0; i--)
        if (!going.has(i)) {
          earlier = i;
          break;
        }
      const stay = later >= 0 ? later : earlier;
      const newIndex = stay < 0 ? -1 : stay - [...going].filter((g) => g < stay).length;
      setSelectedId(newIndex < 0 ? null : rowKeyIn(after, newIndex, new Set(rowKeys)));
    }
    setTicked([]);
    formView.slots.change(after);
    if (after.length === 0) focusQuietly(listRef.current);
    const onlyGaps = rows.every((r) => r.clip === null);
    undoToast({ key: onlyGaps ? "library.toast.formMissingRemoved" : "library.toast.formFieldRemoved" }, 5000, () => {
      formView.slots.restore(before, after);
      toasts.showKey("library.toast.undone");
    });
    toasts.announceKey(after.length === 1 ? "library.form.announce.removedOne" : "library.form.announce.removedMany", { count: after.length });
  };
  const queueForm = async (id: string) => {
    const open = view.kind === "form" && view.id === id;
    const fields = open ? formView.slots.slots : (formList.find((f) => f.id === id)?.fields ?? []);
    if (fields.length === 0) return toasts.showKey("library.form.noFields");
    if (open && !(await formView.slots.settled())) return;
    const answer = await run<{ kind?: string; field?: number; replaced?: number }>("form_queue", { id }, "forms");
    if (answer === undefined || answer === null) return;
    if (answer.kind === "missing") return toasts.showError("library.toast.formMissing", { position: answer.field ?? 0 });
    const parts = stringList(settingsView.view?.pasteNextHotkeyParts);
    const replaced = (answer.replaced ?? 0) > 0;
    if (parts.length === 0) toasts.showKey(replaced ? "library.toast.formQueuedReplacedNoKey" : "library.toast.formQueuedNoKey");
    else toasts.showKey(replaced ? "library.toast.formQueuedReplaced" : "library.toast.formQueued", { keys: parts.map((p) => keyName(p, t)).join("+") });
  };
  const fieldAction = (id: string, keys: string[]) => {
    const rows = keys.flatMap((k) => formRows?.find((r) => r.key === k) ?? []);
    const ids = rows.flatMap((r) => (r.clip ? [r.clip.id] : []));
    if (id.startsWith("form:")) return void addToForm(ids, id.slice(5));
    if (id === "copy" && rows[0]?.clip) return void copy(rows[0].clip);
    if (id === "moveUp" || id === "moveDown") return moveFields(keys, id === "moveUp" ? -1 : 1);
    if (id === "remove") return removeFields(keys);
    if (id === "clear") return setTicks([]);
  };
  const saveText = async (clip: ClipListItem, text: string): Promise<SaveOutcome | null> => {
    let outcome: unknown;
    try {
      outcome = await bridge.invoke<string>("save_clip_text", { id: clip.id, text });
    } catch {
      toasts.showError("toast.editSaveFailed");
      return null;
    }
    if (outcome === "masked") toasts.showKey("toast.editSavedMasked");
    return typeof outcome === "string" ? outcome : null;
  };
  const restoreOriginal = async (clip: ClipListItem) => {
    const first = await run<string | null>("clip_original", { id: clip.id }, "edit-clip");
    if (typeof first !== "string") return;
    const outcome = await saveText(clip, first);
    if (outcome === "saved" || outcome === "unchanged") toasts.showKey("library.toast.restored");
    else if (outcome === "ruleMatch") toasts.showKey("edit.ruleMatch");
    else if (outcome === "tooLarge") toasts.showError("edit.tooLarge");
  };
  const closeEditor = () => {
    setEditing(false);
    requestAnimationFrame(() => {
      const now = document.activeElement;
      if (now === null || now === document.body) focusQuietly(listRef.current);
    });
  };
  const writeClip = async (text: string, title: string, chosen: string[]): Promise<SaveOutcome | null> => {
    const trimmed = title.trim();
    const answer = await run<{ outcome?: string; clip?: ClipListItem | null }>("clip_write", { text, title: trimmed === "" ? null : trimmed, collections: chosen }, "new-clip");
    if (answer === undefined) return null;
    const outcome = answer?.outcome ?? null;
    const made = answer?.clip;
    if (made && typeof made.id === "string") {
      resetFilters();
      const v = latest.current.view;
      if ((v.kind === "collection" && !chosen.includes(v.id)) || v.kind === "target" || v.kind === "targets" || v.kind === "form") go({ kind: "saved" });
      setSelectedId(made.id);
      setWrittenClip(made);
      setNewClipOpen(false);
      setNewClipInput(null);
      focusQuietly(listRef.current);
      if (outcome === "masked") toasts.showKey("toast.editSavedMasked");
      else toasts.showKey("library.toast.created");
    }
    return outcome;
  };
  const setAssignments = async (clip: ClipListItem, assignments: Record<string, unknown>[]): Promise<boolean> => {
    setBusyClip(clip.id);
    const ok = await run<boolean>("clip_set_assignments", { id: clip.id, assignments }, "app-assignments");
    if (ok !== true) setBusyClip(null);
    return ok === true;
  };
  const beginPick = async (clip: ClipListItem) => {
    pickingClip.current = clip;
    const ok = await bridge.invoke<boolean>("field_pick_begin", { id: clip.id }).catch(() => false);
    if (ok !== true) toasts.showError("library.toast.fieldPickFailed");
  };
  const focusPickButton = () => requestAnimationFrame(() => focusQuietly(pickButton.current));
  const discardPick = (pick: string) => void bridge.invoke("field_pick_discard", { pick }).catch(() => undefined);
  const pickAgain = async (picked: PickedField) => {
    setPickDialog(null);
    const again = await bridge.invoke<boolean>("field_pick_again", { pick: picked.pick }).catch(() => false);
    if (again === true) return;
    const begun = picked.clipId ? await bridge.invoke<boolean>("field_pick_begin", { id: picked.clipId }).catch(() => false) : false;
    if (begun !== true) toasts.showError("library.toast.fieldPickFailed");
  };
  const assignPicked = async (picked: PickedField, immediately: boolean, name: string | null) => {
    setPickDialog(null);
    const clip = selectedClip?.id === picked.clipId ? selectedClip : pickingClip.current?.id === picked.clipId ? pickingClip.current : null;
    if (!clip) {
      discardPick(picked.pick);
      return toasts.showError("library.toast.actionFailed", undefined, "field-pick");
    }
    const list = [...clip.assignments.map(writeForm), { target: { kind: "field", pick: picked.pick, previewImmediately: immediately, name }, schedule: null }];
    setBusyClip(clip.id);
    const ok = await run<boolean>("clip_set_assignments", { id: clip.id, assignments: list }, "app-assignments");
    if (ok === undefined) return setBusyClip(null);
    if (ok !== true) {
      setBusyClip(null);
      toasts.showError("library.toast.fieldPickExpired");
      return focusPickButton();
    }
    fieldsBefore.current = { id: clip.id, count: clip.assignments.filter((a) => a.target.kind === "field").length };
    toasts.showKey("library.toast.assigned", { name: fieldLongTitle(pickedAsField(picked, name), t) });
  };
  const chooseForPick = async (pick: string, clip: ClipListItem) => {
    setPickDialog(null);
    const answer = await bridge.invoke<PickedField & { kind?: string }>("field_pick_choose", { pick, id: clip.id }).catch(() => null);
    if (!answer || answer.kind !== "picked") return toasts.showError("library.toast.fieldPickExpired");
    pickingClip.current = clip;
    setPickDialog({ kind: "picked", picked: answer });
  };
  const assignToPlace = async (clip: ClipListItem) => {
    setPickDialog(null);
    if (view.kind !== "target") return;
    const before = clip.assignments.map(writeForm);
    const target = place?.target ?? (view.key.startsWith("site:") ? { kind: "site", domain: view.key.slice(5) } : null);
    if (!target) return;
    if (await setAssignments(clip, [...before, { target: writeForm({ id: "", target: target as AssignmentTarget, schedule: null }).target, schedule: null }]))
      undoToast({ key: "library.toast.assigned", args: { name: placeName } }, 5000, () => void setAssignments(clip, before).then((back) => back && toasts.showKey("library.toast.undone")));
  };
  // The clip as the list now shows it: a refresh while a dialog was open may have changed its list.
  const currentClip = (clip: ClipListItem) => (selectedClip?.id === clip.id ? selectedClip : clip);
  const applyAssignment = async (opened: ClipListItem, editing: ClipAssignment | null, result: AssignResult) => {
    setPickDialog(null);
    const clip = currentClip(opened);
    const written = {
      ...(editing ? { id: editing.id } : {}),
      target: writeForm({ id: "", target: result.target, schedule: null }).target,
      schedule: result.schedule,
      ...(result.quickTransform ? { quickTransform: result.quickTransform } : {}),
    };
    const list = editing ? clip.assignments.map((a) => (a.id === editing.id ? written : writeForm(a))) : [...clip.assignments.map(writeForm), written];
    if (!(await setAssignments(clip, list))) return;
    if (editing) toasts.showKey("library.toast.assignmentChanged");
    else toasts.showKey("library.toast.assigned", { name: targetLabel(result.target, t) });
  };
  const applyFieldEdit = async (opened: ClipListItem, field: ClipAssignment, edit: FieldEdit) => {
    setPickDialog(null);
    const clip = currentClip(opened);
    const list = clip.assignments.map((a) =>
      a.id === field.id ? { ...writeForm(a), target: { kind: "field", previewImmediately: edit.immediately, name: edit.name }, schedule: edit.schedule } : writeForm(a),
    );
    if (await setAssignments(clip, list)) toasts.showKey("library.toast.assignmentChanged");
  };
  const detailsActions: DetailsActions = {
    copy: (clip) => void copy(clip),
    save: (clip) => {
      setTitleFocusFor(clip.id);
      void setSaved([clip.id], true);
    },
    unsave: (clip) => requestUnsave([clip.id]),
    edit: () => setEditing(true),
    pin: (clip) => void pin(clip),
    remove: (clip) => requestDelete([clip.id]),
    menuAction: (id, clip) => clipAction(id, clip),
    clipMenu: (clip, x, y) => rowMenu.openAt({ kind: "clip", clip }, x, y),
    unmask: (clip) => void unmask(clip),
    setTitle: (clip, title) => void run("clip_set_title", { id: clip.id, title }, "saved-clips"),
    setCollections: (clip, list) => {
      setBusyClip(clip.id);
      void run("clip_set_collections", { id: clip.id, collections: list }, "collections").then((answer) => answer === undefined && setBusyClip(null));
    },
    setTrigger: (clip, trigger, ignoreCase) => void setTrigger(clip, trigger, ignoreCase),
    setQuickTransform: (clip, transform) => void run("clip_set_quick_transform", { id: clip.id, transform }, "quick-transform"),
    transformToNewClip: (clip, transform) => void transformToNewClip(clip, transform),
    openSettings: (intent) => onOpenSettings("keys", intent),
    assign: (clip, assignment) => setPickDialog({ kind: "assign", clip, editing: assignment }),
    unassign: (clip, gone) => {
      const before = clip.assignments.map(writeForm);
      const after = clip.assignments.filter((a) => a.id !== gone.id).map(writeForm);
      void setAssignments(clip, after).then((ok) => {
        if (!ok) return;
        const field = gone.target.kind === "field";
        const mayChange = assignmentsAllowed && (!field || !managed.includes("disableFieldAssignments"));
        if (!mayChange) return toasts.showKey("library.toast.unassigned");
        undoToast({ key: "library.toast.unassigned" }, 5000, () => void setAssignments(clip, before).then((back) => back && toasts.showKey("library.toast.undone")));
      });
    },
    pickField: (clip) => void beginPick(clip),
    setFieldPreview: (clip, field, on) => {
      const list = clip.assignments.map((a) => (a.id === field.id && a.target.kind === "field" ? writeForm({ ...a, target: { ...a.target, previewImmediately: on } }) : writeForm(a)));
      void setAssignments(clip, list);
    },
    editField: (clip, assignment) => assignment.target.kind === "field" && setPickDialog({ kind: "fieldEdit", clip, assignment: assignment as ClipAssignment & { target: FieldTarget } }),
  };
  type MenuTarget = { kind: "clip"; clip: ClipListItem } | { kind: "ticked"; ids: string[] } | { kind: "fields"; keys: string[] };
  const rowMenu = useMenu<MenuTarget>(
    (target) =>
      target.kind === "fields"
        ? fieldMenu(target.keys.map((k) => formRows?.find((r) => r.key === k)).filter((r): r is SlotRow => r !== undefined), formRows?.length ?? 0, menuContext, t)
        : target.kind === "clip"
          ? clipMenu(target.clip, menuContext, t)
          : tickedMenu(displayed.filter((c) => target.ids.includes(c.id)), menuContext, t),
    (id, target) => (target.kind === "fields" ? fieldAction(id, target.keys) : target.kind === "clip" ? clipAction(id, target.clip) : tickedAction(id, target.ids)),
    t("library.menu.label"),
  );
  const menuTargetFor = (key: string): MenuTarget | null => {
    if (formRows) return { kind: "fields", keys: tickedSet.has(key) && ticked.length > 0 ? rowKeys.filter((k) => tickedSet.has(k)) : [key] };
    if (tickedSet.has(key) && ticked.length > 0) return { kind: "ticked", ids: rowKeys.filter((k) => tickedSet.has(k)) };
    const clip = displayed.find((c) => c.id === key);
    return clip ? { kind: "clip", clip } : null;
  };

  // --- Keyboard ------------------------------------------------------------------------------
  const placeholderShown = useRef(false);
  const onListKey = (e: ReactKeyboardEvent<HTMLElement> | KeyboardEvent) => {
    const native = "nativeEvent" in e ? e.nativeEvent : e;
    const ctrl = native.ctrlKey || native.metaKey;
    const handled = () => {
      native.preventDefault();
      native.stopPropagation();
    };
    const key = native.key;
    if (placeholderShown.current) {
      if (key === "Escape" && ticked.length > 0) {
        handled();
        setTicks([]);
      } else if (ctrl && native.code === "KeyA") {
        handled();
        setTicks([]);
      }
      return;
    }
    const gallery = mode === "gallery";
    const step = gallery ? columns : 1;
    if (isContextKey(native)) {
      handled();
      const first = ticked.length > 0 ? rowKeys.find((k) => tickedSet.has(k)) : selectedKey;
      if (!first) return;
      const target = menuTargetFor(first);
      const element = document.getElementById(rowId(first));
      if (target && element) {
        select(first);
        rowMenu.openUnder(target, element);
      }
      return;
    }
    if (formRows && native.altKey && !ctrl && !native.shiftKey && (key === "ArrowUp" || key === "ArrowDown")) {
      handled();
      moveFields(null, key === "ArrowUp" ? -1 : 1);
      return;
    }
    if (formRows && key === "Delete" && !ctrl && !native.altKey && !native.shiftKey) {
      handled();
      removeFields(ticked.length > 0 ? rowKeys.filter((k) => tickedSet.has(k)) : selectedKey ? [selectedKey] : []);
      return;
    }
    if (native.altKey) return;
    if (native.shiftKey && !ctrl && (key === "ArrowDown" || key === "ArrowUp" || key === "Home" || key === "End")) {
      handled();
      const delta = key === "ArrowDown" ? step : key === "ArrowUp" ? -step : key === "Home" ? -rowKeys.length : rowKeys.length;
      applySelection(extendSelection(rowKeys, selection(), delta));
      return;
    }
    if (ctrl) {
      if (native.code === "KeyA" && !native.shiftKey) {
        handled();
        setTicks([...rowKeys]);
      } else if (native.code === "KeyC" && !native.shiftKey && selectedClip) {
        handled();
        void copy(selectedClip);
      } else if (native.code === "KeyP" && !native.shiftKey && selectedClip) {
        handled();
        void pin(selectedClip);
      } else if (native.code === "KeyA" && native.shiftKey && view.kind === "target" && resultPlace === view.key && assignmentsAllowed && !native.repeat) {
        handled();
        if (selectedClip && assignedToPlace(selectedClip, view.key)) toasts.announceKey("library.place.alreadyAssigned", { name: placeName });
      }
      return;
    }
    if (native.shiftKey) return;
    const list = listRef.current;
    const page = () => pageSize(list?.clientHeight ?? 0, list?.querySelector(".library-row, .clip-tile") ? (gallery ? 150 : kRowHeight) : 0, gallery ? columns : 1);
    switch (key) {
      case "ArrowDown":
        handled();
        return move(step);
      case "ArrowUp":
        handled();
        return move(-step);
      case "ArrowRight":
      case "ArrowLeft":
        if (!gallery) return;
        handled();
        return move(key === "ArrowRight" ? 1 : -1);
      case "Home":
        handled();
        anchor.current = null;
        return select(rowKeys[0] ?? null);
      case "End":
        handled();
        anchor.current = null;
        return select(rowKeys[rowKeys.length - 1] ?? null);
      case "PageDown":
        handled();
        return move(page());
      case "PageUp":
        handled();
        return move(-page());
      case " ":
        handled();
        if (selectedKey) setTicks(tickedSet.has(selectedKey) ? ticked.filter((k) => k !== selectedKey) : [...ticked, selectedKey]);
        return;
      case "Enter":
        handled();
        if (selectedClip) void copy(selectedClip);
        return;
      case "F2":
        handled();
        if (selectedClip && editable(selectedClip)) setEditing(true);
        return;
      case "Delete":
        handled();
        if (ticked.length > 0) requestDelete(rowKeys.filter((k) => tickedSet.has(k)));
        else if (selectedKey) requestDelete([selectedKey]);
        return;
      case "Escape":
        if (ticked.length === 0) return;
        handled();
        return setTicks([]);
    }
  };
  const onListKeyRef = useRef(onListKey);
  onListKeyRef.current = onListKey;

  // Window-wide keys while the library is shown: arrows from outside the list, Ctrl+F, Ctrl+Z.
  useEffect(() => {
    if (!shown) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const ctrl = e.ctrlKey && !e.altKey && !e.metaKey;
      if (ctrl && !e.shiftKey && e.code === "KeyF") {
        if (modalOpen() || rowMenu.isOpen()) return;
        e.preventDefault();
        searchRef.current?.focus();
        searchRef.current?.select();
        return;
      }
      const undoKey = ctrl && ((e.code === "KeyZ" && !e.shiftKey) || e.code === "KeyY" || (e.code === "KeyZ" && e.shiftKey));
      if (undoKey) {
        if (isTyping(e.target) && (e.target as HTMLElement).closest("input, textarea, [contenteditable]")) return;
        e.preventDefault();
        if (e.code !== "KeyZ" || e.shiftKey || modalOpen() || rowMenu.isOpen()) return;
        const offer = undoOffer.current;
        if (offer && offer.toast === currentToastRef.current) offer.run();
        return;
      }
      const arrows = ["ArrowUp", "ArrowDown", "Home", "End", ...(mode === "gallery" ? ["ArrowLeft", "ArrowRight"] : [])];
      if (!arrows.includes(e.key) || e.ctrlKey || e.altKey || e.metaKey || view.kind === "targets") return;
      const list = listRef.current;
      if (!list || list.contains(e.target as Node) || isTyping(e.target) || modalOpen() || rowMenu.isOpen()) return;
      if (e.target instanceof HTMLElement && e.target.closest(".library-nav, .ctx-menu")) return;
      focusQuietly(list);
      onListKeyRef.current(e);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shown, mode, view.kind, rowMenu]);
  // Ctrl+N belongs to the new-clip pane anywhere in the window, never to the web view.
  const openNewClip = () => {
    if (latest.current.view.kind === "targets") {
      setSearchText("");
      go({ kind: "saved" });
    }
    setEditing(false);
    setNewClipOpen(true);
    onShow();
  };
  const openNewClipRef = useRef(openNewClip);
  openNewClipRef.current = openNewClip;
  const editingRef = useRef(editing);
  editingRef.current = editing;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.code !== "KeyN" || !e.ctrlKey || e.altKey || e.shiftKey || e.metaKey) return;
      e.preventDefault();
      if (modalOpen() || editingRef.current) return;
      openNewClipRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  const currentToastRef = useRef(currentToast);
  currentToastRef.current = currentToast;

  useEffect(() => {
    if (!shown) rowMenu.close();
  }, [shown, rowMenu]);

  // --- The list's handlers, stable for the rows ---------------------------------------------
  const handlers = useRef<ListHandlers>(null!);
  handlers.current = {
    onSelect: (key: string, how: SelectMode) => {
      if (how === "plain") {
        anchor.current = null;
        select(key);
      } else applySelection(clickRow(rowKeys, selection(), key, how));
    },
    onCheck: (key: string) => {
      const next = tickedSet.has(key) ? ticked.filter((k) => k !== key) : [...ticked, key];
      setTicks(next);
    },
    onOpen: (key: string) => {
      const clip = formRows ? formRows.find((r) => r.key === key)?.clip : displayed.find((c) => c.id === key);
      if (clip) void copy(clip);
    },
    dragPayload: (key: string): DragPayload => {
      if (formRows) {
        const keys = draggedKeys(rowKeys, ticked, key);
        const those = keys.flatMap((k) => formRows.find((r) => r.key === k)?.clip ?? []);
        return { ids: those.map((c) => c.id), slots: keys, text: those.filter((c) => !c.masked && c.kind !== "image").map((c) => clipText(c)).join("\n\n"), label: keys.length > 1 ? String(keys.length) : (those[0] ? clipTitle(those[0], t) : t("library.form.missing")) };
      }
      const ids = draggedKeys(rowKeys, ticked, key);
      const those = ids.map((id) => displayed.find((c) => c.id === id)).filter((c): c is ClipListItem => c !== undefined);
      const text = those
        .filter((c) => !c.masked && c.kind !== "image")
        .map((c) => clipText(c))
        .join("\n\n");
      const clip = those[0];
      const label = ids.length > 1 ? String(ids.length) : clip ? (clip.title ?? (clip.masked ? maskedLabel(clip, t) : clip.preview)).trim() : "";
      return { ids, text, label };
    },
    onRowMenu: (key: string, x: number, y: number) => {
      const target = menuTargetFor(key);
      if (!target) return;
      select(key);
      focusQuietly(listRef.current);
      rowMenu.openAt(target, x, y);
    },
    onEndReached: () => {
      if (hasMore) void loadMore();
    },
  };
  const onColumns = useCallback((n: number) => setColumns(n), []);

  // --- Navigation actions -------------------------------------------------------------------
  const navActions = {
    go,
    newClip: () => openNewClip(),
    clearHistory: () => setDialog({ kind: "clearHistory" }),
    create: async (kind: NavKind, name: string): Promise<string | null> => {
      if (kind === "form") {
        const form = await run<{ id?: unknown }>("form_create", { name }, "forms");
        if (form && typeof form.id === "string") {
          readForms();
          go({ kind: "form", id: form.id });
          setFocusTitle(true);
        }
        return null;
      }
      const made = await run<{ id: string; name: string; count: number }>("collection_create", { name }, "collections");
      if (!made || typeof made.id !== "string") return null;
      setCollections((list) => (list && !list.some((c) => c.id === made.id) ? [...list, { ...made, count: made.count ?? 0, places: emptyPlaces }] : list));
      readCollections();
      go({ kind: "collection", id: made.id });
      return made.id;
    },
    rename: (kind: NavKind, id: string, name: string) => void run(kind === "collection" ? "collection_rename" : "form_rename", { id, name }, kind === "collection" ? "collections" : "forms"),
    move: (kind: NavKind, id: string, direction: "up" | "down") => {
      const ids = (kind === "collection" ? collectionList : formList).map((e) => e.id);
      const before = moveBefore(ids, id, direction);
      if (before !== undefined) void run(kind === "collection" ? "collection_move" : "form_move", { id, before }, kind === "collection" ? "collections" : "forms");
    },
    moveBefore: (kind: NavKind, id: string, before: string) => void run(kind === "collection" ? "collection_move" : "form_move", { id, before }, kind === "collection" ? "collections" : "forms"),
    remove: (kind: NavKind, id: string) => {
      const entry = (kind === "collection" ? collectionList : formList).find((e) => e.id === id);
      if (entry) setDialog(kind === "collection" ? { kind: "deleteCollection", id, name: entry.name } : { kind: "deleteForm", id, name: entry.name });
    },
    places: (kind: NavKind, id: string) => {
      const entry = (kind === "collection" ? collectionList : formList).find((e) => e.id === id);
      if (entry) setDialog({ kind: "places", of: kind, id, name: entry.name, places: entry.places });
    },
    queueForm: (id: string) => void queueForm(id),
    dropClips: (where: { kind: "saved" } | { kind: NavKind; id: string }, ids: string[]) => {
      if (where.kind === "saved") void setSaved(ids, true);
      else if (where.kind === "collection") void collect(ids, where.id);
      else void addToForm(ids, where.id);
    },
  };

  const confirmDialog = async () => {
    const open = dialog;
    setDialog(null);
    if (!open) return;
    if (open.kind === "unsave") void setSaved(open.ids, false);
    else if (open.kind === "deleteSaved") void deleteClips(open.ids);
    else if (open.kind === "clearHistory") void clearHistory();
    else if (open.kind === "deleteCollection") {
      if ((await run("collection_delete", { id: open.id }, "collections")) === undefined) return;
      if (view.kind === "collection" && view.id === open.id) go({ kind: "saved" });
      toasts.showKey("library.toast.collectionDeleted", { name: open.name });
    } else if (open.kind === "deleteForm") {
      if ((await run("form_delete", { id: open.id }, "forms")) === undefined) return;
      if (view.kind === "form" && view.id === open.id) go({ kind: "saved" });
      toasts.showKey("library.toast.formDeleted", { name: open.name });
    }
  };
  const savePlaces = async (open: Extract<DialogState, { kind: "places" }>, chosen: PlaceTargets) => {
    setDialog(null);
    const ok = await run<boolean>(open.of === "collection" ? "collection_set_places" : "form_set_places", { id: open.id, places: chosen }, "show-in-popup");
    if (ok === undefined) return;
    // A form that went meanwhile is said; a collection's false answer says nothing.
    if (ok !== true) return open.of === "form" ? fail("show-in-popup") : undefined;
    if (open.of === "form") readForms();
    if (chosen.everywhere || chosen.targets.length > 0) toasts.showKey("library.toast.folderPlacesSaved", { name: open.name });
    else toasts.showKey("library.toast.folderPlacesOff", { name: open.name });
  };

  // --- Drawing -------------------------------------------------------------------------------
  const collection = view.kind === "collection" ? collectionList.find((c) => c.id === view.id) : undefined;
  const form = view.kind === "form" ? formList.find((f) => f.id === view.id) : undefined;
  const title =
    view.kind === "history"
      ? t("library.nav.history")
      : view.kind === "saved"
        ? t("library.nav.saved")
        : view.kind === "targets"
          ? t("library.nav.targets")
          : view.kind === "collection"
            ? (collection?.name ?? "")
            : view.kind === "form"
              ? (form?.name ?? "")
              : placeName;
  const headHelp = { history: "history", saved: "saved-clips", collection: "collections", targets: "places", target: "places", form: "forms" }[view.kind];
  const stackPlaces = collection?.places ?? (form && assignmentsAllowed ? form.places : undefined);

  let total: number | null = null;
  if (filtersActive) total = hasMore ? null : displayed.length;
  else if (view.kind === "history") total = counts?.total ?? null;
  else if (view.kind === "saved") total = counts?.saved ?? null;
  else if (view.kind === "collection") total = collection?.count ?? null;
  else if (view.kind === "target") total = place?.count ?? (places ? 0 : null);

  let placeholder: ReactNode = null;
  const resetFilters = () => {
    setSearchText("");
    setSource("");
    setPeriod("any");
    setKind("any");
  };
  const retryButton = (retry: () => void) => (
    <div className="library-empty__actions">
      <ErrorHelpButton mark="export-log" />
      <Button onClick={retry}>{t("library.retry")}</Button>
    </div>
  );
  if (view.kind === "form") placeholder = rowKeys.length === 0 ? <p className="library-empty">{openForm ? t("library.form.empty") : t("library.loading")}</p> : null;
  else if (clips === null && !loadFailed) placeholder = <p className="library-empty">{t("library.loading")}</p>;
  else if (displayed.length === 0 && loadFailed)
    placeholder = (
      <div className="library-empty">
        <p>{t("library.loadError")}</p>
        {retryButton(() => void loadFirst(kPage))}
      </div>
    );
  else if (displayed.length === 0)
    placeholder = filtersActive ? (
      <div className="library-empty">
        <p>{t("library.emptyFiltered")}</p>
        <Button onClick={resetFilters}>{t("library.resetFilters")}</Button>
      </div>
    ) : (
      <p className="library-empty">{t("library.empty")}</p>
    );
  placeholderShown.current = placeholder !== null;
  let detailsPlaceholder: DetailsPlaceholder | null = null;
  if (selectedRow && !selectedRow.clip) detailsPlaceholder = selectedRow.loading ? "loading" : "missing";
  else if (formRows && formRows.length === 0) detailsPlaceholder = "blank";
  else if (counts !== null && counts.total === 0) detailsPlaceholder = "none";
  else if (clips !== null && displayed.length === 0) detailsPlaceholder = "blank";

  const count = countText(ticked.length, formRows ? formRows.length : displayed.length, formRows ? formRows.length : total, view.kind === "form");
  const allTicked = rowKeys.length > 0 && rowKeys.every((k) => tickedSet.has(k));
  const someTicked = ticked.length > 0 && !allTicked;
  const nothingToClear = rowKeys.length === 0 || (counts !== null && counts.total <= counts.saved);
  const everySaved = tickedClips.length > 0 && tickedClips.every((c) => c.saved);
  const tickedIds = rowKeys.filter((k) => tickedSet.has(k));

  const head = (
    <div className="library-list-head">
      {rowKeys.length > 0 && placeholder === null && (
        <SelectAll
          checked={allTicked}
          mixed={someTicked}
          label={t("library.bulk.all")}
          onChange={() => setTicks(allTicked ? [] : [...rowKeys])}
        />
      )}
      <span className="library-list-head__count">{t(count.key, count.args)}</span>
      <span className="library-list-head__gap" />
      {view.kind === "target" && ticked.length === 0 && (
        <Button
          variant="subtle"
          size={28}
          className="library-list-head__add"
          aria-disabled={!assignmentsAllowed || undefined}
          title={assignmentsAllowed ? undefined : t("common.unavailable")}
          onClick={() => assignmentsAllowed && setPickDialog({ kind: "place" })}
        >
          {t("library.placeChoose.button")}
        </Button>
      )}
      {view.kind === "history" && ticked.length === 0 && (
        <Button
          variant="subtle"
          className="library-clear"
          aria-disabled={nothingToClear || undefined}
          title={nothingToClear ? t("library.clearHistory.nothing") : undefined}
          onClick={() => !nothingToClear && setDialog({ kind: "clearHistory" })}
        >
          {t("library.clearHistory.button")}
        </Button>
      )}
      {formRows && openForm && (
        <FormToolbars
          form={openForm}
          forms={formList}
          rows={formRows}
          selected={selectedRow}
          ticked={tickedIds}
          onAdd={(ids, formId) => void addToForm(ids, formId)}
          onMove={(keys, direction) => moveFields(keys, direction)}
          onRemove={(keys) => removeFields(keys)}
          onQueue={() => void queueForm(openForm.id)}
          listRef={listRef}
        />
      )}
      {ticked.length > 0 && !formRows && (
        <div className="library-bulk" role="toolbar" aria-label={t("library.bulk.label")} data-help-area="several-clips">
          <Button variant="icon" size={28} aria-pressed={everySaved} title={everySaved ? t("library.menu.unsave") : t("library.bulk.save")} aria-label={everySaved ? t("library.menu.unsave") : t("library.bulk.save")} onClick={() => (everySaved ? requestUnsave(tickedIds) : void setSaved(tickedIds, true))}>
            <StarIcon size={16} filled={everySaved} />
          </Button>
          <MenuButton
            label={t("library.bulk.collect")}
            tooltip={t("library.bulk.collect")}
            icon={<FolderIcon size={16} />}
            items={collectionList.map((c) => ({ id: c.id, label: c.name }))}
            disabled={collectionList.length === 0}
            disabledReason={t("library.bulk.noCollection")}
            onPick={(id) => void collect(tickedIds, id)}
          />
          <MenuButton
            label={t("library.bulk.form")}
            tooltip={t("library.bulk.form")}
            icon={<FormIcon size={16} />}
            items={formList.map((f) => ({ id: f.id, label: f.name }))}
            disabled={formList.length === 0}
            disabledReason={t("library.bulk.noForm")}
            onPick={(id) => void addToForm(tickedIds, id)}
          />
          <Button variant="icon" size={28} title={t("library.bulk.delete")} aria-label={t("library.bulk.delete")} onClick={() => requestDelete(tickedIds)}>
            <TrashIcon size={16} />
          </Button>
          <MenuButton label={t("library.menu.label")} icon={<MoreIcon size={16} />} tooltip={t("library.menu.label")} items={[{ id: "queue", label: t("library.menu.queue") }]} onPick={() => void queue(tickedIds)} />
        </div>
      )}
    </div>
  );

  const searchField = view.kind !== "form" && (
    <div className="library-search">
      <ClearableField
        ref={searchRef}
        wrapperClassName="library-search__field"
        before={<MagnifierIcon size={14} className="library-search__icon" />}
        value={searchText}
        placeholder={view.kind === "targets" ? t("library.tiles.search") : t("library.search")}
        aria-label={view.kind === "targets" ? t("library.tiles.search") : t("library.search")}
        aria-describedby={writtenOutside ? "library-written-name" : undefined}
        onChange={(e) => setSearchText(e.target.value)}
        onClear={() => setSearchText("")}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey || view.kind === "targets") return;
          if ((e.key === "ArrowDown" || e.key === "Enter") && rowKeys.length > 0 && !placeholderShown.current) {
            e.preventDefault();
            select(rowKeys[0]);
            focusQuietly(listRef.current);
          } else if (e.key === "ArrowUp") {
            e.preventDefault();
            move(-1);
          }
        }}
      />
      {writtenOutside && (
        <span id="library-written-name" hidden>
          {clipTitle(writtenClip, t)}
        </span>
      )}
      {view.kind !== "targets" && (
        <FilterPanel
          open={filtersOpen}
          onOpenChange={setFiltersOpen}
          values={{ period, kind, sort, view: mode } satisfies FilterValues}
          onChange={(patch) => {
            if (patch.period) setPeriod(patch.period);
            if (patch.kind) setKind(patch.kind);
            if (patch.sort) setSort(patch.sort);
            if (patch.view) {
              setModeOverride(patch.view);
              if (settingsView.view?.settings.libraryView !== patch.view) void settingsView.update({ libraryView: patch.view });
            }
          }}
          activeCount={filterCount}
          onReset={() => {
            setSource("");
            setPeriod("any");
            setKind("any");
          }}
          source={view.kind === "history" || view.kind === "saved" ? <SourceSelect sources={sources} value={source} onChange={setSource} /> : undefined}
          withSortAndView
        />
      )}
    </div>
  );

  const navReady = (collections !== null && forms !== null && places !== null) || readyTimeout;
  const wide = view.kind === "targets";
  return (
    <TargetBrowserContext.Provider value={defaultBrowser}>
      <div ref={setBodyElement} className={wide ? "library-view library-body library-body--wide" : "library-view library-body"} hidden={!shown}>
        <LibraryNav
          view={view}
          counts={counts}
          collections={collectionList}
          forms={formList}
          places={assignedPlaces}
          canAssign={assignmentsAllowed}
          ready={navReady}
          canClear={counts === null || counts.total > counts.saved}
          actions={navActions}
          footer={
            <>
              {shown && <UpdateCard />}
              <button type="button" className="nav-item library-nav__settings" onClick={() => onOpenSettings()}>
                <span className="nav-item__indicator" aria-hidden="true" />
                <span className="nav-item__icon" aria-hidden="true">
                  <GearIcon size={16} />
                </span>
                <span className="nav-item__title">{t("library.nav.settings")}</span>
              </button>
            </>
          }
        />
        <main className="library-main" data-help-area={view.kind === "form" ? "forms" : view.kind === "targets" ? "places" : "clip-list"}>
          <header className="library-head" data-help-area={headHelp}>
            {view.kind === "target" && place && <TargetIcon target={place.target} size={28} />}
            <h1 className="settings-page__title library-title" id="library-title" tabIndex={-1}>
              {title}
            </h1>
            {stackPlaces && (stackPlaces.everywhere || stackPlaces.targets.length > 0) && (
              <PlaceStack
                places={stackPlaces}
                spread={dialog?.kind === "places"}
                onOpen={() => (collection ? navActions.places("collection", collection.id) : form && navActions.places("form", form.id))}
              />
            )}
          </header>
          {searchField}
          {view.kind === "targets" ? (
            <PlaceTiles places={places} search={searchText} assignmentsAllowed={assignmentsAllowed} onOpen={(key) => {
              go({ kind: "target", key });
              setFocusListOnLoad(true);
            }} onReset={() => setSearchText("")} />
          ) : (
            <LibraryListPane
              head={head}
              clips={displayed}
              mode={mode}
              selectedKey={selectedKey}
              ticked={tickedSet}
              now={now}
              collectionNames={collectionNames}
              label={title}
              labelledBy="library-title"
              placeholder={placeholder}
              banner={
                loadFailed && displayed.length > 0 ? (
                  <Banner role="alert" action={<Button onClick={fullReload}>{t("library.retry")}</Button>}>
                    {t("library.loadError")}
                  </Banner>
                ) : null
              }
              hasMore={hasMore}
              endKey={endKey}
              handlers={handlers}
              onKeyDown={onListKey}
              onColumns={onColumns}
              listRef={listRef}
              slots={formRows ?? undefined}
              onSlotDrop={dropFields}
            />
          )}
          {rowMenu.menu}
        </main>
        {!wide && newClipOpen && (
          <NewClipPane
            collections={collectionList}
            input={newClipInput ?? { title: "", text: "", chosen: view.kind === "collection" ? [view.id] : [] }}
            onInput={setNewClipInput}
            save={writeClip}
            cancel={() => {
              setNewClipInput(null);
              setNewClipOpen(false);
              focusQuietly(listRef.current);
            }}
          />
        )}
        {!wide && !newClipOpen && (
          <DetailsPane
            clip={selectedClip}
            placeholder={detailsPlaceholder}
            collections={collectionList}
            now={now}
            busy={selectedClip !== null && busyClip === selectedClip.id}
            unmasking={unmaskingNow}
            transformRequest={transformRequest}
            focusTitle={selectedClip !== null && selectedClip.saved && titleFocusFor === selectedClip.id}
            onTitleFocused={() => setTitleFocusFor(null)}
            editButton={(element) => {
              editButton.current = element;
            }}
            pickButton={(element) => {
              pickButton.current = element;
            }}
            actions={detailsActions}
          />
        )}
        {editing && selectedClip && editable(selectedClip) && bodyElement && (
          <ClipEditor
            key={selectedClip.id}
            clip={selectedClip}
            host={bodyElement}
            save={saveText}
            close={closeEditor}
            loadFirstVersion={selectedClip.edited && !selectedClip.masked ? () => bridge.invoke<string | null>("clip_original", { id: selectedClip.id }).then((v) => (typeof v === "string" ? v : null), () => null) : undefined}
            restore={() => {
              const clip = selectedClip;
              closeEditor();
              void restoreOriginal(clip);
              requestAnimationFrame(() => focusQuietly(editButton.current));
            }}
            hiddenTransforms={stringList(settingsView.view?.settings.hiddenTransforms)}
            pinnedTransforms={stringList(settingsView.view?.settings.pinnedTransforms)}
          />
        )}
        {pickDialog?.kind === "picked" && (
          <FieldPickDialog
            picked={pickDialog.picked}
            onAssign={(immediately, name) => void assignPicked(pickDialog.picked, immediately, name)}
            onAgain={() => void pickAgain(pickDialog.picked)}
            onDiscard={() => {
              discardPick(pickDialog.picked.pick);
              setPickDialog(null);
            }}
          />
        )}
        {pickDialog?.kind === "choose" && (
          <ClipChooser
            title={t("library.fieldChoose.title")}
            confirmLabel={t("library.fieldChoose.next")}
            textOnly
            onChoose={(clip) => void chooseForPick(pickDialog.pick, clip)}
            onCancel={() => {
              discardPick(pickDialog.pick);
              setPickDialog(null);
            }}
          />
        )}
        {pickDialog?.kind === "place" && view.kind === "target" && (
          <ClipChooser
            title={t("library.placeChoose.title", { place: placeName })}
            confirmLabel={t("library.place.assign")}
            textOnly={false}
            leaveOut={(clip) => assignedToPlace(clip, view.key)}
            onChoose={(clip) => void assignToPlace(clip)}
            onCancel={() => setPickDialog(null)}
          />
        )}
        {pickDialog?.kind === "assign" && (
          <AssignDialog
            editing={pickDialog.editing}
            taken={new Set(pickDialog.clip.assignments.filter((a) => a.target.kind !== "field" && a.id !== pickDialog.editing?.id).map((a) => targetKey(a.target)))}
            remindersOff={settingsView.view?.settings.scheduleReminders === false}
            quick={{ kind: pickDialog.clip.kind, current: pickDialog.clip.quickTransform ?? defaultQuickTransform(pickDialog.clip.kind, settingsView.view?.settings.quickTransforms) }}
            onCancel={() => setPickDialog(null)}
            onConfirm={(result) => void applyAssignment(pickDialog.clip, pickDialog.editing, result)}
          />
        )}
        {pickDialog?.kind === "fieldEdit" && (
          <FieldEditDialog
            field={pickDialog.assignment.target}
            schedule={pickDialog.assignment.schedule}
            remindersOff={settingsView.view?.settings.scheduleReminders === false}
            onCancel={() => setPickDialog(null)}
            onApply={(edit) => void applyFieldEdit(pickDialog.clip, pickDialog.assignment, edit)}
          />
        )}
        {dialog && dialog.kind !== "places" && <LibraryConfirm dialog={dialog} onConfirm={confirmDialog} onCancel={() => setDialog(null)} />}
        {dialog?.kind === "places" && <FolderPlacesDialog name={dialog.name} places={dialog.places} onCancel={() => setDialog(null)} onSave={(chosen) => void savePlaces(dialog, chosen)} />}
      </div>
    </TargetBrowserContext.Provider>
  );
}

function SelectAll({ checked, mixed, label, onChange }: { checked: boolean; mixed: boolean; label: string; onChange(): void }) {
  const box = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    if (box.current) box.current.indeterminate = mixed;
  }, [mixed]);
  return <input ref={box} type="checkbox" className="library-row__check library-select-all" checked={checked} title={label} aria-label={label} onChange={onChange} />;
}

function LibraryConfirm({ dialog, onConfirm, onCancel }: { dialog: Exclude<DialogState, { kind: "places" }>; onConfirm(): void; onCancel(): void }) {
  const t = useTranslator();
  const text = (key: TextKey, args?: TextArgs) => t(key, args);
  switch (dialog.kind) {
    case "unsave":
      return <ConfirmDialog title={text("library.unsave.title")} help="saved-clips" confirmLabel={text("library.unsave.confirm")} text={lossesText(dialog.losses, t)} onConfirm={onConfirm} onCancel={onCancel} />;
    case "deleteSaved": {
      const single = dialog.ids.length === 1;
      const body = single ? text("library.deleteSaved.bodySingle") : dialog.saved === 1 ? text("library.deleteSaved.bodyOne", { count: 1 }) : text("library.deleteSaved.bodyMany", { count: dialog.saved });
      return <ConfirmDialog title={single ? text("library.deleteSaved.titleSingle") : text("library.deleteSaved.title")} help="undo-delete" confirmLabel={text("library.deleteSaved.confirm")} text={body} onConfirm={onConfirm} onCancel={onCancel} />;
    }
    case "clearHistory":
      return <ConfirmDialog title={text("dialog.clearHistory.title")} help="clear-history" confirmLabel={text("dialog.clearHistory.confirm")} text={text("library.clearHistory.body")} onConfirm={onConfirm} onCancel={onCancel} />;
    case "deleteCollection":
      return <ConfirmDialog title={text("library.deleteCollection.title", { name: dialog.name })} help="collections" confirmLabel={text("library.deleteCollection.confirm")} text={text("library.deleteCollection.body")} onConfirm={onConfirm} onCancel={onCancel} />;
    case "deleteForm":
      return <ConfirmDialog title={text("library.deleteForm.title", { name: dialog.name })} help="forms" confirmLabel={text("library.deleteForm.confirm")} text={text("library.deleteForm.body")} onConfirm={onConfirm} onCancel={onCancel} />;
  }
}

function PlaceTiles({ places, search, assignmentsAllowed, onOpen, onReset }: { places: { assigned: PlaceEntry[] } | null; search: string; assignmentsAllowed: boolean; onOpen(key: string): void; onReset(): void }) {
  const t = useTranslator();
  const wanted = search.trim().toLocaleLowerCase(t.lang);
  const all = places?.assigned ?? [];
  const shown = all.filter((p) => {
    if (wanted === "") return true;
    const names = [targetName(p.target), ...p.fields.flatMap((f) => (f.target.kind === "field" ? [f.target.name ?? "", f.target.label ?? ""] : []))];
    return names.some((n) => n.toLocaleLowerCase(t.lang).includes(wanted));
  });
  const menu = useMenu<string>(() => [{ id: "open", label: t("library.ctx.open"), isDefault: true }], (_, key) => onOpen(key), t("library.menu.label"));
  const announcedEmpty = useRef(false);
  const noMatch = shown.length === 0 && all.length > 0 && wanted !== "";
  const toasts = useToasts();
  useEffect(() => {
    if (noMatch && !announcedEmpty.current) toasts.announceKey("library.tiles.noMatch");
    announcedEmpty.current = noMatch;
  }, [noMatch, toasts]);
  let empty: ReactNode = null;
  if (noMatch)
    empty = (
      <div className="library-empty">
        <p>{t("library.tiles.noMatch")}</p>
        <Button onClick={onReset}>{t("library.resetFilters")}</Button>
      </div>
    );
  else if (!assignmentsAllowed) empty = <p className="library-empty">{t("library.details.assignmentsManaged")}</p>;
  else if (all.length === 0) empty = <p className="library-empty">{t("library.tiles.empty")}</p>;
  return (
    <div className="library-tiles-pane" id="library-tiles">
      {empty ?? (
        <section className="target-section" aria-labelledby="target-section-assigned">
          <h2 className="target-section__title" id="target-section-assigned">
            {t("library.tiles.assigned")}
          </h2>
          <ul className="target-tiles">
            {shown.map((p) => {
              const name = targetName(p.target);
              return (
                <li key={p.key}>
                  <button
                    type="button"
                    className="target-tile"
                    title={name}
                    onClick={() => onOpen(p.key)}
                    onContextMenu={(e) => {
                      e.preventDefault();
                      menu.openAt(p.key, e.clientX, e.clientY);
                    }}
                    onKeyDown={(e) => {
                      if (!isContextKey(e.nativeEvent)) return;
                      e.preventDefault();
                      menu.openUnder(p.key, e.currentTarget);
                    }}
                  >
                    <span className="target-tile__icon" aria-hidden="true">
                      <TargetIcon target={p.target} size={40} />
                    </span>
                    <span className="target-tile__name">{name}</span>
                    <span className="target-tile__meta">
                      {p.target.kind === "app" ? t("library.assign.app") : t("library.assign.website")} · {p.count === 1 ? t("library.countOne") : t("library.count", { count: p.count })}
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {menu.menu}
    </div>
  );
}
