import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";

import { useBackend, useBackendEvent } from "../../boot/BackendProvider";
import { focusQuietly } from "../../boot/input_state";
import { deletionToast, runHistoryClear, undoDeletion, type ToastText } from "../../clips/history_clear";
import { Banner, Button } from "../../components/controls";
import { Dialog } from "../../components/Dialog";
import { Select } from "../../components/Select";
import { SearchHelpLabel } from "../../help/help_elements";
import { clearMomentsText, deleteAfterText, kDeleteAfterChoices } from "../../i18n/format";
import { useTranslator, type Translator } from "../../i18n/translate";
import { useToasts, type Toasts } from "../../toast/ToastProvider";
import { ErrorLine, Expander, ManagedHint, NumberField, RowCard, ToggleSwitch } from "../row_controls";
import type { SectionPageProps } from "../SettingsView";
import { useCapabilities, windowsFeatures } from "../capabilities";
import { SettingsPageHead } from "../SettingsPageHead";
import { useSettingsView } from "../SettingsProvider";
import { useUndoKey } from "../use_undo_key";
import { ClearMomentsCard } from "./ClearMomentsCard";
import { autostartSubtitle } from "./autostart_text";
import { UpdateRow } from "./UpdateRow";
import { useUpdateStatus } from "./use_update_status";

// The first settings section: start, popup and queue, pasting, and the history's automatic and
// manual clearing.

const kMinClips = 100;
const kMaxClips = 100_000;
const kDefaultMaxClips = 5000;

type PruneReason = "limit" | "age";

interface PruneQuestion {
  reason: PruneReason;
  count: number | null;
  next: { maxClips: number; deleteAfterMinutes: number | null };
}

interface Counts {
  total: number;
  saved: number;
}

function storedLimits(settings: Record<string, unknown>) {
  const maxClips = typeof settings.maxClips === "number" ? settings.maxClips : kDefaultMaxClips;
  const age = settings.deleteAfterMinutes;
  return { maxClips, deleteAfterMinutes: typeof age === "number" && age > 0 ? age : null };
}

/** Whether the new limits can take clips away at once. */
export function limitsCanRemove(current: { maxClips: number; deleteAfterMinutes: number | null }, next: { maxClips: number; deleteAfterMinutes: number | null }): boolean {
  if (next.maxClips < current.maxClips) return true;
  return next.deleteAfterMinutes !== null && (current.deleteAfterMinutes === null || next.deleteAfterMinutes < current.deleteAfterMinutes);
}

function SwitchRow({ searchId, title, subtitle, checked, onChange, hint, held = false, children }: { searchId: string; title: string; subtitle?: ReactNode; checked: boolean; onChange: (on: boolean) => void; hint?: string; held?: boolean; children?: ReactNode }) {
  const t = useTranslator();
  return (
    <>
      <RowCard
        data-search-id={searchId}
        title={<SearchHelpLabel searchId={searchId}>{title}</SearchHelpLabel>}
        subtitle={subtitle}
        trailing={
          <>
            <span className="toggle-state" aria-hidden="true">
              {checked ? t("common.on") : t("common.off")}
            </span>
            <ToggleSwitch checked={checked} aria-label={title} title={hint} aria-disabled={held ? true : undefined} onChange={onChange} />
          </>
        }
      />
      {children}
    </>
  );
}

function showText(toasts: Toasts, text: ToastText, t: Translator, options: { ms?: number; action?: { label: string; onClick: () => void } } = {}) {
  return toasts.show(t(text.key, text.args), { ...options, help: text.help, status: text.help ? "error" : undefined });
}

