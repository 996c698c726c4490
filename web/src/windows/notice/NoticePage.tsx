import type { Bridge } from "../../bridge";
import { SelfTestPage } from "../SelfTestPage";

// The notice window's page: a self-test until the real page exists.
export function NoticePage({ bridge }: { bridge: Bridge }) {
  return <SelfTestPage bridge={bridge} title="Quillmere notice" />;
}
