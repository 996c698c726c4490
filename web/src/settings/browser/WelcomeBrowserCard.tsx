import { useState } from "react";

import { Button } from "../../components/controls";
import { HelpLabel } from "../../help/help_elements";
import { AppIcon } from "../../icons/SourceIcons";
import { useTranslator } from "../../i18n/translate";
import { RowCard } from "../row_controls";
import { useSettingsView } from "../SettingsProvider";
import { welcomeBrowsers } from "./browser_model";
import { installFailedLine, kManagedPolicy } from "./BrowserPage";
import { ExtensionStateControl } from "./ExtensionStateControl";
import { useBrowserOverview } from "./use_browser_overview";
import "./browser.css";

// The welcome page's short browser list: the installed browsers the extension supports (the
// default ones first, the others folded away), each with the full state control. Nothing shows
// when there is no such browser.

export function WelcomeBrowserCard() {
  const t = useTranslator();
  const { isManaged } = useSettingsView();
  const overview = useBrowserOverview();
  const [more, setMore] = useState(false);
  const { shown, more: rest } = welcomeBrowsers(overview.browsers ?? []);
  if (shown.length === 0) return null;
  const managed = isManaged(kManagedPolicy);
  const rows = more ? [...shown, ...rest] : shown;
  return (
    <div className="section-list welcome-browsers" role="group" aria-labelledby="welcome-browser-title">
      <h2 className="section-title section-title--solo" id="welcome-browser-title">
        <HelpLabel mark="browser-install">{t("welcome.browser")}</HelpLabel>
      </h2>
      {rows.map((browser) => (
        <RowCard
          key={browser.key}
          variant="device"
          className="browser-row"
          data-browser={browser.key}
          icon={<AppIcon name={browser.name} size={20} />}
          title={browser.name}
          trailing={<ExtensionStateControl browser={browser} managed={managed} onInstall={overview.install} onSwitchOn={overview.switchOn} />}
        />
      ))}
      {rest.length > 0 && (
        <Button variant="subtle" aria-expanded={more} onClick={() => setMore((m) => !m)}>
          {more ? t("browser.fewerBrowsers") : t("browser.moreBrowsers", { count: rest.length })}
        </Button>
      )}
      {overview.installFailed && installFailedLine(t)}
    </div>
  );
}
