import type { Bridge } from "../../bridge";
import { PendingPage } from "../PendingPage";

// The queue window's page: its name until the real page exists.
export function QueuePage({ bridge }: { bridge: Bridge }) {
  return <PendingPage bridge={bridge} />;
}
