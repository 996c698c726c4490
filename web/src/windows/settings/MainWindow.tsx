import { useEffect, useLayoutEffect, useRef, useState } from "react";

import { useBackend, useBackendEvent } from "../../boot/BackendProvider";
import { afterNextPaint, focusQuietly, installFocusRing } from "../../boot/input_state";
import { ReturnIcon } from "../../components/icons";
import { HelpMarks } from "../../help/HelpMarks";
import { sectionHelpPages, type SettingsSection } from "../../help/help_marks";
import { useTranslator } from "../../i18n/translate";
import { LibraryView, type LibraryJump } from "../../library/LibraryView";
import { availableSection, useCapabilities } from "../../settings/capabilities";
import { useSettingsRouting, type SettingsIntent } from "../../settings/settings_routing";
import { SettingsView, type SectionPages } from "../../settings/SettingsView";
import { loadTransformList } from "../../settings/transform_list";
import { PlacingLock } from "./PlacingLock";
import { TitleBar } from "./TitleBar";
import "./main_window.css";

// The page of the main window ("settings"): the library or the settings, as the address and the
// program ask; the paint report the program waits for before it shows the window; the veil while
// positions are adjusted.

type Screen = "library" | "settings";

/** The screen a page address opens on. */
export function initialScreen(search: string): Screen {
  const query = new URLSearchParams(search);
  return query.get("area") === "settings" || query.has("section") || query.has("intent") ? "settings" : "library";
}

/** Whether the focus is lost: nowhere, on the body, detached, or inside something hidden. */
function focusLost(doc: Document): boolean {
  const active = doc.activeElement;
  if (!active || active === doc.body || !active.isConnected) return true;
  return active.closest("[hidden]") !== null || (active instanceof HTMLElement && active.offsetParent === null && getComputedStyle(active).position !== "fixed");
}

export interface MainWindowProps {
  /** The settings pages, for hosts that show pages of their own. */
  pages?: SectionPages;
}

export function MainWindow({ pages }: MainWindowProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const [screen, setScreen] = useState<Screen>(() => initialScreen(location.search));
  const [jump, setJump] = useState<LibraryJump | null>(null);
  const [reveal, setReveal] = useState<{ showing: unknown } | null>(null);
  const cameBack = useRef(false);
  const routing = useSettingsRouting(() => setScreen("settings"));
  const capabilities = useCapabilities();
  const showSettings = screen === "settings" || routing.welcome !== false;

  useEffect(() => {
    loadTransformList(bridge).catch(() => undefined);
    return installFocusRing(document);
  }, [bridge]);

  useBackendEvent<{ area?: unknown }>("main:show", (payload) => {
    if (payload?.area === "library" || payload?.area === "settings") setScreen(payload.area);
  });
  useBackendEvent<{ place?: unknown }>("library:open", (payload) => {
    if (typeof payload?.place !== "string") return;
    setJump({ key: Date.now(), place: payload.place });
    setScreen("library");
  });
  useBackendEvent<{ showing?: unknown }>("main:reveal", (payload) => setReveal({ showing: payload?.showing }));

  // The program shows the window once the view it asked for has been painted.
  useEffect(() => {
    if (!reveal) return;
    return afterNextPaint(() => void bridge.invoke("main_view_ready", { showing: reveal.showing }).catch(() => undefined));
  }, [reveal, bridge]);

  // After a change of screen the focus goes where the user looks, when it was lost.
  const seen = useRef<boolean | null>(null);
  useLayoutEffect(() => {
    if (routing.welcome === null) return;
    if (seen.current === null || seen.current === showSettings) {
      seen.current = showSettings;
      return;
    }
    seen.current = showSettings;
    const back = cameBack.current;
    cameBack.current = false;
    const doc = document;
    if (!focusLost(doc)) return;
    const pick = (...selectors: string[]) => selectors.map((s) => doc.querySelector<HTMLElement>(s)).find((el) => el !== null) ?? null;
    if (showSettings) focusQuietly(pick('.settings-body .settings-nav [aria-current="page"]', ".library-nav__back"));
    else if (back) focusQuietly(pick(".library-nav__settings"));
    else focusQuietly(pick("#library-list", ".library-nav__settings"));
  });

  const openSettings = (section?: SettingsSection, intent?: SettingsIntent) => {
    if (section) routing.navigate(section, intent ?? null);
    else routing.navigate("general");
    setScreen("settings");
  };

  const backButton = (
    <button
      type="button"
      className="nav-item library-nav__back"
      onClick={() => {
        cameBack.current = true;
        setScreen("library");
      }}
    >
      <ReturnIcon size={16} />
      <span className="nav-item__title">{t("library.nav.back")}</span>
    </button>
  );

  const helpPage = showSettings ? sectionHelpPages[availableSection(routing.section, capabilities)] : "main-window";
  return (
    <div className="settings-root main-window" data-screen={showSettings ? "settings" : "library"}>
      <TitleBar title={t("common.appName")} windowLabel="settings" />
      <PlacingLock />
      <LibraryView shown={!showSettings} jump={jump} onShow={() => setScreen("library")} onOpenSettings={openSettings} />
      {showSettings && (
        <SettingsView
          key={routing.visit}
          routing={routing}
          top={backButton}
          pages={pages}
          onShowCollection={(id) => {
            setJump({ key: Date.now(), collection: id });
            setScreen("library");
          }}
        />
      )}
      <HelpMarks fallback={helpPage} />
    </div>
  );
}
