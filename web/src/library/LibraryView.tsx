import { GearIcon } from "../components/icons";
import { useTranslator } from "../i18n/translate";
import type { SettingsIntent } from "../settings/settings_routing";
import type { SettingsSection } from "../help/help_marks";
import "./library_view.css";

// The clip library's screen. Until the library is built it is an empty screen that stays
// mounted, with the way to the settings.

export type LibraryJump = { key: number; place: string } | { key: number; collection: string };

export interface LibraryViewProps {
  shown: boolean;
  jump: LibraryJump | null;
  onShow: () => void;
  onOpenSettings: (section?: SettingsSection, intent?: SettingsIntent) => void;
}

export function LibraryView({ shown, onOpenSettings }: LibraryViewProps) {
  const t = useTranslator();
  return (
    <div className="library-view" hidden={!shown}>
      <nav className="library-nav" aria-label={t("library.nav.label")}>
        <button type="button" className="nav-item library-nav__settings" onClick={() => onOpenSettings()}>
          <GearIcon size={16} />
          <span className="nav-item__title">{t("library.nav.settings")}</span>
        </button>
      </nav>
      <main className="library-view__content">
        <h1 className="sr-only">{t("common.appName")}</h1>
        <p className="library-view__empty">{t("library.empty")}</p>
      </main>
    </div>
  );
}