export function GeneralPage({ intent, onIntentHandled }: SectionPageProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const toasts = useToasts();
  const { view, update, isManaged } = useSettingsView();
  const status = useUpdateStatus();
  const capabilities = useCapabilities();
  const settings = view?.settings ?? {};
  const format = new Intl.NumberFormat(t.lang);

  const [counts, setCounts] = useState<Counts | null>(null);
  const [running, setRunning] = useState(false);
  const guard = useRef(false);
  const [quitFailed, setQuitFailed] = useState(false);
  const [placementFailed, setPlacementFailed] = useState(false);
  const [openingFolder, setOpeningFolder] = useState(false);
  const [folderFailed, setFolderFailed] = useState(false);
  const [autoDeleteOpen, setAutoDeleteOpen] = useState(false);
  const [question, setQuestion] = useState<PruneQuestion | null>(null);
  const [maxField, setMaxField] = useState(0);
  const serial = useRef(0);
  const [clearing, setClearing] = useState<"confirm" | "running" | "failed" | null>(null);
  // Ctrl+Z takes the clearing back while its toast is the one on screen.
  const undoOffer = useUndoKey();
  const recovered = useRef<HTMLDivElement>(null);

  const readCounts = useCallback(() => {
    bridge.invoke<Counts>("library_counts", {}).then(
      (answer) => typeof answer?.total === "number" && typeof answer?.saved === "number" && setCounts({ total: answer.total, saved: answer.saved }),
      () => undefined,
    );
  }, [bridge]);
  useEffect(readCounts, [readCounts]);
  useBackendEvent("clips:changed", readCounts);

  /** One action at a time among Exit, Adjust, Clear and the dialog's confirm. */
  const exclusive = async (action: () => Promise<void>) => {
    if (guard.current) return;
    guard.current = true;
    setRunning(true);
    try {
      await action();
    } finally {
      guard.current = false;
      setRunning(false);
    }
  };

  const quit = () =>
    exclusive(async () => {
      setQuitFailed(false);
      await bridge.invoke("app_quit").catch(() => setQuitFailed(true));
    });

  const adjust = () =>
    exclusive(async () => {
      setPlacementFailed(false);
      await bridge.invoke("popup_begin_placing", {}).catch(() => setPlacementFailed(true));
    });

  const openFolder = async () => {
    setOpeningFolder(true);
    setFolderFailed(false);
    await bridge.invoke("open_recovered_history").catch(() => setFolderFailed(true));
    setOpeningFolder(false);
  };

  // Limits: raising saves at once, lowering asks first when clips would go.
  const changeLimits = async (reason: PruneReason, change: Partial<PruneQuestion["next"]>) => {
    const mine = ++serial.current;
    const current = storedLimits(settings);
    const next = { ...current, ...change };
    setQuestion(null);
    if (!limitsCanRemove(current, next)) {
      void update(change);
      return;
    }
    let count: number | null = null;
    try {
      const answer = await bridge.invoke<unknown>("history_prune_count", next);
      count = typeof answer === "number" ? answer : null;
    } catch {
      count = null;
    }
    if (mine !== serial.current) return;
    if (count === 0) {
      void update(change);
      return;
    }
    setQuestion({ reason, count, next });
  };
  const dropQuestion = () => {
    serial.current++;
    setQuestion(null);
    setMaxField((n) => n + 1);
  };

  // Clearing by hand, with its undo for as long as the program keeps the clips.
  const clearHistory = () =>
    exclusive(async () => {
      setClearing("running");
      const outcome = await runHistoryClear(bridge);
      if (outcome.kind === "failed") {
        setClearing("failed");
        return;
      }
      setClearing(null);
      if (outcome.kind === "nothing") {
        toasts.showKey("library.clearHistory.nothing");
        return;
      }
      const { answer } = outcome;
      const left = answer.undoUntil - Date.now();
      if (answer.undoable > 0 && left > 0) {
        let used = false;
        const undo = () => {
          if (used) return;
          used = true;
          undoOffer.current = null;
          toasts.dismiss(id);
          void undoDeletion(bridge).then((text) => showText(toasts, text, t));
        };
        const id = showText(toasts, deletionToast(answer), t, { ms: left, action: { label: t("toast.undo"), onClick: undo } });
        undoOffer.current = { toast: id, run: undo };
      } else showText(toasts, deletionToast(answer), t);
    });

  // Intents from the page address or the program, once the settings are there.
  useEffect(() => {
    if (!view || !intent) return;
    if (intent === "confirmClearHistory") {
      setClearing("confirm");
      onIntentHandled();
    } else if (intent === "showRecoveredHistory" && recovered.current) {
      onIntentHandled();
      const block = recovered.current;
      const content = block.closest(".settings-content");
      if (content) content.scrollTop += block.getBoundingClientRect().top - content.getBoundingClientRect().top;
      focusQuietly(block);
    }
  }, [view, intent, onIntentHandled]);

  const limits = storedLimits(settings);
  const recoveredPath = typeof view?.recoveredHistory === "string" ? view.recoveredHistory : null;
  const retentionDays = typeof view?.retentionDays === "number" && view.retentionDays > 0 ? view.retentionDays : null;
  const shownAge = question?.reason === "age" ? (question.next.deleteAfterMinutes ?? 0) : (limits.deleteAfterMinutes ?? 0);
  const nothingToClear = counts !== null && counts.total <= counts.saved;
  const assignmentsManaged = isManaged("disableAssignments");
  const explorerManaged = isManaged("disableExplorerPaste");
  const placementLabel = t("general.popupPlacement");
  const moments = clearMomentsText({ clearMoments: settings.clearMoments }, t);
  const autoDeleteSummary = [
    t("general.autoDeleteMax", { n: format.format(limits.maxClips) }),
    limits.deleteAfterMinutes ? deleteAfterText(limits.deleteAfterMinutes, t) : null,
    moments ? t("general.autoDeleteClears", { moments }) : null,
  ]
    .filter(Boolean)
    .join(" · ");

  const ageOptions = kDeleteAfterChoices.map((minutes) => ({
    value: String(minutes),
    label: minutes === 0 && retentionDays ? t("general.deleteAfterPolicy", { limit: deleteAfterText(retentionDays * 1440, t) }) : deleteAfterText(minutes, t),
    disabled: retentionDays !== null && minutes > retentionDays * 1440,
  }));

  const pruneTitle = !question ? "" : question.count === null ? t("dialog.pruneHistory.titleUnknown") : question.count === 1 ? t("dialog.pruneHistory.titleOne") : t("dialog.pruneHistory.title", { n: format.format(question.count) });
  const pruneText = !question
    ? ""
    : question.reason === "limit"
      ? t(question.count === 1 ? "dialog.pruneHistory.limitOne" : "dialog.pruneHistory.limit", { max: format.format(question.next.maxClips) })
      : t(question.count === 1 ? "dialog.pruneHistory.ageOne" : "dialog.pruneHistory.age", { period: deleteAfterText(question.next.deleteAfterMinutes ?? 0, t) });

  return (
    <section className="settings-page" aria-labelledby="general-title">
      <SettingsPageHead title={<span id="general-title">{t("settings.tab.general")}</span>} />

      <h2 className="section-title section-title--solo">{t("general.groupStart")}</h2>
      <div className="section-list">
        <SwitchRow searchId="general.autostart" title={t("general.autostart")} subtitle={autostartSubtitle(t, capabilities)} checked={settings.autostart === true} held={!view} onChange={(on) => void update({ autostart: on })} />
        <SwitchRow
          searchId="general.reminders"
          title={t("general.reminders")}
          checked={!assignmentsManaged && settings.scheduleReminders === true}
          held={assignmentsManaged || !view}
          hint={assignmentsManaged ? t("general.managed") : undefined}
          onChange={(on) => void update({ scheduleReminders: on })}
        >
          {assignmentsManaged && <ManagedHint />}
        </SwitchRow>
        <UpdateRow status={status} />
        <RowCard
          data-search-id="general.quit"
          title={<SearchHelpLabel searchId="general.quit">{t("general.quit")}</SearchHelpLabel>}
          subtitle={quitFailed ? <ErrorLine role="alert" message={t("general.quitFailed")} help="quit" /> : undefined}
          trailing={
            <Button disabled={running} onClick={() => void quit()}>
              {t("general.quitAction")}
            </Button>
          }
        />
      </div>

      <h2 className="section-title section-title--solo">
        <SearchHelpLabel searchId="general.popupPlacement">{t("general.groupPopup")}</SearchHelpLabel>
      </h2>
      <div className="section-list">
        <RowCard
          data-search-id="general.popupPlacement"
          title={placementLabel}
          trailing={
            <Button data-search-id="general.setPositions" aria-label={`${t("general.adjust")}: ${placementLabel}`} disabled={running} onClick={() => void adjust()}>
              {t("general.adjust")}
            </Button>
          }
        />
        {placementFailed && (
          <Banner variant="layer" role="alert" help="set-positions">
            {t("general.placementFailed")}
          </Banner>
        )}
        <RowCard
          data-search-id="general.queueShown"
          title={<SearchHelpLabel searchId="general.queueShown">{t("general.queueShown")}</SearchHelpLabel>}
          trailing={
            <NumberField
              value={typeof settings.queueShown === "number" ? settings.queueShown : 3}
              min={1}
              max={5}
              aria-label={t("general.queueShown")}
              disabled={!view}
              onCommit={(n) => void update({ queueShown: n })}
            />
          }
        />
      </div>

      <h2 className="section-title section-title--solo">{t("general.groupPasting")}</h2>
      <div className="section-list">
        <SwitchRow
          searchId="general.restoreClipboard"
          title={t("general.keepPastedClip")}
          checked={settings.restoreClipboardAfterPaste === false}
          held={!view}
          onChange={(on) => void update({ restoreClipboardAfterPaste: !on })}
        />
        {windowsFeatures(capabilities) && (
          <SwitchRow
            searchId="general.picturePaste"
            title={t("general.picturePaste")}
            checked={!explorerManaged && settings.pastePicturesAsFiles === true}
            held={explorerManaged || !view}
            hint={explorerManaged ? t("general.managed") : undefined}
            onChange={(on) => void update({ pastePicturesAsFiles: on })}
          >
            {explorerManaged && <ManagedHint />}
          </SwitchRow>
        )}
      </div>

      {recoveredPath !== null && (
        <div ref={recovered} className="recovered-history" tabIndex={-1}>
          <Banner
            variant="layer"
            multiline
            action={
              <Button disabled={openingFolder} onClick={() => void openFolder()}>
                {t("general.openRecoveredHistory")}
              </Button>
            }
          >
            {t("general.recoveredHistory")}
            <span className="recovered-history__path">{recoveredPath}</span>
            {folderFailed && <ErrorLine block role="alert" message={t("general.openRecoveredHistoryFailed")} />}
          </Banner>
        </div>
      )}

      <h2 className="section-title section-title--solo">{t("general.groupHistory")}</h2>
      <div className="section-list">
        <Expander
          panelId="general-auto-delete"
          title={<SearchHelpLabel searchId="general.autoDelete">{t("general.autoDelete")}</SearchHelpLabel>}
          label={t("general.autoDelete")}
          summary={autoDeleteSummary}
          open={autoDeleteOpen}
          onToggle={() => setAutoDeleteOpen((open) => !open)}
          searchId="general.autoDelete"
        >
          <RowCard
            data-search-id="general.maxClips"
            title={t("general.maxClips")}
            trailing={
              <NumberField
                key={maxField}
                value={limits.maxClips}
                min={kMinClips}
                max={kMaxClips}
                step={100}
                aria-label={t("general.maxClips")}
                disabled={!view}
                onCommit={(n) => void changeLimits("limit", { maxClips: n })}
              />
            }
          />
          <RowCard
            data-search-id="general.deleteAfter"
            title={t("general.deleteAfter")}
            trailing={
              <Select
                inline
                aria-label={t("general.deleteAfter")}
                value={String(shownAge)}
                disabled={!view}
                options={ageOptions}
                onChange={(e) => {
                  const minutes = Number(e.target.value);
                  void changeLimits("age", { deleteAfterMinutes: minutes > 0 ? minutes : null });
                }}
              />
            }
          />
          <ClearMomentsCard id="general-clear-moments" searchable />
        </Expander>
        {retentionDays !== null && (
          <p className="section-hint">{retentionDays === 1 ? t("general.retentionManagedOne") : t("general.retentionManaged", { days: format.format(retentionDays) })}</p>
        )}
        <RowCard
          data-search-id="general.clearHistory"
          title={<SearchHelpLabel searchId="general.clearHistory">{t("general.clearHistory")}</SearchHelpLabel>}
          trailing={
            <Button
              disabled={running}
              aria-disabled={nothingToClear ? true : undefined}
              title={nothingToClear ? t("library.clearHistory.nothing") : undefined}
              onClick={() => !nothingToClear && setClearing("confirm")}
            >
              {t("general.clearHistoryAction")}
            </Button>
          }
        />
      </div>

      {question && (
        <Dialog
          compact
          title={pruneTitle}
          onDismiss={dropQuestion}
          footer={
            <>
              <Button
                variant="primary"
                onClick={() => {
                  const next = question.next;
                  serial.current++;
                  setQuestion(null);
                  void update(next);
                }}
              >
                {t("dialog.pruneHistory.confirm")}
              </Button>
              <Button onClick={dropQuestion}>{t("common.cancel")}</Button>
            </>
          }
        >
          <p className="confirm-text">{pruneText}</p>
        </Dialog>
      )}

      {clearing !== null && (
        <Dialog
          compact
          title={t("dialog.clearHistory.title")}
          help="clear-history"
          dismissOnBackdrop={clearing !== "running"}
          onDismiss={() => clearing !== "running" && setClearing(null)}
          footer={
            <>
              <Button variant="primary" disabled={clearing === "running"} onClick={() => void clearHistory()}>
                {t("dialog.clearHistory.confirm")}
              </Button>
              <Button disabled={clearing === "running"} onClick={() => setClearing(null)}>
                {t("common.cancel")}
              </Button>
            </>
          }
        >
          <p className="confirm-text">{t("library.clearHistory.body")}</p>
          {clearing === "running" && <p role="status">{t("dialog.clearHistory.pending")}</p>}
          {clearing === "failed" && (
            <Banner variant="layer" role="alert" help="clear-history">
              {t("dialog.clearHistory.failed")}
            </Banner>
          )}
        </Dialog>
      )}
    </section>
  );
}
