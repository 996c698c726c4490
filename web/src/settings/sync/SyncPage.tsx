import { useEffect, useRef, useState } from "react";

import { useBackend, useBackendEvent } from "../../boot/BackendProvider";
import type { CommandName } from "../../commands";
import { Banner, Button } from "../../components/controls";
import { ConfirmDialog } from "../../components/Dialog";
import { ComputerIcon, FolderIcon, PhoneIcon, PictureIcon } from "../../components/icons";
import { Select } from "../../components/Select";
import { SearchHelpLabel } from "../../help/help_elements";
import { useTranslator } from "../../i18n/translate";
import { MenuRowCard } from "../../menu/MenuRowCard";
import { useToasts } from "../../toast/ToastProvider";
import { ErrorLine, ManagedHint, ResetButton, RowCard, ToggleSwitch } from "../row_controls";
import type { SectionPageProps } from "../SettingsView";
import { SettingsPageHead } from "../SettingsPageHead";
import { useSettingsView } from "../SettingsProvider";
import { PairingDialog } from "./PairingDialog";
import { errorText, readSyncView, type SyncDevice, type SyncView } from "./sync_model";
import "./sync.css";

// Sync: the devices paired with this computer, pairing a new one, pausing, the relay outside the
// local network, the folders for received photos and files, and what a phone gets. Every command
// answers with the new view, which replaces the page's.

function SwitchTrailing({ label, checked, held, hint, onChange }: { label: string; checked: boolean; held: boolean; hint?: string; onChange: (on: boolean) => void }) {
  const t = useTranslator();
  return (
    <>
      <span className="toggle-state" aria-hidden="true">
        {checked ? t("common.on") : t("common.off")}
      </span>
      <ToggleSwitch checked={checked} aria-label={label} aria-disabled={held || undefined} title={hint} onChange={onChange} />
    </>
  );
}

function DeviceRow({ device, held, onUnpair }: { device: SyncDevice; held: boolean; onUnpair: () => void }) {
  const t = useTranslator();
  const connected = device.status === "connected";
  const path = connected && device.path ? (device.path === "relay" ? t("sync.pathRelay") : t("sync.pathDirect")) : null;
  return (
    <MenuRowCard
      variant="device"
      className={connected ? "sync-device" : "sync-device sync-device--offline"}
      role="group"
      aria-label={device.name}
      menuLabel={device.name}
      menuItems={[{ id: "unpair", label: t("sync.unpair"), disabled: held }]}
      onMenuPick={onUnpair}
    >
      <span className="row-card__icon sync-device__icon">{device.kind === "mobile" ? <PhoneIcon size={20} /> : <ComputerIcon size={20} />}</span>
      <div className="row-card__body">
        <div className="row-card__title">{device.name}</div>
        <div className="row-card__sub">{[device.os, path].filter(Boolean).join(" · ")}</div>
      </div>
      <span className={connected ? "sync-status sync-status--on" : "sync-status"}>
        <span className="sync-status__dot" aria-hidden="true" />
        {connected ? t("sync.connected") : t("sync.offline")}
      </span>
      <Button size={28} aria-label={t("sync.unpairOf", { name: device.name })} disabled={held} onClick={onUnpair}>
        {t("sync.unpair")}
      </Button>
    </MenuRowCard>
  );
}

type PhoneCommand = "sync_set_history_days" | "sync_set_saved_only" | "sync_set_hidden_clips";

