import { Button } from "../../components/controls";
import { useTranslator } from "../../i18n/translate";
import type { BrowserRow } from "./browser_model";

// The extension's state in one browser: connected, connecting, not connected, or the button that
// switches it on or installs it. The short form is the list's; clicks never reach the row.

export interface ExtensionStateProps {
  browser: BrowserRow;
  short?: boolean;
  managed: boolean;
  onInstall: (key: string) => void;
  onSwitchOn: (key: string) => void;
}

/** A button's short text with the fuller name screen readers say (the short text is not part of
 * it word for word, so it cannot be an `aria-label`). */
function NamedLabel({ shown, name }: { shown: string; name: string }) {
  return (
    <>
      <span aria-hidden="true">{shown}</span>
      <span className="sr-only">{name}</span>
    </>
  );
}

export function ExtensionStateControl({ browser, short = false, managed, onInstall, onSwitchOn }: ExtensionStateProps) {
  const t = useTranslator();
  const stop = { onClick: (e: React.MouseEvent) => e.stopPropagation(), onKeyDown: (e: React.KeyboardEvent) => e.stopPropagation() };
  switch (browser.extension) {
    case "connected":
      return (
        <span className="extension-state extension-state--connected">
          <span className="extension-state__dot" aria-hidden="true" />
          {t("browser.connected")}
        </span>
      );
    case "connecting":
      return (
        <span className="extension-state" title={t("browser.connectingHint")}>
          {t("browser.connecting")}
        </span>
      );
    case "closed":
      return <span className="extension-state">{t("browser.notConnected")}</span>;
    case "inactive":
      return (
        <span {...stop}>
          <Button size={short ? 28 : undefined} title={managed ? t("general.managed") : t("browser.inactive")} disabled={managed} onClick={() => onSwitchOn(browser.key)}>
            <NamedLabel shown={short ? t("browser.switchOnShort") : t("browser.switchOn")} name={t("browser.switchOnOf", { name: browser.name })} />
          </Button>
        </span>
      );
    default:
      return <InstallButton browser={browser} short={short} managed={managed} onInstall={onInstall} />;
  }
}

/** Why the extension cannot be installed now, or null. */
export function installHeld(browser: BrowserRow, managed: boolean, t: ReturnType<typeof useTranslator>): string | null {
  if (managed) return t("general.managed");
  if (!browser.installed) return t("browser.installMissing");
  return null;
}

export function InstallButton({ browser, short = false, managed, onInstall }: Omit<ExtensionStateProps, "onSwitchOn">) {
  const t = useTranslator();
  const held = installHeld(browser, managed, t);
  return (
    <span onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
      <Button
        variant={short ? "secondary" : "primary"}
        size={short ? 28 : undefined}
        title={held ?? undefined}
        disabled={held !== null}
        onClick={() => onInstall(browser.key)}
      >
        <NamedLabel shown={short ? t("browser.installShort") : t("browser.install")} name={t("browser.installOf", { name: browser.name })} />
      </Button>
    </span>
  );
}
