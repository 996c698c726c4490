import type { Bridge } from "../../bridge";
import { PendingPage } from "../PendingPage";

// The popup window's page: its name until the real page exists.
export function PopupPage({ bridge }: { bridge: Bridge }) {
  return <PendingPage bridge={bridge} />;
}
