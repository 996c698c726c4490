import type { Bridge } from "../../bridge";
import { PendingPage } from "../PendingPage";

// The settings window's page: its name until the real page exists.
export function SettingsPage({ bridge }: { bridge: Bridge }) {
  return <PendingPage bridge={bridge} />;
}
