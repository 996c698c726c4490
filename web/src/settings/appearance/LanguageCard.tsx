import { Card } from "../../components/controls";
import { moveInRadioGroup } from "../../components/radio_keys";
import { SearchHelpLabel } from "../../help/help_elements";
import { translate, useTranslator } from "../../i18n/translate";
import { useSettingsView } from "../SettingsProvider";

// The interface language: each choice is named in its own language, whatever the page speaks, so
// a reader who cannot read the current one still finds theirs.

const kLanguages = [
  { value: "de", key: "appearance.languageDe" },
  { value: "en", key: "appearance.languageEn" },
] as const;

export function LanguageCard() {
  const t = useTranslator();
  const { view, update } = useSettingsView();
  const current = view?.settings.language === "de" ? "de" : "en";
  return (
    <Card padding="14px 16px" className="choice-card">
      <div className="choice-card__title" data-search-id="appearance.language" id="appearance-language-title">
        <SearchHelpLabel searchId="appearance.language">{t("appearance.language")}</SearchHelpLabel>
      </div>
      <div className="lang-options" role="radiogroup" aria-labelledby="appearance-language-title" onKeyDown={moveInRadioGroup}>
        {kLanguages.map(({ value, key }) => {
          const checked = value === current;
          return (
            <button
              key={value}
              type="button"
              role="radio"
              lang={value}
              aria-checked={checked}
              tabIndex={checked ? 0 : -1}
              data-search-id={`appearance.language.${value}`}
              className={checked ? "lang-option lang-option--on" : "lang-option"}
              disabled={!view}
              onClick={() => !checked && void update({ language: value })}
            >
              <span className={checked ? "radio-dot radio-dot--on" : "radio-dot"} aria-hidden="true" />
              {translate(value, key)}
            </button>
          );
        })}
      </div>
    </Card>
  );
}
