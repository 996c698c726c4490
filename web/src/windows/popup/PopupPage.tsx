import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";

import type { Bridge } from "../../bridge";
import { focusQuietly } from "../../boot/input_state";
import { Banner, Button } from "../../components/controls";
import { useTranslator } from "../../i18n/translate";
import { chordLabel } from "../../keys/key_names";
import { ContextMenu } from "../../menu/ContextMenu";
import { FilterPanel } from "../../library/FilterPanel";
import { SourceSelect, type LibrarySources } from "../../library/SourceSelect";
import { useCurrentToastId, useToasts } from "../../toast/ToastProvider";
import { EditCard } from "./EditCard";
import { PopupFooter, PopupHeader, PopupToast, type FooterMode } from "./PopupFrame";
import { kRowHeight, PopupList, rowElementId, type ListHandlers } from "./PopupList";
import { PopupController, type PopupDerived, type PopupSnapshot, type PopupView } from "./popup_controller";
import { chordText, isPrintable, keyAction, modifierText } from "./popup_keys";
import { activeFilterCount, emptyMessage, type PopupStateAnswer } from "./popup_model";
import { PopupPlacingPanel } from "./PopupPlacingPanel";
import { transformEntryId } from "./transform_model";
import { TransformView, transformRowAnchor } from "./TransformView";
import "./popup.css";

// The popup window's page: the clip picker.

function footerMode(s: PopupSnapshot, d: PopupDerived): FooterMode {
  if (s.edit) return s.edit.text === "" ? "editEmpty" : "edit";
  if (s.menu) return "menu";
  if (s.transformOpen) return "transform";
  const row = d.selected;
  if (s.focus !== "queue") {
    if (row?.type === "entry") return "entry";
    if (row?.type === "form") return row.form.missing !== null && row.form.missing !== undefined ? "formMissing" : "form";
    if (d.list.rows.length === 0) return "empty";
  }
  if (s.focus === "queue") return "queue";
  return s.focus === "search" ? "search" : "list";
}

