import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState } from "react";

import { useBackend, useBackendEvent } from "../../boot/BackendProvider";
import { Banner, Button } from "../../components/controls";
import { ConfirmDialog } from "../../components/Dialog";
import { SearchHelpLabel } from "../../help/help_elements";
import { deleteAfterText, formatDate } from "../../i18n/format";
import { useTranslator, type Translator } from "../../i18n/translate";
import { useToasts } from "../../toast/ToastProvider";
import { useCapabilities, windowsFeatures } from "../capabilities";
import { BusyLabel, Chip, ErrorLine, RowCard, TextField, ToggleSwitch } from "../row_controls";
import type { SectionPageProps } from "../SettingsView";
import { SettingsPageHead } from "../SettingsPageHead";
import { useSettingsView } from "../SettingsProvider";
import {
  canExport,
  clickCollection,
  exportSummary,
  exportToast,
  importToast,
  initialTake,
  kDefaultExport,
  logToast,
  passwordProblem,
  readSummary,
  windowsImportToast,
  type CollectionEntry,
  type ExportChoice,
  type FileSummary,
  type Take,
  type ToastText,
} from "./transfer_model";
import { useWindowsHistoryStatus } from "./use_windows_history_status";
import "./transfer.css";

// Import and export: a password-protected export of the chosen parts, the log for a problem
// report, an export file opened with its password and taken part by part, and the entries of
// Windows' own clipboard history.

type Failure = "wrongPassword" | "notAnExport" | "tooNew" | "unreadable";
const kFailures: readonly Failure[] = ["wrongPassword", "notAnExport", "tooNew", "unreadable"];

type ImportState =
  | { kind: "idle" }
  | { kind: "picked"; name: string; password: string; failure: Failure | null; busy: boolean }
  | { kind: "opened"; name: string; summary: FileSummary; take: Take; busy: boolean };

interface PruneQuestion {
  count: number;
  age: boolean;
  limit: boolean;
  deleteAfterMinutes: number;
  maxClips: number;
}

function readCollections(value: unknown): CollectionEntry[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((c): c is Record<string, unknown> => typeof c === "object" && c !== null && typeof (c as Record<string, unknown>).id === "string")
    .map((c) => ({ id: c.id as string, name: typeof c.name === "string" ? c.name : "", count: typeof c.count === "number" ? c.count : 0 }));
}

function SwitchRow({ id, label, checked, disabled, onChange, subtitle, info }: { id: string; label: string; checked: boolean; disabled: boolean; onChange: (on: boolean) => void; subtitle?: string; info?: string }) {
  const t = useTranslator();
  return (
    <RowCard
      data-search-id={id}
      title={id.startsWith("transfer.") ? <SearchHelpLabel searchId={id}>{label}</SearchHelpLabel> : label}
      subtitle={subtitle}
      info={info}
      trailing={
        <>
          <span className="toggle-state" aria-hidden="true">
            {checked ? t("common.on") : t("common.off")}
          </span>
          <ToggleSwitch checked={checked} aria-label={label} disabled={disabled} onChange={onChange} />
        </>
      }
    />
  );
}

const clipsText = (count: number, t: Translator) => (count === 1 ? t("transfer.oneClip") : t("transfer.clips", { count }));

function pruneText(question: PruneQuestion, t: Translator): string {
  const one = question.count === 1;
  const parts: string[] = [];
  if (question.age) parts.push(t(one ? "dialog.pruneHistory.ageOne" : "dialog.pruneHistory.age", { period: deleteAfterText(question.deleteAfterMinutes, t) }));
  if (question.limit) parts.push(t(one ? "dialog.pruneHistory.limitOne" : "dialog.pruneHistory.limit", { max: question.maxClips }));
  return parts.join(" ");
}

