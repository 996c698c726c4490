import { useCallback, type ComponentType, type ReactNode } from "react";

import { Banner } from "../components/controls";
import type { SettingsSection } from "../help/help_marks";
import { useTranslator } from "../i18n/translate";
import { availableSection, sectionAvailable, useCapabilities } from "./capabilities";
import { AppearancePage } from "./appearance/AppearancePage";
import { BrowserPage } from "./browser/BrowserPage";
import { GeneralPage } from "./general/GeneralPage";
import { KeysPage } from "./keys/KeysPage";
import { PrivacyPage } from "./privacy/PrivacyPage";
import { SyncPage } from "./sync/SyncPage";
import { TransferPage } from "./transfer/TransferPage";
import { TransformsPage } from "./transforms/TransformsPage";
import { SettingsSearch } from "./search/SettingsSearch";
import { SettingsNav } from "./SettingsNav";
import { useSettingsView } from "./SettingsProvider";
import type { SettingsIntent, SettingsRouting } from "./settings_routing";
import { PendingSectionPage, PendingWelcomePage } from "./PendingSectionPage";
import { UpdateCard } from "./UpdateCard";
import "./settings_view.css";

// The settings screen of the main window: the error banners, the start while the welcome check
// runs, the welcome page while it is due, else the navigation and the page of the section.

export interface SectionPageProps {
  section: SettingsSection;
  intent: SettingsIntent | null;
  onIntentHandled: () => void;
  browser: string | null;
  clearBrowser: () => void;
  showExcludedSites: () => void;
  setSection: (section: SettingsSection) => void;
  onShowCollection: (id: string) => void;
}

export type SectionPages = Partial<Record<SettingsSection, ComponentType<SectionPageProps>>>;

/** The pages that exist; the others show their head until they are built. */
export const kSectionPages: SectionPages = { general: GeneralPage, keys: KeysPage, transforms: TransformsPage, privacy: PrivacyPage, browser: BrowserPage, appearance: AppearancePage, sync: SyncPage, transfer: TransferPage };

export interface SettingsViewProps {
  routing: SettingsRouting;
  top?: ReactNode;
  onShowCollection: (id: string) => void;
  pages?: SectionPages;
}

export function SettingsView({ routing, top, onShowCollection, pages = kSectionPages }: SettingsViewProps) {
  const t = useTranslator();
  const { view, error, reload } = useSettingsView();
  const capabilities = useCapabilities();
  const shown = availableSection(routing.section, capabilities);
  const available = useCallback((section: SettingsSection) => sectionAvailable(section, capabilities), [capabilities]);
  const { navigate, setSection } = routing;
  const showExcludedSites = useCallback(() => navigate("privacy", "showExcludedSites"), [navigate]);

  const banner = error && (
    <Banner
      className="settings-banner"
      variant="layer"
      role="alert"
      help="export-log"
      action={
        error === "load" ? (
          <button type="button" className="btn btn--secondary" onClick={() => void reload()}>
            {t("settings.retry")}
          </button>
        ) : undefined
      }
    >
      {t(error === "load" ? "settings.loadError" : "settings.saveError")}
    </Banner>
  );

  let body: ReactNode;
  if (routing.welcome === null || (!view && !error)) {
    body = (
      <main className="settings-startup">
        <h1 className="sr-only">{t("common.appName")}</h1>
        {routing.welcome === null && routing.startupFailed ? (
          <Banner
            variant="layer"
            role="alert"
            help="export-log"
            action={
              <button type="button" className="btn btn--secondary" onClick={routing.retryWelcome}>
                {t("settings.startupRetry")}
              </button>
            }
          >
            {t("settings.startupError")}
          </Banner>
        ) : (
          <div role="status">{t("settings.startupLoading")}</div>
        )}
      </main>
    );
  } else if (routing.welcome) {
    body = (
      <div className="settings-body settings-body--welcome">
        <main className="settings-content settings-content--welcome">
          <PendingWelcomePage />
        </main>
      </div>
    );
  } else {
    const Page = pages[shown] ?? PendingSectionPage;
    body = (
      <SettingsSearch section={shown} available={available} onSection={setSection}>
        <div className="settings-body">
          <SettingsNav active={shown} capabilities={capabilities} onSelect={setSection} top={top} foot={<UpdateCard />} />
          <main className="settings-content" key={shown}>
            <Page
              section={shown}
              intent={routing.intent}
              onIntentHandled={routing.clearIntent}
              browser={routing.browser}
              clearBrowser={routing.clearBrowser}
              showExcludedSites={showExcludedSites}
              setSection={setSection}
              onShowCollection={onShowCollection}
            />
          </main>
        </div>
      </SettingsSearch>
    );
  }
  return (
    <div className="settings-view">
      {banner}
      {body}
    </div>
  );
}
