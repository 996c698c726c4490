import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";

import { getBridge, type BackendBridge } from "../src/bridge";
import { DesktopKeyNames, WindowTextMenu } from "../src/boot/AppRoot";
import { BackendProvider } from "../src/boot/BackendProvider";
import { boot } from "../src/boot/boot";
import { Expander, RowCard, TextField, ToggleSwitch } from "../src/settings/row_controls";
import { SettingsPageHead } from "../src/settings/SettingsPageHead";
import { SettingsProvider } from "../src/settings/SettingsProvider";
import { kSectionPages, type SectionPages } from "../src/settings/SettingsView";
import { ThemeApplier } from "../src/theme/ThemeApplier";
import { ToastProvider } from "../src/toast/ToastProvider";
import { MainWindow } from "../src/windows/settings/MainWindow";
import "../src/theme/styles.css";

// The real main window with stand-ins for settings pages not built yet, shaped as the search
// meets them: a privacy page whose Windows-history row is missing (its state unknown), a folded
// list of excluded sites, and a transforms page whose list a filter narrows.

const kSites = ["bank.example", "mail.example", "shop.example"];
const kTransforms = [
  ["upper", "UPPER CASE"],
  ["lower", "lower case"],
  ["sha256", "SHA-256"],
];

function PrivacyStandIn() {
  const [sitesOpen, setSitesOpen] = useState(false);
  return (
    <section className="settings-page" aria-label="Privacy">
      <SettingsPageHead title="Privacy" />
      <div className="section-list">
        <RowCard data-search-id="privacy.markedPrivate" title="Clips marked as private" />
        <RowCard data-search-id="privacy.handoff" title="Pass on to the cloud clipboard" trailing={<ToggleSwitch checked={false} aria-label="Pass on" onChange={() => undefined} />} />
        <Expander panelId="privacy-sites" title="Excluded websites" label="Excluded websites" open={sitesOpen} onToggle={() => setSitesOpen((o) => !o)} searchId="privacy.excludedSites">
          {kSites.map((site) => (
            <RowCard key={site} variant="list" data-search-id={`privacy.site.${site}`} title={site} />
          ))}
        </Expander>
      </div>
    </section>
  );
}

function TransformsStandIn() {
  const [filter, setFilter] = useState("");
  return (
    <section className="settings-page" aria-label="Transforms">
      <SettingsPageHead title="Transforms" />
      <TextField data-search-clear="" aria-label="Filter" data-testid="transform-filter" value={filter} onChange={(e) => setFilter(e.target.value)} />
      <div className="section-list">
        {kTransforms
          .filter(([, name]) => name.toLowerCase().includes(filter.toLowerCase()))
          .map(([id, name]) => (
            <RowCard key={id} variant="list" data-search-id={`transform.${id}`} title={name} trailing={<ToggleSwitch checked aria-label={name} onChange={() => undefined} />} />
          ))}
      </div>
    </section>
  );
}

const kPages: SectionPages = { ...kSectionPages, privacy: PrivacyStandIn, transforms: TransformsStandIn };

function mount(bridge: BackendBridge) {
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <BackendProvider bridge={bridge}>
        <SettingsProvider>
          <ThemeApplier>
            <ToastProvider>
              <MainWindow pages={kPages} />
              <WindowTextMenu role="settings" />
              <DesktopKeyNames />
            </ToastProvider>
          </ThemeApplier>
        </SettingsProvider>
      </BackendProvider>
    </StrictMode>,
  );
}

boot({ getBridge, mount }).catch((error: unknown) => console.error(error));
