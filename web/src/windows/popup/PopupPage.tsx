import type { Bridge } from "../../bridge";
import { SelfTestPage } from "../SelfTestPage";

// The popup window's page: a self-test until the real page exists.
export function PopupPage({ bridge }: { bridge: Bridge }) {
  return <SelfTestPage bridge={bridge} title="Quillmere popup" />;
}
