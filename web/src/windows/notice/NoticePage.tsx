import type { Bridge } from "../../bridge";
import { PendingPage } from "../PendingPage";

// The notice window's page: its name until the real page exists.
export function NoticePage({ bridge }: { bridge: Bridge }) {
  return <PendingPage bridge={bridge} />;
}
