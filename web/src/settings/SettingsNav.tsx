import { useRef, useState, type ReactNode } from "react";

import { useBackend } from "../boot/BackendProvider";
import { BrowserIcon, EnvelopeIcon, ExternalIcon, GearIcon, HelpIcon, KeyboardIcon, PaletteIcon, ShieldCheckIcon, SyncIcon, TransferIcon, WandIcon } from "../components/icons";
import { helpPageAddress, type SettingsSection } from "../help/help_marks";
import { pageTranslator, useTranslator } from "../i18n/translate";
import { kSettingsSections, sectionAvailable, type Capabilities } from "./capabilities";
import "./settings_nav.css";

export const kSectionIcons: Record<SettingsSection, (p: { size?: number; filled?: boolean }) => ReactNode> = {
  general: GearIcon,
  keys: KeyboardIcon,
  transforms: WandIcon,
  privacy: ShieldCheckIcon,
  browser: BrowserIcon,
  appearance: PaletteIcon,
  sync: SyncIcon,
  transfer: TransferIcon,
};

export interface FeedbackDetails {
  version?: string;
  os?: string;
}

/** The feedback page, with the version and the system as a form query when they are known. */
export function feedbackAddress(lang: string, details: FeedbackDetails | null): string {
  const page = helpPageAddress(lang, "feedback");
  if (!details || typeof details.version !== "string" || typeof details.os !== "string") return page;
  return `${page}?${new URLSearchParams({ v: details.version, os: details.os })}`;
}

export interface SettingsNavProps {
  active: SettingsSection;
  capabilities: Capabilities | null;
  onSelect: (section: SettingsSection) => void;
  top?: ReactNode;
  foot?: ReactNode;
}

/** The settings screen's navigation column, with the help and feedback links at its foot. */
export function SettingsNav({ active, capabilities, onSelect, top, foot }: SettingsNavProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const [failed, setFailed] = useState<"help" | "feedback" | null>(null);
  const [opening, setOpening] = useState<"help" | "feedback" | null>(null);
  const busy = useRef(false);

  const open = async (link: "help" | "feedback") => {
    if (busy.current) return;
    busy.current = true;
    setOpening(link);
    setFailed(null);
    try {
      const lang = pageTranslator.lang;
      let address = helpPageAddress(lang, "index");
      if (link === "feedback") {
        const details = await bridge.invoke<FeedbackDetails>("feedback_details").catch(() => null);
        address = feedbackAddress(lang, details);
      }
      await bridge.openExternal(address);
    } catch {
      setFailed(link);
    } finally {
      busy.current = false;
      setOpening(null);
    }
  };

  return (
    <nav className="settings-nav" aria-label={t("popup.settings")}>
      {top}
      {kSettingsSections
        .filter((section) => sectionAvailable(section, capabilities))
        .map((section) => {
          const Icon = kSectionIcons[section];
          const current = section === active;
          return (
            <button
              key={section}
              type="button"
              className={current ? "nav-item nav-item--active" : "nav-item"}
              aria-current={current ? "page" : undefined}
              onClick={() => onSelect(section)}
            >
              <span className="nav-item__indicator" />
              <Icon size={16} filled={current} />
              <span className="nav-item__title">{t(`settings.tab.${section}`)}</span>
            </button>
          );
        })}
      <div className="settings-nav__footer">
        {foot}
        {failed && (
          <div className="settings-help-error" role="alert">
            {t(failed === "help" ? "settings.helpError" : "settings.feedbackError")}
          </div>
        )}
        <button type="button" className="nav-item nav-item__external" title={t("settings.helpTitle")} disabled={opening === "help"} onClick={() => void open("help")}>
          <HelpIcon size={16} />
          <span className="nav-item__title">{t("settings.help")}</span>
          <ExternalIcon size={12} />
        </button>
        <button type="button" className="nav-item nav-item__external" disabled={opening === "feedback"} onClick={() => void open("feedback")}>
          <EnvelopeIcon size={16} />
          <span className="nav-item__title">{t("settings.feedback")}</span>
          <ExternalIcon size={12} />
        </button>
      </div>
    </nav>
  );
}