function ExportPart({ collections }: { collections: CollectionEntry[] }) {
  const t = useTranslator();
  const bridge = useBackend();
  const toasts = useToasts();
  const { isManaged } = useSettingsView();
  const managed = isManaged("disableExport");
  const [choice, setChoice] = useState<ExportChoice>(kDefaultExport);
  const [password, setPassword] = useState("");
  const [repeat, setRepeat] = useState("");
  const [running, setRunning] = useState(false);
  const lineId = useId();
  const problem = passwordProblem(password, repeat);
  const ready = !managed && !running && canExport(choice, password, repeat);
  const set = (patch: Partial<ExportChoice>) => setChoice((old) => ({ ...old, ...patch }));
  const toast = (text: ToastText | null) => text && toasts.showKey(text.key, text.args, text.error ? { status: "error" } : undefined);

  const run = () => {
    if (!ready) return;
    setRunning(true);
    const sent = { ...choice, collections: choice.saved ? choice.collections : [] };
    bridge.invoke<Record<string, unknown>>("transfer_export", { choice: sent, password }).then(
      (answer) => {
        setRunning(false);
        if (answer?.status === "exported") {
          setPassword("");
          setRepeat("");
        }
        toast(exportToast(answer ?? {}));
      },
      () => {
        setRunning(false);
        toast(exportToast(null));
      },
    );
  };

  const ids = collections.map((c) => c.id);
  return (
    <section className="transfer-part" aria-labelledby="transfer-export" data-help-area="import-export">
      <h2 className="section-title section-title--solo" id="transfer-export" data-search-id="transfer.export">
        <SearchHelpLabel searchId="transfer.export">{t("transfer.export")}</SearchHelpLabel>
      </h2>
      {managed && <Banner>{t("transfer.disabled")}</Banner>}
      <div className="section-list">
        <SwitchRow id="transfer.saved" label={t("transfer.saved")} checked={choice.saved} disabled={managed} onChange={(on) => set({ saved: on })} />
        {choice.saved && collections.length > 0 && (
          <div className="transfer-chips" role="group" aria-label={t("transfer.which")}>
            <span className="transfer-chips__label" aria-hidden="true">
              {t("transfer.which")}
            </span>
            <Chip label={t("transfer.allSaved")} active={choice.collections.length === 0} disabled={managed} onClick={() => set({ collections: [] })} />
            {collections.map((c) => (
              <Chip key={c.id} label={c.name} active={choice.collections.length === 0 || choice.collections.includes(c.id)} disabled={managed} onClick={() => set({ collections: clickCollection(choice.collections, ids, c.id) })} />
            ))}
          </div>
        )}
        <SwitchRow id="transfer.history" label={t("transfer.history")} checked={choice.history} disabled={managed} onChange={(on) => set({ history: on })} />
        <SwitchRow id="transfer.rules" label={t("transfer.rules")} checked={choice.rules} disabled={managed} onChange={(on) => set({ rules: on })} />
        <SwitchRow id="transfer.settings" label={t("transfer.settings")} checked={choice.settings} disabled={managed} onChange={(on) => set({ settings: on })} />
        <SwitchRow id="transfer.masked" label={t("transfer.masked")} checked={choice.masked} disabled={managed} onChange={(on) => set({ masked: on })} />
        <div className="row-card transfer-password" data-search-id="transfer.password">
          <label className="transfer-password__field">
            <span>{t("transfer.password")}</span>
            <TextField type="password" autoComplete="new-password" disabled={managed} invalid={problem !== null} aria-describedby={lineId} value={password} onChange={(e) => setPassword(e.target.value)} />
          </label>
          <label className="transfer-password__field">
            <span>{t("transfer.passwordRepeat")}</span>
            <TextField
              type="password"
              autoComplete="new-password"
              disabled={managed}
              invalid={problem !== null}
              aria-describedby={lineId}
              value={repeat}
              onChange={(e) => setRepeat(e.target.value)}
              onKeyDown={(e) => {
                if (e.key !== "Enter") return;
                e.preventDefault();
                run();
              }}
            />
          </label>
          {problem ? (
            <ErrorLine block role="alert" id={lineId} message={problem === "short" ? t("transfer.passwordShort") : t("transfer.passwordMismatch")} />
          ) : (
            <p className="section-hint" id={lineId}>
              {t("transfer.passwordHint")}
            </p>
          )}
        </div>
      </div>
      <div className="transfer-actions">
        <Button
          variant="primary"
          data-search-id="transfer.exportButton"
          disabled={!managed && !ready}
          aria-disabled={managed || undefined}
          title={managed ? t("general.managed") : undefined}
          onClick={run}
        >
          {running ? <BusyLabel>{t("transfer.exporting")}</BusyLabel> : t("transfer.exportButton")}
        </Button>
        <span className="transfer-actions__summary">{exportSummary(choice, collections, t)}</span>
      </div>
    </section>
  );
}

