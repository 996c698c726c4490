import { useTranslator } from "../i18n/translate";
import type { SectionPageProps } from "./SettingsView";
import { SettingsPageHead } from "./SettingsPageHead";

// Sections whose page is not built yet show their head (with the search), and the welcome its
// title, so the screen and its routing work end to end meanwhile.

export function PendingSectionPage({ section }: SectionPageProps) {
  const t = useTranslator();
  return (
    <section className="settings-page" aria-label={t(`settings.tab.${section}`)}>
      <SettingsPageHead title={t(`settings.tab.${section}`)} />
    </section>
  );
}

export function PendingWelcomePage() {
  const t = useTranslator();
  return (
    <section className="settings-page welcome-page" aria-labelledby="welcome-title">
      <h1 className="settings-page__title" id="welcome-title">
        {t("welcome.title")}
      </h1>
      <p className="welcome-page__lead">{t("welcome.lead")}</p>
    </section>
  );
}
