import { useRef, useState } from "react";

import { useBackend, useBackendEvent } from "../../boot/BackendProvider";
import { Banner, Button, Card } from "../../components/controls";
import { Dialog } from "../../components/Dialog";
import { HelpLabel } from "../../help/help_elements";
import { useTranslator, type TextKey } from "../../i18n/translate";
import { PlacementChoice } from "../../placement/PlacementTile";
import { isScreenPlace, placementFromSettings, placementSettings, type PlacementSettings, type TileChoice } from "../../placement/placement_model";
import { LanguageCard } from "../appearance/LanguageCard";
import { WelcomeBrowserCard } from "../browser/WelcomeBrowserCard";
import { ClearMomentsCard } from "../general/ClearMomentsCard";
import { KeysPage } from "../keys/KeysPage";
import { useWindowsClipboardHistory } from "../privacy/use_windows_clipboard_history";
import { useCapabilities, windowsFeatures } from "../capabilities";
import { BusyLabel, RowCard } from "../row_controls";
import { useSettingsView } from "../SettingsProvider";
import { windowsImportToast } from "../transfer/transfer_model";
import { useWindowsHistoryStatus } from "../transfer/use_windows_history_status";
import "./welcome.css";

// The first-run page: language, the popup hotkey, where the popup opens, the browser extension,
// when the history is emptied and Windows' own clipboard history. "Let's go" carries the choices
// out and reports the welcome as finished; the program then hides the window.

interface Placing {
  /** Begun by the own tile: the placement and fallback to put back when the user cancels. */
  restore: { popupPlacement: unknown; popupFocusFallback: unknown } | null;
}

const noIntent = () => undefined;

function knownPlacement(value: unknown): boolean {
  return value === "focus" || value === "cursor" || value === "custom" || isScreenPlace(value);
}