export function PopupPage({ bridge }: { bridge: Bridge }) {
  const t = useTranslator();
  const toasts = useToasts();
  const toastId = useCurrentToastId();
  const input = useRef<HTMLInputElement>(null);
  const toastRef = useRef(toastId);
  toastRef.current = toastId;

  const [controller] = useState(() => {
    const view: PopupView = {
      focusSearch: () => focusQuietly(input.current),
      rowsPerPage: () => {
        const box = document.querySelector<HTMLElement>(".popup-list__scroll");
        const row = box?.querySelector<HTMLElement>(".clip-row");
        const height = row?.offsetHeight || kRowHeight;
        return Math.max(1, Math.floor((box?.clientHeight ?? 0) / height));
      },
      rowRect: (key) => {
        const row = controller.derived().list.rows.find((r) => r.key === key);
        const element = row ? document.getElementById(rowElementId(row)) : null;
        if (!element) return null;
        const rect = element.getBoundingClientRect();
        if (rect.bottom <= 0 || rect.top >= window.innerHeight) return null;
        return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
      },
      selectedText: (searchFocused) => {
        const box = input.current;
        if (searchFocused && box && box.selectionStart !== null && box.selectionEnd !== null && box.selectionStart !== box.selectionEnd)
          return box.value.slice(box.selectionStart, box.selectionEnd);
        return window.getSelection()?.toString() ?? "";
      },
      currentToastId: () => toastRef.current,
      transformRect: () => transformRowAnchor(controller.transform.selectedEntry()),
    };
    return new PopupController(bridge, toasts, view);
  });

  useEffect(() => {
    void controller.start();
    return () => controller.stop();
  }, [controller]);

  const s = useSyncExternalStore(controller.subscribe, controller.snapshot);
  const ts = useSyncExternalStore(controller.transform.subscribe, controller.transform.snapshot);
  const d = controller.derived();

  // The search box takes the focus when asked.
  useEffect(() => {
    if (s.focusRequest > 0) focusQuietly(input.current);
  }, [s.focusRequest]);

  // Ctrl alone held: queued rows' queue buttons remove.
  const ctrlOnly = s.modifiers === "Ctrl";
  useEffect(() => {
    const root = document.documentElement;
    if (ctrlOnly) root.setAttribute("data-ctrl-only", "");
    else root.removeAttribute("data-ctrl-only");
  }, [ctrlOnly]);

  // Keys of the page, modifiers held, and presses of the mouse.
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      controller.setModifiers(modifierText(e));
      const state = controller.snapshot();
      if (e.defaultPrevented || e.isComposing || state.edit || state.placing) return;
      const target = e.target as HTMLElement | null;
      if (target?.closest(".popup-placing")) return;
      // The open filter panel keeps its keys; only the way to the search box is taken.
      if (state.filterPanelOpen) {
        const action = keyAction(chordText(e), controller.keyContext());
        if (action?.do === "focusSearch") {
          e.preventDefault();
          controller.run(action);
        }
        return;
      }
      if ((e.key === "Enter" || e.key === " ") && target?.tagName === "BUTTON") return;
      const chord = chordText(e);
      controller.noteKey(chord);
      const searchFocused = state.focus === "search";
      if (chord === "Ctrl+KeyC") {
        const box = input.current;
        const inBox = searchFocused && box !== null && box.selectionStart !== box.selectionEnd;
        if (inBox || (window.getSelection()?.toString() ?? "") !== "") return;
      }
      const action = keyAction(chord, controller.keyContext());
      if (action) {
        e.preventDefault();
        controller.run(action);
        return;
      }
      const typingAllowed = state.focus === "search" || state.transformOpen;
      const printable = e.key === "Dead" || isPrintable(e);
      if (!typingAllowed) {
        if (printable) {
          e.preventDefault();
          controller.showSearchHint();
        }
        return;
      }
      const box = input.current;
      if (box && document.activeElement !== box && ((isPrintable(e) && e.key !== "Dead") || e.key === "Backspace")) focusQuietly(box);
    };
    const onKeyUp = (e: KeyboardEvent) => controller.setModifiers(modifierText(e));
    const onBlur = () => controller.setModifiers("");
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("keyup", onKeyUp);
    window.addEventListener("blur", onBlur);
    // Every press tells the program, on the window before anything else sees it: the open filter
    // panel swallows a press outside itself. The placing panel tells the program itself.
    const onPointerDown = () => {
      if (!controller.snapshot().placing) controller.pointerDown();
    };
    window.addEventListener("pointerdown", onPointerDown, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("keyup", onKeyUp);
      window.removeEventListener("blur", onBlur);
      window.removeEventListener("pointerdown", onPointerDown, true);
    };
  }, [controller]);

  const handlers = useMemo<ListHandlers>(
    () => ({
      press: (key) => controller.rowPressed(key),
      contextMenu: (key, x, y) => controller.rowContextMenu(key, x, y),
      pin: (clip) => controller.togglePin(clip),
      queue: (clip, ctrl) => controller.queueButton2(clip, ctrl),
      queueForm: (form) => controller.queueForm(form, false),
      transform: (clip) => controller.openTransform(clip),
    }),
    [controller],
  );

  const queueCounts = useMemo(() => {
    const counts = new Map<string, number>();
    for (const entry of s.queue) counts.set(entry.clip.id, (counts.get(entry.clip.id) ?? 0) + 1);
    return counts;
  }, [s.queue]);

  const state = s.popupState;
  const empty = emptyMessage({
    stateKnown: state !== null,
    holding: s.holding && d.plain,
    rows: d.list.rows.length,
    folderOpen: s.folder !== null,
    plain: d.plain,
    review: s.review,
    search: s.search,
    totalCount: state?.totalCount ?? 0,
  });

  if (s.placing) return <PopupPlacingPanel bridge={bridge} />;

  const activeFilters = activeFilterCount(s.filters);
  const filterKey = chordLabel(s.bindings.filterNext, t);
  const filter = (
    <FilterPanel
      open={s.filterPanelOpen}
      onOpenChange={(open) => controller.setFilterPanel(open)}
      values={{ period: s.filters.period, kind: s.filters.kind }}
      onChange={(patch) => controller.setFilters(patch)}
      activeCount={activeFilters}
      onReset={() => controller.resetPanelFilters()}
      buttonLabel={activeFilters > 0 ? t("popup.filterActive", { count: activeFilters }) : t("popup.filter")}
      buttonTitle={
        activeFilters > 0 ? t("popup.filterActiveWithKey", { count: activeFilters, key: filterKey }) : t("popup.withKey", { label: t("popup.filter"), key: filterKey })
      }
      source={<SourceSelect fitted sources={popupSources(state)} value={s.filters.source} anyValue="all" onChange={(source) => controller.setFilters({ source })} />}
    />
  );
  const transformSelected = s.transformOpen ? ts.entries[ts.selected] : undefined;

  const folderBar = s.folder && (
    <div className="popup-folder-bar">
      <Button variant="icon" size={28} title={t("popup.folderBack")} aria-label={t("popup.folderBack")} onMouseDown={(e) => e.preventDefault()} onClick={() => controller.closeFolder()}>
        <span aria-hidden="true">‹</span>
      </Button>
      <span className="popup-folder-bar__name">{s.folder.kind === "here" ? t("popup.folderHere", { names: s.folder.names.join(" · ") }) : s.folder.name}</span>
    </div>
  );

  const withoutRules = state?.clipsWithoutOwnRules ?? 0;
  const review =
    s.review ? (
      <Banner
        className="popup-review"
        action={
          <Button variant="subtle" size={26} accent onMouseDown={(e) => e.preventDefault()} onClick={() => controller.finishReview()}>
            {t("popup.reviewDone")}
          </Button>
        }
      >
        {t("popup.reviewTitle")}
      </Banner>
    ) : withoutRules > 0 ? (
      <Banner
        className="popup-review"
        action={
          <span className="popup-review__actions">
            <Button variant="subtle" size={26} accent onMouseDown={(e) => e.preventDefault()} onClick={() => controller.startReview()}>
              {t("popup.reviewStart")}
            </Button>
            <Button variant="subtle" size={26} title={t("popup.reviewSkipHint")} onMouseDown={(e) => e.preventDefault()} onClick={() => controller.finishReview()}>
              {t("popup.reviewSkip")}
            </Button>
          </span>
        }
      >
        {withoutRules === 1 ? t("popup.reviewAskOne") : t("popup.reviewAsk", { count: withoutRules })}
      </Banner>
    ) : null;

  const edit = s.edit;
  return (
    <main
      className="popup-root"
      data-screen="popup"
      data-keys={d.keysReleased ? "released" : undefined}
    >
      <h1 className="sr-only">{t("common.appName")}</h1>
      {edit ? (
        <EditCard
          key={`${edit.id}:${edit.caretAtEnd}`}
          text={edit.text}
          original={edit.original}
          problem={edit.problem}
          hint={edit.hint ? t("placeholders.editHintCopied") : null}
          busy={s.busy}
          caretAtEnd={edit.caretAtEnd}
          hiddenTransforms={state?.hiddenTransforms ?? []}
          pinnedTransforms={state?.pinnedTransforms ?? []}
          onChange={(text) => controller.editChange(text)}
          onPaste={() => void controller.editPaste()}
          onSave={() => void controller.editSave()}
          onRevert={() => controller.editRevert()}
          onClose={() => controller.editClose()}
          onEmpty={() => toasts.showKey("toast.editEmpty")}
        />
      ) : (
        <>
          <PopupHeader
            value={s.transformOpen ? ts.filter : s.search}
            onChange={(text) => controller.setSearch(text)}
            inputRef={input}
            queueCount={s.queue.length}
            queueRose={controller.queueRose}
            queueShown={controller.queueShown()}
            queueFocused={s.focus === "queue"}
            queuePinned={s.queuePinned}
            onToggleQueue={() => controller.queueButton()}
            onActivate={() => controller.searchPressed()}
            typingOff={d.typingOff}
            onTypingRefused={() => controller.showSearchHint()}
            filter={filter}
            onOpenMain={() => controller.openMain()}
            bindings={s.bindings}
            placeholder={s.transformOpen ? "transform.filter" : s.focus === "search" ? "popup.search" : "popup.searchOff"}
            placeholderArgs={{ key: chordLabel(s.bindings.focusSearch, t) }}
            captured={s.capturing}
            selected={s.searchSelected}
            listId={s.transformOpen ? "popup-transforms" : "popup-clips"}
            activeId={s.transformOpen ? (transformSelected ? transformEntryId(transformSelected) : undefined) : d.selected ? rowElementId(d.selected) : undefined}
            onBack={s.transformOpen ? () => controller.closeTransform() : undefined}
          />
          {!s.transformOpen && review}
          {s.transformOpen && (
            <TransformView
              session={controller.transform}
              bindings={s.bindings}
              pickMode={d.pickMode}
              menuOpen={s.menu !== null}
              onMenu={(x, y) => controller.transformContextMenu(x, y)}
            />
          )}
          <PopupList
            hidden={s.transformOpen}
            list={d.list}
            selectedRow={d.selectedRow}
            clicked={s.clicked}
            hereNames={s.here?.names ?? kNoNames}
            clipboardClip={state?.clipboardClip ?? null}
            pickMode={d.pickMode}
            now={s.now}
            indexing={state?.isIndexing === true}
            empty={empty}
            menuOpen={s.menu !== null}
            previewToggle={s.previewToggle}
            onKey={controller.onKey}
            bindings={s.bindings}
            queueCounts={queueCounts}
            ctrlOnly={ctrlOnly}
            header={folderBar}
            handlers={handlers}
          />
        </>
      )}
      <PopupToast />
      <PopupFooter
        totalCount={state?.totalCount ?? 0}
        sticky={s.sticky}
        bindings={s.bindings}
        mode={footerMode(s, d)}
        keysReleased={d.keysReleased}
        hotkey={state?.hotkey ?? null}
        onTakeKeys={() => controller.takeKeys()}
        onToggleSticky={() => controller.toggleSticky()}
        onClose={() => void controller.closeButton()}
      />
      {s.menu && (
        <ContextMenu
          x={s.menu.x}
          y={s.menu.y}
          items={s.menu.items}
          active={s.menu.active}
          onHover={(index) => controller.menuHover(index)}
          onPick={(id) => controller.pickMenuItem(id)}
          onDismiss={() => controller.closeMenu()}
          label={s.menu.label}
        />
      )}
    </main>
  );
}

const kNoNames: string[] = [];

/** The popup's sources in the shape of the library's source choice: its app and site chips and
 * the clips from the Windows clipboard history. */
function popupSources(state: PopupStateAnswer | null): LibrarySources | null {
  if (!state) return null;
  return {
    apps: state.chips.flatMap((c) => (c.kind === "app" && c.app ? [{ name: c.app, iconId: c.iconId ?? null, count: c.count }] : [])),
    sites: state.chips.flatMap((c) => (c.kind === "site" && c.site ? [{ domain: c.site, count: c.count }] : [])),
    written: 0,
    windowsHistory: state.windowsHistory,
  };
}

