import { useCallback, useDeferredValue, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

import { focusQuietly } from "../../boot/input_state";
import { Button } from "../../components/controls";
import { CrossIcon } from "../../components/icons";
import { Select } from "../../components/Select";
import { SearchHelpLabel } from "../../help/help_elements";
import { AppIcon, SiteIcon } from "../../icons/SourceIcons";
import { useTranslator } from "../../i18n/translate";
import { MenuRowCard } from "../../menu/MenuRowCard";
import { useToasts } from "../../toast/ToastProvider";
import { useCapabilities, windowsFeatures } from "../capabilities";
import { ErrorLine, Expander, ManagedHint, RowCard, TextField, ToggleSwitch } from "../row_controls";
import type { SectionPageProps } from "../SettingsView";
import { SettingsPageHead } from "../SettingsPageHead";
import { useSettingsView } from "../SettingsProvider";
import type { SettingsIntent } from "../settings_routing";
import { useUndoKey } from "../use_undo_key";
import { AppField } from "./AppField";
import { kMaxSites, normaliseAppName, parseSiteAddress, restoreAt } from "./privacy_model";
import { RulesPart } from "./RulesPart";
import { useWindowsClipboardHistory } from "./use_windows_clipboard_history";
import "./privacy.css";

// How private and excluded copies are handled: marked-private clips, the discard notice, Windows'
// own clipboard history and the cloud hand-off, the excluded applications and websites, the
// filter rules, and website icons. Removals offer Undo (also Ctrl+Z while their toast shows).

type Part = "marked" | "apps" | "sites" | "rules";

const kIntentParts: Partial<Record<SettingsIntent, Part>> = {
  showMarkedPrivate: "marked",
  showExcludedApps: "apps",
  showExcludedSites: "sites",
  showRules: "rules",
};

const kLitMs = 2600;
const kUndoMs = 6000;

interface AppEntry {
  name: string;
}

function readApps(value: unknown): AppEntry[] {
  return Array.isArray(value) ? value.filter((a): a is AppEntry => typeof a === "object" && a !== null && typeof (a as AppEntry).name === "string").map((a) => ({ name: a.name })) : [];
}

const strings = (value: unknown) => (Array.isArray(value) ? value.filter((x): x is string => typeof x === "string") : []);

export type RemoveWithUndo = <T>(key: string, list: readonly T[], index: number, current: () => readonly T[], same: (a: T, b: T) => boolean) => Promise<void>;

function SwitchTrailing({ checked, label, hint, held, onChange }: { checked: boolean; label: string; hint?: string; held?: boolean; onChange: (on: boolean) => void }) {
  const t = useTranslator();
  return (
    <>
      <span className="toggle-state" aria-hidden="true">
        {checked ? t("common.on") : t("common.off")}
      </span>
      <ToggleSwitch checked={checked} aria-label={label} title={hint} aria-disabled={held ? true : undefined} onChange={onChange} />
    </>
  );
}

function RemoveIconButton({ label, onClick, disabled, title }: { label: string; onClick?: () => void; disabled?: boolean; title?: string }) {
  return (
    <Button variant="icon" size={28} aria-label={label} title={title ?? label} disabled={disabled} onClick={onClick}>
      <CrossIcon size={12} />
    </Button>
  );
}

export function PrivacyPage({ intent, onIntentHandled }: SectionPageProps) {
  const t = useTranslator();
  const toasts = useToasts();
  const { view, update, isManaged } = useSettingsView();
  const settings = view?.settings ?? {};
  const latest = useRef(settings);
  latest.current = settings;
  const windows = useWindowsClipboardHistory();
  const windowsShown = windowsFeatures(useCapabilities());
  const undoOffer = useUndoKey();

  const [open, setOpen] = useState<Record<"apps" | "sites" | "rules", boolean>>({ apps: false, sites: false, rules: false });
  // A folded list's rows (up to 500 websites, and the applications) come in a render after the
  // page's first paint, which the user's input can interrupt: drawn at once, they held the whole
  // page back while showing nothing. The settings search's jump waits for them.
  const foldedRowsDrawn = useDeferredValue(true, false);
  const [lit, setLit] = useState<Part | null>(null);
  const parts = useRef<Partial<Record<Part, HTMLElement | null>>>({});
  const heads = useRef<Partial<Record<Part, HTMLElement | null>>>({});

  const apps = readApps(settings.excludedApps);
  const sites = strings(settings.excludedSites);
  const managedApps = strings(view?.managedExcludedApps);
  const listedApps = new Set(apps.map((a) => normaliseAppName(a.name)));
  const shownManaged: string[] = [];
  const seenManaged = new Set<string>();
  for (const name of managedApps) {
    const normal = normaliseAppName(name);
    if (listedApps.has(normal) || seenManaged.has(normal)) continue;
    seenManaged.add(normal);
    shownManaged.push(name);
  }
  const allListed = new Set([...listedApps, ...seenManaged]);

  const removeWithUndo: RemoveWithUndo = useCallback(
    async (key, list, index, current, same) => {
      const entry = list[index];
      const saved = await update({ [key]: list.filter((_, i) => i !== index) });
      if (!saved) return;
      let used = false;
      const undo = () => {
        if (used) return;
        used = true;
        toasts.dismiss(id);
        if (undoOffer.current?.toast === id) undoOffer.current = null;
        const next = restoreAt(current(), entry, index, same);
        if (next) void update({ [key]: next });
      };
      const id = toasts.show(t("privacy.removed"), { ms: kUndoMs, action: { label: t("toast.undo"), onClick: undo } });
      undoOffer.current = { toast: id, run: undo };
    },
    [t, toasts, update, undoOffer],
  );

  // Adding applications and websites; one add at a time, the field emptied unless edited since.
  const [appText, setAppText] = useState("");
  const [appError, setAppError] = useState(false);
  const [siteText, setSiteText] = useState("");
  const [siteError, setSiteError] = useState<"invalid" | "listed" | null>(null);
  const [adding, setAdding] = useState(false);
  const addingNow = useRef(false);
  const appTextNow = useRef(appText);
  appTextNow.current = appText;
  const siteTextNow = useRef(siteText);
  siteTextNow.current = siteText;

  const exclusiveAdd = async (run: () => Promise<void>) => {
    if (addingNow.current) return;
    addingNow.current = true;
    setAdding(true);
    try {
      await run();
    } finally {
      addingNow.current = false;
      setAdding(false);
    }
  };

  const addApp = (typed: string) => {
    const name = typed.trim();
    if (addingNow.current || normaliseAppName(name) === "") return;
    if (allListed.has(normaliseAppName(name))) {
      setAppError(true);
      return;
    }
    setAppError(false);
    const before = appTextNow.current;
    void exclusiveAdd(async () => {
      const saved = await update({ excludedApps: [...readApps(latest.current.excludedApps), { name }] });
      if (saved && appTextNow.current === before) setAppText("");
    });
  };

  const addSite = () => {
    if (addingNow.current || sites.length >= kMaxSites) return;
    const typed = siteText;
    const site = parseSiteAddress(typed);
    if (!site) {
      setSiteError(typed.trim() === "" ? null : "invalid");
      return;
    }
    if (sites.includes(site)) {
      setSiteError("listed");
      return;
    }
    setSiteError(null);
    void exclusiveAdd(async () => {
      const saved = await update({ excludedSites: [...strings(latest.current.excludedSites), site] });
      if (saved && siteTextNow.current === typed) setSiteText("");
    });
  };

  const removeApp = (index: number) =>
    void removeWithUndo("excludedApps", apps, index, () => readApps(latest.current.excludedApps), (a, b) => normaliseAppName(a.name) === normaliseAppName(b.name));
  const removeSite = (index: number) => void removeWithUndo("excludedSites", sites, index, () => strings(latest.current.excludedSites), (a, b) => a === b);

  // Intents: unfold the part, focus its head, bring it to the top and light it for a moment. The
  // light's timer outlives the intent, which is cleared at once.
  const litTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (litTimer.current !== null && clearTimeout(litTimer.current)), []);
  useEffect(() => {
    if (!view || !intent) return;
    const part = kIntentParts[intent];
    if (!part) return;
    onIntentHandled();
    if (part !== "marked") setOpen((old) => ({ ...old, [part]: true }));
    setLit(part);
    if (litTimer.current !== null) clearTimeout(litTimer.current);
    litTimer.current = setTimeout(() => setLit((now) => (now === part ? null : now)), kLitMs);
    requestAnimationFrame(() => focusQuietly(heads.current[part] ?? parts.current[part]));
  }, [view, intent, onIntentHandled]);

  const windowsRowShown = windows.state !== null || windows.readFailed;
  useLayoutEffect(() => {
    if (!lit) return;
    const block = parts.current[lit];
    const content = block?.closest(".settings-content");
    if (block && content) content.scrollTop += block.getBoundingClientRect().top - content.getBoundingClientRect().top;
  }, [lit, windowsRowShown, open]);

  const partClass = (part: Part, base = "privacy-part") => (lit === part ? `${base} privacy-part--lit` : base);
  const siteIconsManaged = isManaged("disableSiteIcons");
  const historyState = windows.state;
  const historyHeld = historyState === null || historyState.managed;
  const cloudOff = historyState?.cloud === false;
  const appCount = apps.length + shownManaged.length;

  const expanderTitle = (searchId: string, text: string): ReactNode => <SearchHelpLabel searchId={searchId}>{text}</SearchHelpLabel>;

  return (
    <section className="settings-page privacy-page" aria-labelledby="privacy-title">
      <SettingsPageHead title={<span id="privacy-title">{t("settings.tab.privacy")}</span>} />

      <h2 className="section-title section-title--solo">{t("privacy.groupCapture")}</h2>
      <div className="section-list">
        <div ref={(el) => void (parts.current.marked = el)} className={partClass("marked")} tabIndex={-1}>
          <RowCard
            data-search-id="privacy.markedPrivate"
            title={<SearchHelpLabel searchId="privacy.markedPrivate">{t("privacy.markedPrivate")}</SearchHelpLabel>}
            trailing={
              <Select
                inline
                aria-label={t("privacy.markedPrivate")}
                value={settings.markedPrivateClips === "mask" ? "mask" : "discard"}
                disabled={!view}
                options={[
                  { value: "discard", label: t("privacy.markedPrivateDiscard") },
                  { value: "mask", label: t("privacy.markedPrivateMask") },
                ]}
                onChange={(e) => void update({ markedPrivateClips: e.target.value })}
              />
            }
          />
        </div>
        <RowCard
          data-search-id="privacy.notifyDiscarded"
          title={<SearchHelpLabel searchId="privacy.notifyDiscarded">{t("privacy.notifyDiscarded")}</SearchHelpLabel>}
          trailing={<SwitchTrailing checked={settings.notifyDiscardedCopies === true} label={t("privacy.notifyDiscarded")} held={!view} onChange={(on) => void update({ notifyDiscardedCopies: on })} />}
        />
      </div>

      {windowsShown && (
        <>
          <h2 className="section-title section-title--solo">{t("privacy.groupWindows")}</h2>
          <div className="section-list">
            {windowsRowShown && (
              <RowCard
                data-search-id="privacy.windowsHistory"
                title={<SearchHelpLabel searchId="privacy.windowsHistory">{t("privacy.windowsHistory")}</SearchHelpLabel>}
                subtitle={windows.writeFailed ? <ErrorLine role="alert" message={t("common.failed")} /> : historyState?.managed ? <ManagedHint /> : undefined}
                trailing={
                  <SwitchTrailing
                    checked={historyState?.enabled === true}
                    label={t("privacy.windowsHistory")}
                    held={historyHeld}
                    hint={historyState === null ? t("privacy.windowsHistoryUnknown") : historyState.managed ? t("general.managed") : undefined}
                    onChange={(on) => windows.set(on)}
                  />
                }
              />
            )}
            <RowCard
              data-search-id="privacy.handoff"
              title={<SearchHelpLabel searchId="privacy.handoff">{t("privacy.handoff")}</SearchHelpLabel>}
              info={t("privacy.handoffSub")}
              trailing={
                <SwitchTrailing
                  checked={!cloudOff && settings.clipboardHandoff === true}
                  label={t("privacy.handoff")}
                  held={cloudOff || !view}
                  hint={cloudOff ? t("privacy.handoffCloudOff") : undefined}
                  onChange={(on) => void update({ clipboardHandoff: on })}
                />
              }
            />
          </div>
        </>
      )}

      <h2 className="section-title section-title--solo">{t("privacy.groupRules")}</h2>
      <div className="section-list">
        <div ref={(el) => void (parts.current.apps = el)} className={partClass("apps")}>
          <Expander
            panelId="privacy-apps"
            headerRef={(el) => void (heads.current.apps = el)}
            title={expanderTitle("privacy.excludedApps", t("privacy.excludedApps"))}
            label={t("privacy.excludedApps")}
            summary={appCount === 1 ? t("privacy.appsCountOne") : t("privacy.appsCount", { n: appCount })}
            open={open.apps}
            onToggle={() => setOpen((old) => ({ ...old, apps: !old.apps }))}
            searchId="privacy.excludedApps"
          >
            {shownManaged.map((name) => (
              <RowCard key={`managed:${name}`} variant="list" disabled icon={<AppIcon name={name} size={20} />} title={name} trailing={<RemoveIconButton label={t("common.removeOf", { name })} title={t("general.managed")} disabled />} />
            ))}
            {(open.apps || foldedRowsDrawn) &&
              apps.map((app, index) => (
                <MenuRowCard
                  key={`${app.name}:${index}`}
                  variant="list"
                  data-search-id={`privacy.app.${normaliseAppName(app.name)}`}
                  icon={<AppIcon name={app.name} size={20} />}
                  title={app.name}
                  aria-label={app.name}
                  menuLabel={app.name}
                  menuItems={[{ id: "remove", label: t("common.remove") }]}
                  onMenuPick={() => removeApp(index)}
                  trailing={<RemoveIconButton label={t("common.removeOf", { name: app.name })} onClick={() => removeApp(index)} />}
                />
              ))}
            <div className="privacy-add">
              <AppField
                value={appText}
                onChange={(text) => {
                  setAppText(text);
                  setAppError(false);
                }}
                onAdd={addApp}
                listed={allListed}
                invalid={appError}
                aria-label={t("privacy.addAppPlaceholder")}
                placeholder={t("privacy.addAppPlaceholder")}
              />
              <Button disabled={adding} onClick={() => addApp(appText)}>
                {t("common.add")}
              </Button>
            </div>
            {appError && <ErrorLine block role="alert" message={t("privacy.alreadyListed")} help="excluded-apps" />}
          </Expander>
        </div>

        <div ref={(el) => void (parts.current.sites = el)} className={partClass("sites")}>
          <Expander
            panelId="privacy-sites"
            headerRef={(el) => void (heads.current.sites = el)}
            title={expanderTitle("privacy.excludedSites", t("privacy.excludedSites"))}
            label={t("privacy.excludedSites")}
            summary={sites.length === 1 ? t("privacy.sitesCountOne") : t("privacy.sitesCount", { n: sites.length })}
            open={open.sites}
            onToggle={() => setOpen((old) => ({ ...old, sites: !old.sites }))}
            searchId="privacy.excludedSites"
          >
            {(open.sites || foldedRowsDrawn) &&
              sites.map((site, index) => (
                <MenuRowCard
                  key={site}
                  variant="list"
                  data-search-id={`privacy.site.${site}`}
                  icon={<SiteIcon domain={site} size={20} keptOnly />}
                  title={site}
                  aria-label={site}
                  menuLabel={site}
                  menuItems={[{ id: "remove", label: t("common.remove") }]}
                  onMenuPick={() => removeSite(index)}
                  trailing={<RemoveIconButton label={t("common.removeOf", { name: site })} onClick={() => removeSite(index)} />}
                />
              ))}
            <div className="privacy-add">
              <TextField
                value={siteText}
                invalid={siteError !== null}
                aria-label={t("privacy.addSitePlaceholder")}
                placeholder={t("privacy.addSitePlaceholder")}
                onChange={(e) => {
                  setSiteText(e.target.value);
                  setSiteError(null);
                }}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && !e.nativeEvent.isComposing) {
                    e.preventDefault();
                    addSite();
                  }
                }}
              />
              <Button
                disabled={adding || sites.length >= kMaxSites}
                title={sites.length >= kMaxSites ? t("privacy.sitesFull") : undefined}
                onClick={addSite}
              >
                {t("common.add")}
              </Button>
            </div>
            {siteError && <ErrorLine block role="alert" message={t(siteError === "invalid" ? "privacy.siteInvalid" : "privacy.alreadyListed")} help="excluded-sites" />}
          </Expander>
        </div>

        <div ref={(el) => void (parts.current.rules = el)} className={partClass("rules")}>
          <RulesPart
            open={open.rules}
            onToggle={() => setOpen((old) => ({ ...old, rules: !old.rules }))}
            headerRef={(el) => void (heads.current.rules = el)}
            removeWithUndo={removeWithUndo}
          />
        </div>
      </div>

      <h2 className="section-title section-title--solo">{t("privacy.groupNetwork")}</h2>
      <div className="section-list">
        <RowCard
          data-search-id="privacy.siteIcons"
          title={<SearchHelpLabel searchId="privacy.siteIcons">{t("privacy.siteIcons")}</SearchHelpLabel>}
          info={t("privacy.siteIconsSub")}
          subtitle={siteIconsManaged ? <ManagedHint /> : undefined}
          trailing={
            <SwitchTrailing
              checked={!siteIconsManaged && settings.loadSiteIcons !== false}
              label={t("privacy.siteIcons")}
              held={siteIconsManaged || !view}
              hint={siteIconsManaged ? t("general.managed") : undefined}
              onChange={(on) => void update({ loadSiteIcons: on })}
            />
          }
        />
      </div>
    </section>
  );
}