export function WelcomePage() {
  const t = useTranslator();
  const bridge = useBackend();
  const { view, saving, update } = useSettingsView();
  const settings = view?.settings ?? {};
  const windowsStatus = useWindowsHistoryStatus().status;
  const windowsHistory = useWindowsClipboardHistory().state;
  const windowsShown = windowsFeatures(useCapabilities());

  const [importWanted, setImportWanted] = useState(true);
  const [offWanted, setOffWanted] = useState(true);
  const importDone = useRef(false);
  const [errorKey, setErrorKey] = useState<TextKey | null>(null);
  const [finishFailed, setFinishFailed] = useState(false);
  const [finishing, setFinishing] = useState(false);
  const [importing, setImporting] = useState(false);
  const finishingNow = useRef(false);
  const [placing, setPlacingState] = useState<Placing | null>(null);
  const placingNow = useRef<Placing | null>(null);
  const setPlacing = (next: Placing | null) => {
    placingNow.current = next;
    setPlacingState(next);
  };
  const [placingFailed, setPlacingFailed] = useState(false);
  const [explorerAnswer, setExplorerAnswer] = useState<"now" | "later" | null>(null);
  const [asking, setAsking] = useState(false);

  const { placement, fallback, ownPosition } = placementFromSettings(settings as PlacementSettings);
  const placementKnown = view !== null && knownPlacement(settings.popupPlacement);
  const ownPlacement = placement === "own" || (placement === "focus" && fallback === "own");

  const restore = (saved: Placing["restore"]) => saved && void update(saved);

  const beginPlacing = (state: Placing) => {
    setPlacing(state);
    bridge.invoke("popup_begin_placing", {}).catch(() => {
      if (placingNow.current !== state) return;
      setPlacing(null);
      restore(state.restore);
      setPlacingFailed(true);
    });
  };

  useBackendEvent<{ saved?: boolean } | null>("popup:placing-ended", (payload) => {
    const state = placingNow.current;
    if (!state) return;
    setPlacing(null);
    if (payload?.saved !== true) restore(state.restore);
  });

  const pickTile = (next: TileChoice) => {
    if (placingNow.current || !view) return;
    setPlacingFailed(false);
    const written = placementSettings(next, ownPosition);
    if (next.placement === "own") {
      const saved = { popupPlacement: settings.popupPlacement, popupFocusFallback: settings.popupFocusFallback };
      const state: Placing = { restore: saved };
      setPlacing(state);
      void update({ popupPlacement: written.popupPlacement }).then((answer) => {
        if (placingNow.current !== state) return;
        if (answer) beginPlacing(state);
        else {
          setPlacing(null);
          setPlacingFailed(true);
        }
      });
    } else if (next.placement === "focus" && placement === "focus") void update({ popupFocusFallback: written.popupFocusFallback });
    else if (next.placement === "focus") void update(written);
    else void update({ popupPlacement: written.popupPlacement });
  };

  const adjust = () => {
    if (placingNow.current) return;
    setPlacingFailed(false);
    beginPlacing({ restore: null });
  };

  const importPossible = windowsShown && windowsStatus !== null && windowsStatus.count > 0;
  const offPossible = windowsShown && windowsHistory !== null && !windowsHistory.managed && windowsHistory.enabled;
  const offHint = offPossible ? undefined : windowsHistory?.managed ? t("general.managed") : t("transfer.fromWindowsDisabled");
  const winVPending = settings.hotkey === "Win+V" && (view?.winV as { explorerRestartPending?: boolean } | undefined)?.explorerRestartPending === true;
  const held = !placementKnown || placing !== null;

  const finish = async (answer: "now" | "later" | null) => {
    if (finishingNow.current || !view || saving || held) return;
    if (winVPending && answer === null) {
      setAsking(true);
      return;
    }
    finishingNow.current = true;
    setFinishing(true);
    setErrorKey(null);
    setFinishFailed(false);
    try {
      let takeOverFailed: string | null = null;
      if (importPossible && importWanted && !importDone.current) {
        setImporting(true);
        const result = await bridge.invoke<Record<string, unknown>>("windows_history_import").then(
          (value) => value ?? null,
          () => null,
        );
        setImporting(false);
        if (result?.status === "done") importDone.current = true;
        else if (offPossible && offWanted) {
          // Switching Windows' history off now would lose the entries that were not taken over.
          setErrorKey(windowsImportToast(result).key as TextKey);
          return;
        } else takeOverFailed = typeof result?.status === "string" ? result.status : "failed";
      }
      if (offPossible && offWanted) await bridge.invoke("clipboard_history_takeover_off").catch(() => undefined);
      if (answer === "now") await bridge.invoke("win_v_restart_explorer").catch(() => undefined);
      await bridge.invoke("welcome_finish", takeOverFailed ? { takeOverFailed } : undefined).catch(() => setFinishFailed(true));
    } finally {
      finishingNow.current = false;
      setFinishing(false);
      setImporting(false);
    }
  };

  const answerExplorer = (answer: "now" | "later") => {
    setExplorerAnswer(answer);
    setAsking(false);
    void finish(answer);
  };

  return (
    <section className="settings-page welcome-page" aria-labelledby="welcome-title">
      <h1 className="settings-page__title" id="welcome-title">
        {t("welcome.title")}
      </h1>
      <p className="welcome-page__lead">{t("welcome.lead")}</p>

      <fieldset className="welcome-page__choices" disabled={finishing}>
        <LanguageCard />

        <KeysPage intent={null} onIntentHandled={noIntent} popupOnly stopRecording={finishing} />

        <Card padding="14px 16px" className="choice-card welcome-placement">
          <div className="choice-card__title" id="welcome-placement-title">
            <HelpLabel mark="popup-position">{t("welcome.placement")}</HelpLabel>
          </div>
          {placingFailed && (
            <Banner variant="layer" role="alert" help="popup-position">
              {t("general.placementFailed")}
            </Banner>
          )}
          <PlacementChoice value={{ placement, fallback }} ownPosition={ownPosition} label={t("welcome.placement")} disabled={!view || placing !== null} onChange={pickTile} />
          <div className="welcome-placement__actions">
            <Button disabled={placing !== null || !ownPlacement} title={ownPlacement ? undefined : t("general.placementSetUnavailable")} onClick={adjust}>
              {t("general.setPositions")}
            </Button>
          </div>
        </Card>

        <WelcomeBrowserCard />

        <ClearMomentsCard id="welcome-clear-moments" />

        {windowsShown && (
          <div className="section-list">
            <RowCard
              variant="list"
              title={
                <label className="settings-check" title={importPossible ? undefined : t("transfer.fromWindowsEmpty")}>
                  <input type="checkbox" checked={importPossible && importWanted} disabled={!importPossible} onChange={(e) => setImportWanted(e.target.checked)} />
                  <HelpLabel mark="windows-history-import">{t("welcome.windowsHistory")}</HelpLabel>
                </label>
              }
            />
            <RowCard
              variant="list"
              title={
                <label className="settings-check" title={offHint}>
                  <input type="checkbox" checked={offPossible && offWanted} disabled={!offPossible} onChange={(e) => setOffWanted(e.target.checked)} />
                  <HelpLabel mark="windows-history">{t("welcome.windowsHistoryOff")}</HelpLabel>
                </label>
              }
            />
          </div>
        )}
      </fieldset>

      <div className="welcome-page__actions">
        {errorKey && (
          <Banner variant="layer" role="alert" help="windows-history">
            {t(errorKey)}
          </Banner>
        )}
        {finishFailed && (
          <Banner variant="layer" role="alert" help="export-log">
            {t("welcome.finishError")}
          </Banner>
        )}
        <Button
          variant="primary"
          disabled={finishing || !view || saving}
          aria-disabled={held || undefined}
          title={held ? t("welcome.placementFirst") : undefined}
          onClick={() => void finish(explorerAnswer)}
        >
          {importing ? <BusyLabel>{t("welcome.importing")}</BusyLabel> : t("welcome.start")}
        </Button>
      </div>

      {asking && (
        <Dialog
          compact
          title={t("welcome.winVRestartTitle")}
          onDismiss={() => setAsking(false)}
          footer={
            <>
              <Button variant="primary" onClick={() => answerExplorer("now")}>
                {t("welcome.winVRestartNow")}
              </Button>
              <Button onClick={() => answerExplorer("later")}>{t("welcome.winVRestartLater")}</Button>
            </>
          }
        >
          <p className="confirm-text">{t("welcome.winVRestartBody")}</p>
        </Dialog>
      )}
    </section>
  );
}
