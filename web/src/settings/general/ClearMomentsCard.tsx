import { useState } from "react";

import { clearMomentsSummary } from "../../i18n/format";
import { useTranslator } from "../../i18n/translate";
import { Expander, RowCard } from "../row_controls";
import { useSettingsView } from "../SettingsProvider";

// When the history empties itself: a fold with one check box per moment. The general page and
// the welcome page share it; only the general page's is found by the settings search.

export const kClearMoments = ["shutdown", "restart", "lockOrSignOut", "sleep", "quit"] as const;
export type ClearMoment = (typeof kClearMoments)[number];

export interface ClearMomentsCardProps {
  /** The fold's panel id. */
  id: string;
  searchable?: boolean;
}

export function ClearMomentsCard({ id, searchable = false }: ClearMomentsCardProps) {
  const t = useTranslator();
  const { view, update } = useSettingsView();
  const [open, setOpen] = useState(false);
  const settings = view?.settings ?? {};
  const moments = (typeof settings.clearMoments === "object" && settings.clearMoments !== null ? settings.clearMoments : {}) as Record<string, unknown>;
  const title = t("general.clearOnExit");
  return (
    <Expander
      panelId={id}
      title={title}
      label={title}
      summary={clearMomentsSummary({ clearMoments: settings.clearMoments }, t)}
      open={open}
      onToggle={() => setOpen((o) => !o)}
      disabled={!view}
      searchId={searchable ? "general.clearOnExit" : undefined}
    >
      {kClearMoments.map((moment) => (
        <RowCard key={moment} variant="list" data-search-id={searchable ? `general.clearMoment.${moment}` : undefined}>
          <label className="settings-check">
            <input
              type="checkbox"
              checked={moments[moment] === true}
              disabled={!view}
              onChange={(e) => void update({ clearMoments: { ...Object.fromEntries(kClearMoments.map((m) => [m, moments[m] === true])), [moment]: e.target.checked } })}
            />
            {t(`general.clearMoment.${moment}`)}
          </label>
        </RowCard>
      ))}
    </Expander>
  );
}
