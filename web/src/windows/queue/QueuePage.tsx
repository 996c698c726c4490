import type { Bridge } from "../../bridge";
import { SelfTestPage } from "../SelfTestPage";

// The queue window's page: a self-test until the real page exists.
export function QueuePage({ bridge }: { bridge: Bridge }) {
  return <SelfTestPage bridge={bridge} title="Quillmere queue" />;
}
