import type { Bridge } from "../bridge";
import { useTranslator, type TextKey } from "../i18n/translate";
import type { WindowRole } from "./role";
import "./pending_page.css";

const kWindowNames: Record<WindowRole, TextKey> = {
  popup: "windowPage.popup",
  settings: "windowPage.settings",
  notice: "windowPage.notice",
  queue: "windowPage.queue",
};

/** What a window shows until its own page exists: the window's name, in the user's language. */
export function PendingPage({ bridge }: { bridge: Bridge }) {
  const t = useTranslator();
  return (
    <main className="pending-page" data-window={bridge.windowLabel}>
      <h1>
        {t("common.appName")} – {t(kWindowNames[bridge.windowRole()])}
      </h1>
      <p>{t("windowPage.pending")}</p>
    </main>
  );
}
