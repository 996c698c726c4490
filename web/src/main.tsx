import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { getBridge, type Bridge } from "./bridge";
import { NoticePage } from "./windows/notice/NoticePage";
import { PopupPage } from "./windows/popup/PopupPage";
import { QueuePage } from "./windows/queue/QueuePage";
import { windowRole } from "./windows/role";
import { SettingsPage } from "./windows/settings/SettingsPage";
import "./styles.css";

const kPages = { popup: PopupPage, settings: SettingsPage, notice: NoticePage, queue: QueuePage };

function mount(bridge: Bridge) {
  const Page = kPages[windowRole(bridge.windowLabel)];
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <Page bridge={bridge} />
    </StrictMode>,
  );
}

getBridge().then(mount, (error: unknown) => console.error(error));