function LogPart() {
  const t = useTranslator();
  const bridge = useBackend();
  const toasts = useToasts();
  const [running, setRunning] = useState(false);
  const toast = (text: ToastText | null) => text && toasts.showKey(text.key, text.args, text.error ? { status: "error" } : undefined);
  const run = () => {
    setRunning(true);
    bridge.invoke<Record<string, unknown>>("logs_export").then(
      (answer) => {
        setRunning(false);
        toast(logToast(answer ?? {}));
      },
      () => {
        setRunning(false);
        toast(logToast(null));
      },
    );
  };
  return (
    <section className="transfer-part" aria-labelledby="transfer-log" data-help-area="export-log">
      <h2 className="section-title section-title--solo" id="transfer-log" data-search-id="transfer.log">
        <SearchHelpLabel searchId="transfer.log">{t("transfer.log")}</SearchHelpLabel>
      </h2>
      <div className="section-list">
        <RowCard
          data-search-id="transfer.logExport"
          title={<SearchHelpLabel searchId="transfer.logExport">{t("transfer.logExport")}</SearchHelpLabel>}
          trailing={
            <Button disabled={running} onClick={run}>
              {t("transfer.logExportButton")}
            </Button>
          }
        />
      </div>
    </section>
  );
}

function ImportPart({ onShowCollection }: { onShowCollection: (id: string) => void }) {
  const t = useTranslator();
  const bridge = useBackend();
  const toasts = useToasts();
  const windowsShown = windowsFeatures(useCapabilities());
  const windows = useWindowsHistoryStatus();
  const [state, setState] = useState<ImportState>({ kind: "idle" });
  const [prune, setPrune] = useState<PruneQuestion | null>(null);
  const [fromWindows, setFromWindows] = useState(false);
  const part = useRef<HTMLElement>(null);
  const unlockField = useRef<HTMLInputElement>(null);
  const opened = useRef(false);
  opened.current = state.kind !== "idle";

  // Leaving the page drops a file the program holds open.
  useEffect(() => () => void (opened.current && bridge.invoke("transfer_forget").catch(() => undefined)), [bridge]);

  const kind = state.kind;
  const first = useRef(true);
  useLayoutEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    part.current?.querySelector<HTMLElement>(".transfer-import button:not(:disabled):not([aria-disabled='true']), .transfer-import input:not(:disabled)")?.focus();
  }, [kind]);

  const forget = () => {
    void bridge.invoke("transfer_forget").catch(() => undefined);
    setState({ kind: "idle" });
  };

  const pick = () =>
    bridge.invoke<unknown>("transfer_pick").then(
      (name) => typeof name === "string" && name !== "" && setState({ kind: "picked", name, password: "", failure: null, busy: false }),
      () => undefined,
    );

  const unlock = () => {
    if (state.kind !== "picked" || state.busy || state.password === "") return;
    const { name, password } = state;
    setState({ ...state, busy: true });
    const fail = (failure: Failure) => {
      setState({ kind: "picked", name, password: "", failure, busy: false });
      unlockField.current?.focus();
    };
    bridge.invoke<Record<string, unknown>>("transfer_unlock", { password }).then(
      (answer) => {
        if (answer?.status === "opened") {
          const summary = readSummary(answer.summary);
          setState({ kind: "opened", name, summary, take: initialTake(summary), busy: false });
        } else fail(kFailures.includes(answer?.status as Failure) ? (answer!.status as Failure) : "unreadable");
      },
      () => fail("unreadable"),
    );
  };

  const runImport = (keepLimits: boolean) => {
    if (state.kind !== "opened") return;
    const current = state;
    setState({ ...current, busy: true });
    const choice = keepLimits ? { ...current.take, keepLimits: true } : current.take;
    bridge.invoke<Record<string, unknown>>("transfer_import", { choice }).then(
      (answer) => {
        setState({ kind: "idle" });
        const text = importToast(answer);
        const collection = typeof answer?.collection === "string" ? answer.collection : null;
        toasts.showKey(text.key, text.args, collection ? { ms: 6000, action: { label: t("transfer.toast.show"), onClick: () => onShowCollection(collection) } } : undefined);
      },
      () => {
        setState({ ...current, busy: false });
        toasts.showKey("transfer.toast.importFailed", undefined, { status: "error" });
      },
    );
  };

  const startImport = () => {
    if (state.kind !== "opened" || state.busy) return;
    if (!state.take.settings) return runImport(false);
    const current = state;
    setState({ ...current, busy: true });
    bridge.invoke<Record<string, unknown>>("transfer_prune_count").then(
      (answer) => {
        setState({ ...current, busy: false });
        const count = typeof answer?.count === "number" ? answer.count : 0;
        if (count > 0)
          setPrune({ count, age: answer?.age === true, limit: answer?.limit === true, deleteAfterMinutes: Number(answer?.deleteAfterMinutes) || 0, maxClips: Number(answer?.maxClips) || 0 });
        else runImport(false);
      },
      () => {
        setState({ ...current, busy: false });
        toasts.showKey("transfer.toast.importFailed", undefined, { status: "error" });
      },
    );
  };

  const windowsPossible = windows.status !== null && windows.status.count > 0;
  const importWindows = () => {
    if (fromWindows || !windowsPossible) return;
    setFromWindows(true);
    const settle = (answer: Record<string, unknown> | null) => {
      setFromWindows(false);
      windows.refresh();
      const text = windowsImportToast(answer);
      toasts.showKey(text.key, text.args, text.error ? { status: "error" } : undefined);
    };
    bridge.invoke<Record<string, unknown>>("windows_history_import").then((answer) => settle(answer ?? null), () => settle(null));
  };

  const setTake = (patch: Partial<Take>) => state.kind === "opened" && setState({ ...state, take: { ...state.take, ...patch } });

  let body;
  if (state.kind === "idle") {
    body = (
      <>
        <RowCard data-search-id="transfer.fromFile" title={<SearchHelpLabel searchId="transfer.fromFile">{t("transfer.fromFile")}</SearchHelpLabel>} trailing={<Button onClick={() => void pick()}>{t("transfer.choose")}</Button>} />
        {windowsShown && (
          <RowCard
            data-search-id="transfer.fromWindows"
            title={<SearchHelpLabel searchId="transfer.fromWindows">{t("transfer.fromWindows")}</SearchHelpLabel>}
            trailing={
              <Button disabled={fromWindows} aria-disabled={!windowsPossible || undefined} title={windowsPossible ? undefined : t("transfer.fromWindowsEmpty")} onClick={importWindows}>
                {t("transfer.fromWindowsButton")}
              </Button>
            }
          />
        )}
      </>
    );
  } else if (state.kind === "picked") {
    body = (
      <div className="row-card transfer-file">
        <div className="transfer-file__name">{state.name}</div>
        <label className="transfer-password__field">
          <span>{t("transfer.unlockPassword")}</span>
          <TextField
            type="password"
            autoComplete="off"
            invalid={state.failure === "wrongPassword"}
            ref={unlockField}
            value={state.password}
            readOnly={state.busy}
            onChange={(e) => setState({ ...state, password: e.target.value })}
            onKeyDown={(e) => {
              if (e.key !== "Enter") return;
              e.preventDefault();
              unlock();
            }}
          />
        </label>
        {state.failure && <ErrorLine block role="alert" message={t(`transfer.${state.failure}`)} help="import-export" />}
        <div className="transfer-actions">
          <Button variant="primary" disabled={state.busy || state.password === ""} onClick={unlock}>
            {state.busy ? <BusyLabel>{t("transfer.opening")}</BusyLabel> : t("transfer.open")}
          </Button>
          <Button onClick={forget}>{t("transfer.cancel")}</Button>
        </div>
      </div>
    );
  } else {
    const { summary, take } = state;
    const meta = t("transfer.fileMeta", { date: formatDate(summary.exportedAt, t.lang) as string, device: summary.device }) + (summary.masked > 0 ? t("transfer.fileMasked", { count: summary.masked }) : "");
    const nothing = !take.saved && !take.history && !take.rules && !take.settings;
    body = (
      <>
        <RowCard title={state.name} subtitle={meta} />
        {summary.saved > 0 && (
          <SwitchRow id="take.saved" label={t("transfer.saved")} subtitle={[clipsText(summary.saved, t), ...summary.collections].join(" · ")} checked={take.saved} disabled={state.busy} onChange={(on) => setTake({ saved: on })} />
        )}
        {summary.history > 0 && <SwitchRow id="take.history" label={t("transfer.history")} subtitle={clipsText(summary.history, t)} checked={take.history} disabled={state.busy} onChange={(on) => setTake({ history: on })} />}
        {summary.rules !== null && (
          <SwitchRow
            id="take.rules"
            label={t("transfer.rules")}
            subtitle={summary.rules === 1 ? t("transfer.oneRule") : t("transfer.manyRules", { count: summary.rules })}
            checked={take.rules}
            disabled={state.busy}
            onChange={(on) => setTake({ rules: on })}
          />
        )}
        {summary.settings && <SwitchRow id="take.settings" label={t("transfer.settings")} info={t("transfer.takeSettingsSub")} checked={take.settings} disabled={state.busy} onChange={(on) => setTake({ settings: on })} />}
        <div className="transfer-actions">
          <Button variant="primary" disabled={state.busy || nothing} onClick={startImport}>
            {state.busy ? <BusyLabel>{t("transfer.importing")}</BusyLabel> : t("transfer.importButton")}
          </Button>
          <Button onClick={forget}>{t("transfer.cancel")}</Button>
        </div>
      </>
    );
  }

  return (
    <section ref={part} className="transfer-part" aria-labelledby="transfer-import" data-help-area="import-export">
      <h2 className="section-title section-title--solo" id="transfer-import" data-search-id="transfer.import">
        <SearchHelpLabel searchId="transfer.import">{t("transfer.import")}</SearchHelpLabel>
      </h2>
      <div className="section-list transfer-import">{body}</div>
      {prune && (
        <ConfirmDialog
          title={prune.count === 1 ? t("dialog.pruneHistory.titleOne") : t("dialog.pruneHistory.title", { n: prune.count })}
          text={pruneText(prune, t)}
          confirmLabel={t("dialog.pruneHistory.confirm")}
          onConfirm={() => {
            setPrune(null);
            runImport(false);
          }}
          onCancel={() => {
            setPrune(null);
            runImport(true);
          }}
          onDismiss={() => setPrune(null)}
        />
      )}
    </section>
  );
}

export function TransferPage({ onShowCollection }: SectionPageProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const [collections, setCollections] = useState<CollectionEntry[]>([]);
  const serial = useRef(0);
  const load = useCallback(() => {
    const mine = ++serial.current;
    bridge.invoke<unknown>("collections").then(
      (answer) => mine === serial.current && setCollections(readCollections(answer)),
      () => undefined,
    );
  }, [bridge]);
  useEffect(load, [load]);
  useBackendEvent("collections:changed", () => load());
  return (
    <section className="settings-page" aria-label={t("settings.tab.transfer")}>
      <SettingsPageHead title={t("settings.tab.transfer")} />
      <ExportPart collections={collections} />
      <LogPart />
      <ImportPart onShowCollection={onShowCollection} />
    </section>
  );
}
