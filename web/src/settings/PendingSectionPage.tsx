import { useTranslator } from "../i18n/translate";
import type { SectionPageProps } from "./SettingsView";
import { SettingsPageHead } from "./SettingsPageHead";

// Sections whose page is not built yet show their head (with the search), so the screen and its
// routing work end to end meanwhile.

export function PendingSectionPage({ section }: SectionPageProps) {
  const t = useTranslator();
  return (
    <section className="settings-page" aria-label={t(`settings.tab.${section}`)}>
      <SettingsPageHead title={t(`settings.tab.${section}`)} />
    </section>
  );
}
