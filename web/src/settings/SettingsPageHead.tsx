import type { ReactNode } from "react";

import { Button } from "../components/controls";
import { MagnifierIcon } from "../components/icons";
import { useTranslator } from "../i18n/translate";
import { useSettingsSearch } from "./search/SettingsSearch";

/** The head of every settings page: its title and, inside the search, the search button. */
export function SettingsPageHead({ title }: { title: ReactNode }) {
  const t = useTranslator();
  const search = useSettingsSearch();
  return (
    <div className="settings-page__head">
      <h1 className="settings-page__title">{title}</h1>
      {search && (
        <Button
          variant="icon"
          className="settings-search-button"
          title={t("settings.search.button")}
          aria-label={t("settings.search.button")}
          aria-haspopup="dialog"
          onClick={(e) => search.open(e.currentTarget)}
        >
          <MagnifierIcon size={16} />
        </Button>
      )}
    </div>
  );
}
