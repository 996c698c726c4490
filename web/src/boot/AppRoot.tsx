import type { ComponentType } from "react";

import type { Bridge, BackendBridge } from "../bridge";
import { TextFieldContextMenu } from "../menu/TextFieldContextMenu";
import { useDesktopKeyNames } from "../settings/capabilities";
import { SettingsProvider } from "../settings/SettingsProvider";
import { ThemeApplier } from "../theme/ThemeApplier";
import { ToastProvider } from "../toast/ToastProvider";
import { NoticePage } from "../windows/notice/NoticePage";
import { PopupPage } from "../windows/popup/PopupPage";
import { QueuePage } from "../windows/queue/QueuePage";
import type { WindowRole } from "../windows/role";
import { SettingsPage } from "../windows/settings/SettingsPage";
import { BackendProvider } from "./BackendProvider";

/** The Edit menu of every text field in the main window and the popup. In the popup the context
 * key opens the selected clip's actions instead, so only a right click opens it there. */
export function WindowTextMenu({ role }: { role: WindowRole }) {
  return <TextFieldContextMenu keys={role === "settings"} />;
}

/** The key names of the desktop the program runs on, in every text of the window. */
export function DesktopKeyNames() {
  useDesktopKeyNames();
  return null;
}

export type WindowPages = Record<WindowRole, ComponentType<{ bridge: Bridge }>>;

const kPages: WindowPages = { popup: PopupPage, settings: SettingsPage, notice: NoticePage, queue: QueuePage };

/** Every window's root: the bridge for every view, the window's settings, the theme, then the
 * window's own page (the test hosts give pages of their own); the main window and the popup show
 * toasts (the popup draws them itself). */
export function AppRoot({ bridge, pages = kPages }: { bridge: BackendBridge; pages?: WindowPages }) {
  const role = bridge.windowRole();
  const Page = pages[role];
  const page =
    role === "notice" || role === "queue" ? (
      <Page bridge={bridge} />
    ) : (
      <ToastProvider inline={role === "popup"}>
        <Page bridge={bridge} />
        <WindowTextMenu role={role} />
        <DesktopKeyNames />
      </ToastProvider>
    );
  return (
    <BackendProvider bridge={bridge}>
      <SettingsProvider>
        <ThemeApplier>{page}</ThemeApplier>
      </SettingsProvider>
    </BackendProvider>
  );
}
