import { Select } from "../components/Select";
import { useTranslator } from "../i18n/translate";
import { useAppIcon, useSiteIcon } from "../icons/SourceIcons";

// The choice of where clips came from: any source, the clips written by the user, the Windows
// clipboard history, one app or one website.

/** The answer of `library_sources`. */
export interface LibrarySources {
  apps: readonly { name: string; iconId?: string | null; count: number }[];
  sites: readonly { domain: string; count: number }[];
  written: number;
  windowsHistory: number;
}

export interface SourceSelectProps {
  sources: LibrarySources | null;
  value: string;
  onChange: (value: string) => void;
  /** The value meaning "every source": empty in the library, "all" in the popup. */
  anyValue?: string;
  disabled?: boolean;
  className?: string;
  /** As wide as the chosen source, shortened where the room ends (a narrow window). */
  fitted?: boolean;
}

function AppOption({ name, iconId }: { name: string; iconId?: string | null }) {
  const icon = useAppIcon(iconId, name);
  return (
    <option value={`app:${name}`}>
      {icon && <img className="source-select__icon" src={icon} alt="" width={16} height={16} />}
      {name}
    </option>
  );
}

function SiteOption({ domain }: { domain: string }) {
  const icon = useSiteIcon(domain);
  return (
    <option value={`site:${domain}`}>
      {icon && <img className="source-select__icon" src={icon} alt="" width={16} height={16} />}
      {domain}
    </option>
  );
}

export function SourceSelect({ sources, value, onChange, anyValue = "", disabled, className, fitted }: SourceSelectProps) {
  const t = useTranslator();
  const apps = sources?.apps ?? [];
  const sites = sources?.sites ?? [];
  const written = (sources?.written ?? 0) > 0;
  const windowsHistory = (sources?.windowsHistory ?? 0) > 0 || value === "windowsHistory";
  // A chosen source that the list no longer names stays choosable, so the field shows it.
  const listed =
    value === anyValue ||
    (value === "written" && written) ||
    value === "windowsHistory" ||
    apps.some((a) => `app:${a.name}` === value) ||
    sites.some((s) => `site:${s.domain}` === value);
  const strayApp = !listed && value.startsWith("app:") ? value.slice(4) : null;
  const straySite = !listed && value.startsWith("site:") ? value.slice(5) : null;
  return (
    <Select
      inline={!fitted}
      fitted={fitted}
      className={["source-select", fitted && "field--shrinks", className].filter(Boolean).join(" ")}
      aria-label={t("library.filter.source")}
      value={value}
      disabled={disabled}
      onChange={(e) => onChange(e.target.value)}
    >
      <option value={anyValue}>{t("library.filter.anySource")}</option>
      {written && <option value="written">{t("library.source.written")}</option>}
      {windowsHistory && <option value="windowsHistory">{t("library.source.windowsHistory")}</option>}
      {(apps.length > 0 || strayApp !== null) && (
        <optgroup label={t("library.filter.apps")}>
          {apps.map((a) => (
            <AppOption key={a.name} name={a.name} iconId={a.iconId} />
          ))}
          {strayApp !== null && <AppOption name={strayApp} />}
        </optgroup>
      )}
      {(sites.length > 0 || straySite !== null) && (
        <optgroup label={t("library.filter.sites")}>
          {sites.map((s) => (
            <SiteOption key={s.domain} domain={s.domain} />
          ))}
          {straySite !== null && <SiteOption domain={straySite} />}
        </optgroup>
      )}
    </Select>
  );
}