export function SyncPage(_: SectionPageProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const toasts = useToasts();
  const { isManaged } = useSettingsView();
  const managed = isManaged("disableSync");
  const [view, setView] = useState<SyncView | null>(null);
  const [pairing, setPairing] = useState(0);
  const [unpairing, setUnpairing] = useState<SyncDevice | null>(null);
  const [wifiBusy, setWifiBusy] = useState(false);
  const [wifiError, setWifiError] = useState<string | null>(null);
  const phoneBusy = useRef(false);
  const [phoneError, setPhoneError] = useState<string | null>(null);
  const page = useRef<HTMLElement>(null);
  const pairButton = useRef<HTMLButtonElement>(null);

  const accept = (answer: unknown) => {
    const next = readSyncView(answer);
    if (next) setView(next);
    return next;
  };
  useEffect(() => {
    bridge.invoke<unknown>("sync_view").then(accept, () => undefined);
  }, [bridge]);
  useBackendEvent<unknown>("sync:changed", (payload) => accept(payload));
  const failed = (help = "sync-devices") => toasts.showKey("common.failed", undefined, { status: "error", help });
  const run = (command: CommandName, args: Record<string, unknown>, help?: string) => bridge.invoke<unknown>(command, args).then(accept, () => void failed(help));

  const unpair = (id: string) => run("sync_unpair", { deviceId: id });
  useBackendEvent<{ id?: unknown; name?: unknown }>("sync:paired", (payload) => {
    if (typeof payload?.id !== "string") return;
    const id = payload.id;
    toasts.showKey("sync.paired", { name: typeof payload.name === "string" ? payload.name : "" }, { ms: 6000, action: { label: t("sync.unpair"), onClick: () => void unpair(id) } });
  });

  // Resuming moves the focus on once the view says sync runs again.
  const resuming = useRef(false);
  const paused = view?.isPaused === true;
  useEffect(() => {
    if (paused || !resuming.current) return;
    resuming.current = false;
    const target = pairButton.current && pairButton.current.getAttribute("aria-disabled") !== "true" ? pairButton.current : page.current?.querySelector<HTMLElement>("button:not(:disabled):not([aria-disabled='true']), input:not(:disabled)");
    target?.focus();
  }, [paused]);

  if (!view) return <section ref={page} className="settings-page" aria-label={t("settings.tab.sync")} />;

  const pairHeld = managed || paused;
  const setWifi = (on: boolean) => {
    if (managed || view.outsideWifiLocked || wifiBusy) return;
    setWifiBusy(true);
    bridge.invoke<unknown>("sync_set_outside_wifi", { on }).then(
      (answer) => {
        setWifiBusy(false);
        setWifiError(null);
        accept(answer);
      },
      (error: unknown) => {
        setWifiBusy(false);
        setWifiError(errorText(error).includes("outsideWifiManaged") ? t("general.managed") : t("settings.saveError"));
      },
    );
  };
  const setPhone = (command: PhoneCommand, args: Record<string, unknown>) => {
    if (managed || phoneBusy.current) return;
    phoneBusy.current = true;
    bridge.invoke<unknown>(command, args).then(
      (answer) => {
        phoneBusy.current = false;
        setPhoneError(null);
        accept(answer);
      },
      (error: unknown) => {
        phoneBusy.current = false;
        setPhoneError(errorText(error));
      },
    );
  };

  const folderRow = (kind: "photos" | "files") => {
    const policy = kind === "photos" ? "syncPhotoFolder" : "syncReceiveFolder";
    const fixed = managed || isManaged(policy);
    const folder = kind === "photos" ? view.photoFolder : view.receiveFolder;
    const label = kind === "photos" ? t("sync.photoFolder") : t("sync.receiveFolder");
    const searchId = kind === "photos" ? "sync.photoFolder" : "sync.receiveFolder";
    return (
      <RowCard
        data-search-id={searchId}
        icon={kind === "photos" ? <PictureIcon size={20} /> : <FolderIcon size={20} />}
        title={<SearchHelpLabel searchId={searchId}>{label}</SearchHelpLabel>}
        subtitle={
          <>
            {folder ?? t("sync.receiveFolderNone")}
            {fixed && (
              <>
                {" "}
                <ManagedHint />
              </>
            )}
          </>
        }
        trailing={
          <>
            <Button disabled={fixed} title={fixed ? t("general.managed") : undefined} onClick={() => void run("sync_pick_receive_folder", { kind }, "sync-folders")}>
              {t("sync.receiveFolderChoose")}
            </Button>
            <ResetButton label={label} changed={folder !== null} disabled={fixed} held={fixed ? t("general.managed") : undefined} onReset={() => void run("sync_clear_receive_folder", { kind }, "sync-folders")} />
          </>
        }
      />
    );
  };

  const phoneSwitch = (name: "savedOnly" | "hiddenClips", command: PhoneCommand) => {
    const locked = view[`${name}Locked`];
    return (
      <RowCard
        data-search-id={`sync.${name}`}
        title={<SearchHelpLabel searchId={`sync.${name}`}>{t(`sync.${name}`)}</SearchHelpLabel>}
        info={t(`sync.${name}Sub`)}
        disabled={locked}
        subtitle={locked ? <ManagedHint /> : undefined}
        trailing={<SwitchTrailing label={t(`sync.${name}`)} checked={view[name]} held={managed || locked} hint={managed || locked ? t("general.managed") : undefined} onChange={(on) => setPhone(command, { on })} />}
      />
    );
  };

  return (
    <section ref={page} className="settings-page" aria-label={t("settings.tab.sync")}>
      <SettingsPageHead title={t("settings.tab.sync")} />
      {managed && <ManagedHint />}
      {paused && (
        <Banner
          action={
            <Button
              variant="subtle"
              disabled={managed}
              title={managed ? t("general.managed") : undefined}
              onClick={() => {
                resuming.current = true;
                void run("sync_set_paused", { paused: false });
              }}
            >
              {t("sync.resume")}
            </Button>
          }
        >
          {t("sync.paused")}
        </Banner>
      )}
      {view.startFailed && !managed && !paused && (
        <div className="sync-start-failed">
          <ErrorLine block role="alert" message={t("sync.notRunning")} help="sync-devices" />
          <Button onClick={() => void run("sync_set_paused", { paused: false })}>{t("settings.startupRetry")}</Button>
        </div>
      )}

      <div className="sync-heading">
        <h2 className="section-title section-title--solo" data-search-id="sync.title">
          <SearchHelpLabel searchId="sync.title">{t("sync.title")}</SearchHelpLabel>
        </h2>
        <Button
          ref={pairButton}
          data-search-id="sync.pair"
          aria-disabled={pairHeld || undefined}
          title={managed ? t("general.managed") : paused ? t("sync.paused") : undefined}
          onClick={() => !pairHeld && setPairing((n) => n + 1)}
        >
          {t("sync.pair")}
        </Button>
      </div>
      <div className="section-list">
        {view.devices.length === 0 ? (
          <RowCard variant="list" title={t("sync.noDevices")} />
        ) : (
          view.devices.map((device) => <DeviceRow key={device.id} device={device} held={managed} onUnpair={() => setUnpairing(device)} />)
        )}
      </div>

      <h2 className="section-title section-title--solo">{t("sync.groupOptions")}</h2>
      <div className="section-list">
        <RowCard
          data-search-id="sync.outsideWifi"
          title={<SearchHelpLabel searchId="sync.outsideWifi">{t("sync.outsideWifi")}</SearchHelpLabel>}
          info={t("sync.outsideWifiSub")}
          disabled={view.outsideWifiLocked}
          subtitle={wifiError ? <ErrorLine role="alert" message={wifiError} help="sync-outside-wifi" /> : view.outsideWifiLocked ? <ManagedHint /> : undefined}
          trailing={
            <SwitchTrailing
              label={t("sync.outsideWifi")}
              checked={view.outsideWifi}
              held={managed || view.outsideWifiLocked || wifiBusy}
              hint={managed || view.outsideWifiLocked ? t("general.managed") : undefined}
              onChange={setWifi}
            />
          }
        />
        {folderRow("photos")}
        {folderRow("files")}
      </div>

      <h2 className="section-title section-title--solo">{t("sync.groupPhone")}</h2>
      <div className="section-list">
        <RowCard
          data-search-id="sync.historyDays"
          title={<SearchHelpLabel searchId="sync.historyDays">{t("sync.historyDays")}</SearchHelpLabel>}
          info={t("sync.historyDaysSub")}
          disabled={view.historyDaysLocked}
          subtitle={view.historyDaysLocked ? <ManagedHint /> : undefined}
          trailing={
            <Select
              inline
              aria-label={t("sync.historyDays")}
              value={String(view.historyDays)}
              disabled={managed || view.historyDaysLocked}
              options={(view.historyDayChoices.includes(view.historyDays) ? view.historyDayChoices : [view.historyDays, ...view.historyDayChoices]).map((n) => ({ value: String(n), label: n === 1 ? t("sync.daysOne") : t("sync.daysMany", { n }) }))}
              onChange={(e) => setPhone("sync_set_history_days", { days: Number(e.target.value) })}
            />
          }
        />
        {phoneSwitch("savedOnly", "sync_set_saved_only")}
        {phoneSwitch("hiddenClips", "sync_set_hidden_clips")}
        {phoneError && <ErrorLine block role="alert" message={phoneError} help="sync-devices" />}
      </div>

      {pairing > 0 && <PairingDialog key={pairing} view={view} onView={setView} onClose={() => setPairing(0)} />}
      {unpairing && (
        <ConfirmDialog
          title={t("sync.unpairAsk", { name: unpairing.name })}
          confirmLabel={t("sync.unpair")}
          help="sync-devices"
          onCancel={() => setUnpairing(null)}
          onConfirm={() => {
            const id = unpairing.id;
            setUnpairing(null);
            void unpair(id);
          }}
        />
      )}
    </section>
  );
}
