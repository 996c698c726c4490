import { useEffect, useRef, useState } from "react";

import { useBackend } from "../../boot/BackendProvider";
import type { CommandName } from "../../commands";
import { focusQuietly } from "../../boot/input_state";
import { Button } from "../../components/controls";
import { ConfirmDialog } from "../../components/Dialog";
import { CheckIcon, ChevronIcon, CrossIcon, WarningIcon } from "../../components/icons";
import { HelpLabel, SearchHelpLabel } from "../../help/help_elements";
import { AppIcon, SiteIcon } from "../../icons/SourceIcons";
import { useTranslator } from "../../i18n/translate";
import { MenuRowCard } from "../../menu/MenuRowCard";
import { useToasts } from "../../toast/ToastProvider";
import { ErrorLine, ManagedHint, RowCard, ToggleSwitch } from "../row_controls";
import type { SectionPageProps } from "../SettingsView";
import { SettingsPageHead } from "../SettingsPageHead";
import { useSettingsView } from "../SettingsProvider";
import { browserSubtitle, findingText, opensDetail, readFindings, reportText, type BrowserRow, type Finding } from "./browser_model";
import { ExtensionStateControl, installHeld } from "./ExtensionStateControl";
import { useBrowserOverview, type BrowserOverview } from "./use_browser_overview";
import "./browser.css";

// The browser extension: switched on or off, the browsers found with the extension's state in
// each, a browser's page with the websites the extension may read, and the connection check
// with a report to copy.

const kManagedPolicy = "disableBrowserExtension";

export const installFailedLine = (t: ReturnType<typeof useTranslator>) => <ErrorLine block role="alert" message={t("browser.installFailed")} help="browser-install" />;

interface RowProps {
  browser: BrowserRow;
  managed: boolean;
  overview: BrowserOverview;
  onOpen: (key: string) => void;
}

function BrowserListRow({ browser, managed, overview, onOpen }: RowProps) {
  const t = useTranslator();
  const openable = opensDetail(browser);
  const inactive = browser.extension === "inactive";
  const openLabel = t("browser.openOf", { name: browser.name });
  const held = installHeld(browser, managed, t);
  const items = openable ? [{ id: "open", label: t("library.ctx.open") }] : browser.extension === "missing" ? [{ id: "install", label: t("browser.install"), disabled: held !== null, hint: held ?? undefined }] : [];
  const dim = browser.support !== "supported";
  return (
    <MenuRowCard
      variant="device"
      className={["browser-row", dim && "browser-row--dim", openable && "browser-row--openable"].filter(Boolean).join(" ")}
      data-browser={browser.key}
      tabIndex={openable || items.length === 0 ? -1 : undefined}
      aria-label={openable ? undefined : browser.name}
      role={openable ? undefined : "group"}
      menuItems={items}
      menuLabel={browser.name}
      onMenuPick={(id) => (id === "open" ? onOpen(browser.key) : overview.install(browser.key))}
      onClick={inactive ? () => onOpen(browser.key) : undefined}
    >
      <span className="row-card__icon browser-row__icon">
        <AppIcon name={browser.name} size={20} />
      </span>
      <div className="row-card__body">
        <div className="row-card__title">{browser.name}</div>
        {browserSubtitle(browser, t) && <div className="row-card__sub">{browserSubtitle(browser, t)}</div>}
      </div>
      <div className="row-card__trailing browser-row__state">
        {browser.support === "supported" && <ExtensionStateControl short browser={browser} managed={managed} onInstall={overview.install} onSwitchOn={overview.switchOn} />}
      </div>
      {openable && !inactive && (
        <button type="button" className="browser-row__open" aria-label={openLabel} data-open={browser.key} onClick={() => onOpen(browser.key)}>
          <ChevronIcon size={12} direction="right" />
        </button>
      )}
      {inactive && (
        <Button
          variant="icon"
          size={28}
          className="browser-row__chevron"
          aria-label={openLabel}
          data-open={browser.key}
          onClick={(e) => {
            e.stopPropagation();
            onOpen(browser.key);
          }}
        >
          <ChevronIcon size={12} direction="right" />
        </Button>
      )}
      {!openable && <span />}
    </MenuRowCard>
  );
}

