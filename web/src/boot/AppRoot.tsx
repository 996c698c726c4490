import type { BackendBridge } from "../bridge";
import { ThemeApplier } from "../theme/ThemeApplier";
import { NoticePage } from "../windows/notice/NoticePage";
import { PopupPage } from "../windows/popup/PopupPage";
import { QueuePage } from "../windows/queue/QueuePage";
import { SettingsPage } from "../windows/settings/SettingsPage";
import { BackendProvider } from "./BackendProvider";

const kPages = { popup: PopupPage, settings: SettingsPage, notice: NoticePage, queue: QueuePage };

/** Every window's root: the bridge for every view, the theme, then the window's own page. */
export function AppRoot({ bridge }: { bridge: BackendBridge }) {
  const Page = kPages[bridge.windowRole()];
  return (
    <BackendProvider bridge={bridge}>
      <ThemeApplier>
        <Page bridge={bridge} />
      </ThemeApplier>
    </BackendProvider>
  );
}
