import type { Bridge } from "../../bridge";
import { SelfTestPage } from "../SelfTestPage";

// The settings window's page: a self-test until the real page exists.
export function SettingsPage({ bridge }: { bridge: Bridge }) {
  return <SelfTestPage bridge={bridge} title="Quillmere settings" />;
}