function ConnectionCheck() {
  const t = useTranslator();
  const bridge = useBackend();
  const [running, setRunning] = useState(false);
  const [failed, setFailed] = useState(false);
  const [findings, setFindings] = useState<Finding[] | null>(null);
  const [copied, setCopied] = useState(false);
  const [copyFailed, setCopyFailed] = useState(false);

  const check = () => {
    if (running) return;
    setRunning(true);
    setFailed(false);
    setCopied(false);
    setCopyFailed(false);
    bridge.invoke<unknown>("browser_check").then(
      (answer) => {
        const read = readFindings(answer);
        setFindings(read);
        setFailed(read === null);
        setRunning(false);
      },
      () => {
        setFailed(true);
        setRunning(false);
      },
    );
  };
  const copy = () => {
    setCopyFailed(false);
    bridge.invoke("browser_copy_report", { text: reportText(findings ?? [], t) }).then(
      () => setCopied(true),
      () => {
        setCopied(false);
        setCopyFailed(true);
      },
    );
  };

  return (
    <div className="browser-check" data-help-area="browser-check">
      <div className="browser-check__actions">
        <Button data-search-id="browser.check" disabled={running} onClick={check}>
          {running ? t("browser.checking") : t("browser.check")}
        </Button>
        {findings !== null && (
          <Button variant="subtle" onClick={copy}>
            {copied ? t("browser.copied") : t("browser.copyReport")}
          </Button>
        )}
      </div>
      {failed && <ErrorLine block role="alert" message={t("browser.checkFailed")} help="browser-check" />}
      {copyFailed && <ErrorLine block role="alert" message={t("browser.copyFailed")} />}
      {findings !== null && findings.length > 0 && (
        <ul className="browser-findings">
          {findings.map((finding, index) => (
            <li key={index} className={finding.ok ? "browser-finding browser-finding--ok" : "browser-finding browser-finding--problem"}>
              {finding.ok ? <CheckIcon size={14} /> : <WarningIcon size={14} />}
              <span>{findingText(finding, t)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

interface DetailProps {
  browser: BrowserRow;
  managed: boolean;
  overview: BrowserOverview;
  onBack: () => void;
  showExcludedSites: () => void;
}

function BrowserDetail({ browser, managed, overview, onBack, showExcludedSites }: DetailProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const toasts = useToasts();
  const back = useRef<HTMLButtonElement>(null);
  const [asking, setAsking] = useState(false);
  useEffect(() => focusQuietly(back.current), []);

  const run = (command: CommandName, args: Record<string, unknown>) =>
    bridge.invoke(command, { browser: browser.key, ...args }).then(
      () => overview.reload(),
      () => toasts.showKey("common.failed", undefined, { status: "error", help: "browser-sites" }),
    );
  const held = installHeld(browser, managed, t);

  return (
    <section className="settings-page browser-detail" aria-labelledby="browser-detail-name">
      <Button ref={back} variant="subtle" className="browser-back" onClick={onBack}>
        <ChevronIcon size={12} direction="left" />
        {t("browser.list")}
      </Button>
      <div className="browser-detail__head">
        <AppIcon name={browser.name} size={24} />
        <h1 className="settings-page__title" id="browser-detail-name">
          {browser.name}
        </h1>
        <ExtensionStateControl browser={browser} managed={managed} onInstall={overview.install} onSwitchOn={overview.switchOn} />
      </div>
      {overview.installFailed && installFailedLine(t)}

      <h2 className="section-title">
        <HelpLabel mark="browser-sites">{t("browser.sites")}</HelpLabel>
      </h2>
      <div className="section-list">
        {browser.profiles === 0 ? (
          <RowCard variant="list" title={t("browser.notConnected")} />
        ) : (
          <>
            <RowCard
              variant="list"
              title={t("browser.allSites")}
              trailing={
                browser.allSites ? (
                  <Button size={28} aria-label={t("browser.revokeAll")} onClick={() => setAsking(true)}>
                    {t("browser.revoke")}
                  </Button>
                ) : (
                  <Button size={28} aria-label={t("browser.allowAll")} onClick={() => void run("browser_open_welcome", {})}>
                    {t("browser.allow")}
                  </Button>
                )
              }
            />
            {browser.sites.length === 0 && <RowCard variant="list" title={t("browser.noSites")} />}
            {browser.sites.map((domain) => (
              <MenuRowCard
                key={domain}
                variant="list"
                icon={<SiteIcon domain={domain} size={20} />}
                title={domain}
                aria-label={domain}
                role="group"
                menuLabel={domain}
                menuItems={[{ id: "remove", label: t("browser.revoke") }]}
                onMenuPick={() => void run("browser_revoke_site", { domain })}
                trailing={
                  <Button variant="icon" size={28} aria-label={t("browser.revokeOf", { domain })} title={t("browser.revokeOf", { domain })} onClick={() => void run("browser_revoke_site", { domain })}>
                    <CrossIcon size={12} />
                  </Button>
                }
              />
            ))}
          </>
        )}
        <RowCard
          variant="list"
          title={t("browser.excludedSites")}
          trailing={
            <Button size={28} aria-label={t("browser.showExcludedSites")} onClick={showExcludedSites}>
              {t("browser.show")}
            </Button>
          }
        />
      </div>

      <div className="section-list browser-detail__facts">
        <RowCard variant="list" title={t("browser.private")} trailing={<span>{browser.incognitoAllowed === null ? t("browser.unknown") : browser.incognitoAllowed ? t("browser.privateAllowed") : t("browser.privateNotAllowed")}</span>} />
        <RowCard variant="list" title={t("browser.extensionVersion")} trailing={<span>{browser.extensionVersion ?? t("browser.unknown")}</span>} />
      </div>
      <div className="browser-detail__store">
        <Button variant="subtle" disabled={held !== null} title={held ?? undefined} onClick={() => overview.install(browser.key)}>
          {t("browser.storePage")}
        </Button>
      </div>
      {asking && (
        <ConfirmDialog
          title={t("browser.revokeAllConfirm")}
          confirmLabel={t("browser.revoke")}
          help="browser-sites"
          onCancel={() => setAsking(false)}
          onConfirm={() => {
            setAsking(false);
            void run("browser_revoke_all_sites", {});
          }}
        />
      )}
    </section>
  );
}

export function BrowserPage({ browser: requested, clearBrowser, showExcludedSites }: SectionPageProps) {
  const t = useTranslator();
  const { view, update, isManaged } = useSettingsView();
  const overview = useBrowserOverview();
  const managed = isManaged(kManagedPolicy);
  const [opened, setOpened] = useState<string | null>(null);
  const returnTo = useRef<string | null>(null);

  useEffect(() => {
    if (!requested) return;
    setOpened(requested);
    clearBrowser();
  }, [requested, clearBrowser]);

  const detail = opened ? overview.browsers?.find((b) => b.key === opened) : undefined;
  const goBack = () => {
    returnTo.current = opened;
    setOpened(null);
  };
  useEffect(() => {
    if (detail || !returnTo.current) return;
    const key = returnTo.current;
    returnTo.current = null;
    focusQuietly(document.querySelector<HTMLElement>(`[data-open="${CSS.escape(key)}"]`));
  }, [detail]);

  if (detail) return <BrowserDetail browser={detail} managed={managed} overview={overview} onBack={goBack} showExcludedSites={showExcludedSites} />;

  const enabled = !managed && view?.settings.browserExtensionEnabled === true;
  const browsers = overview.browsers;
  return (
    <section className="settings-page" aria-labelledby="browser-page-title">
      <SettingsPageHead title={<span id="browser-page-title">{t("settings.tab.browser")}</span>} />
      <div className="section-list">
        <RowCard
          data-search-id="browser.enabled"
          title={<SearchHelpLabel searchId="browser.enabled">{t("browser.enabled")}</SearchHelpLabel>}
          subtitle={managed ? <ManagedHint /> : undefined}
          trailing={
            <>
              <span className="toggle-state" aria-hidden="true">
                {enabled ? t("common.on") : t("common.off")}
              </span>
              <ToggleSwitch checked={enabled} aria-label={t("browser.enabled")} disabled={managed || !view} title={managed ? t("general.managed") : undefined} onChange={(on) => void update({ browserExtensionEnabled: on })} />
            </>
          }
        />
      </div>

      <h2 className="section-title section-title--solo" data-search-id="browser.list">
        <SearchHelpLabel searchId="browser.list">{t("browser.list")}</SearchHelpLabel>
      </h2>
      <div className="section-list" data-help-area="browser-list">
        {overview.loadFailed && <ErrorLine block role="alert" message={t("browser.loadFailed")} help="browser-list" />}
        {browsers !== null && browsers.length === 0 && <RowCard variant="list" title={t("browser.noBrowsers")} />}
        {browsers?.map((b) => <BrowserListRow key={b.key} browser={b} managed={managed} overview={overview} onOpen={setOpened} />)}
      </div>
      {overview.installFailed && installFailedLine(t)}

      <ConnectionCheck />
    </section>
  );
}
