import { AccentRow } from "../../components/AccentRow";
import { Card } from "../../components/controls";
import { moveInRadioGroup } from "../../components/radio_keys";
import { SearchHelpLabel } from "../../help/help_elements";
import { useTranslator } from "../../i18n/translate";
import { useCapabilities, windowsFeatures } from "../capabilities";
import { RowCard, ToggleSwitch } from "../row_controls";
import type { SectionPageProps } from "../SettingsView";
import { SettingsPageHead } from "../SettingsPageHead";
import { useSettingsView } from "../SettingsProvider";
import { LanguageCard } from "./LanguageCard";
import "./appearance.css";

// The app mode, the Mica backdrop where Windows has it, the accent and the language. Each pick is
// saved at once; the theme applier and the program make it visible.

const kThemes = ["system", "light", "dark"] as const;
type Theme = (typeof kThemes)[number];

/** A small window in the colours of a theme; the system tile draws the dark one over its lower
 * right half. */
function Miniature({ theme }: { theme: Theme }) {
  const window = (dark: boolean) => (
    <span className={dark ? "theme-mini theme-mini--dark" : "theme-mini theme-mini--light"}>
      <span className="theme-mini__bar theme-mini__bar--head" />
      <span className="theme-mini__bar theme-mini__bar--line" />
      <span className="theme-mini__bar theme-mini__bar--accent" />
    </span>
  );
  return (
    <span className="theme-tile__box" aria-hidden="true">
      {window(theme === "dark")}
      {theme === "system" && <span className="theme-tile__split">{window(true)}</span>}
    </span>
  );
}

export function AppearancePage(_: SectionPageProps) {
  const t = useTranslator();
  const { view, update } = useSettingsView();
  const settings = view?.settings ?? {};
  const theme: Theme = kThemes.includes(settings.theme as Theme) ? (settings.theme as Theme) : "system";
  const mica = settings.windowBackdrop === "mica";
  const backdropOffered = view?.systemBackdrop === true && windowsFeatures(useCapabilities());

  return (
    <section className="settings-page appearance-page" aria-labelledby="appearance-title">
      <SettingsPageHead title={<span id="appearance-title">{t("settings.tab.appearance")}</span>} />
      <div className="appearance-page__cards">
        <Card padding="14px 16px" className="choice-card">
          <div className="choice-card__title" data-search-id="appearance.theme" id="appearance-theme-title">
            <SearchHelpLabel searchId="appearance.theme">{t("appearance.theme")}</SearchHelpLabel>
          </div>
          <div className="theme-tiles" role="radiogroup" aria-labelledby="appearance-theme-title" onKeyDown={moveInRadioGroup}>
            {kThemes.map((value) => {
              const checked = value === theme;
              return (
                <button
                  key={value}
                  type="button"
                  role="radio"
                  aria-checked={checked}
                  tabIndex={checked ? 0 : -1}
                  data-search-id={`appearance.theme.${value}`}
                  className={checked ? "theme-tile theme-tile--on" : "theme-tile"}
                  disabled={!view}
                  onClick={() => !checked && void update({ theme: value })}
                >
                  <Miniature theme={value} />
                  <span className="theme-tile__label">
                    <span className={checked ? "radio-dot radio-dot--on" : "radio-dot"} aria-hidden="true" />
                    {t(`appearance.${value}`)}
                  </span>
                </button>
              );
            })}
          </div>
        </Card>
        {backdropOffered && (
          <RowCard
            data-search-id="appearance.backdrop"
            title={<SearchHelpLabel searchId="appearance.backdrop">{t("appearance.backdrop")}</SearchHelpLabel>}
            trailing={
              <>
                <span className="toggle-state" aria-hidden="true">
                  {mica ? t("common.on") : t("common.off")}
                </span>
                <ToggleSwitch checked={mica} aria-label={t("appearance.backdrop")} onChange={(on) => void update({ windowBackdrop: on ? "mica" : "solid" })} />
              </>
            }
          />
        )}
        <AccentRow />
        <LanguageCard />
      </div>
    </section>
  );
}
