import type { TextKey } from "../../i18n/translate";

// The sync page's view of the sync orchestration: one record, replaced by every event and
// command answer, and the words for a failed join.

export interface SyncDevice {
  id: string;
  name: string;
  kind: string;
  os: string;
  status: string;
  path: string | null;
}

export type CodeState = "active" | "expired" | "replaced" | "finished" | string;

export interface SyncPairing {
  code: string;
  codeState: CodeState;
  qr: string | null;
}

export interface SyncView {
  isPaused: boolean;
  startFailed: boolean;
  devices: SyncDevice[];
  pairing: SyncPairing | null;
  showingCode: { id: string; name: string }[];
  receiveFolder: string | null;
  photoFolder: string | null;
  outsideWifi: boolean;
  outsideWifiLocked: boolean;
  historyDays: number;
  historyDaysLocked: boolean;
  historyDayChoices: number[];
  savedOnly: boolean;
  savedOnlyLocked: boolean;
  hiddenClips: boolean;
  hiddenClipsLocked: boolean;
}

const str = (value: unknown) => (typeof value === "string" ? value : "");
const strOrNull = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);
const record = (value: unknown) => (typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null);

/** The view record, or null for anything that is not one. */
export function readSyncView(value: unknown): SyncView | null {
  const v = record(value);
  if (!v || !Array.isArray(v.devices)) return null;
  const pairing = record(v.pairing);
  return {
    isPaused: v.isPaused === true,
    startFailed: v.startFailed === true,
    devices: v.devices.flatMap((d) => {
      const device = record(d);
      return device && typeof device.id === "string" ? [{ id: device.id, name: str(device.name), kind: str(device.kind), os: str(device.os), status: str(device.status), path: strOrNull(device.path) }] : [];
    }),
    pairing: pairing ? { code: str(pairing.code), codeState: str(pairing.codeState) || "active", qr: strOrNull(pairing.qr) } : null,
    showingCode: Array.isArray(v.showingCode) ? v.showingCode.flatMap((d) => (record(d) && typeof record(d)!.id === "string" ? [{ id: record(d)!.id as string, name: str(record(d)!.name) }] : [])) : [],
    receiveFolder: strOrNull(v.receiveFolder),
    photoFolder: strOrNull(v.photoFolder),
    outsideWifi: v.outsideWifi === true,
    outsideWifiLocked: v.outsideWifiLocked === true,
    historyDays: typeof v.historyDays === "number" ? v.historyDays : 0,
    historyDaysLocked: v.historyDaysLocked === true,
    historyDayChoices: Array.isArray(v.historyDayChoices) ? v.historyDayChoices.filter((n): n is number => typeof n === "number") : [],
    savedOnly: v.savedOnly === true,
    savedOnlyLocked: v.savedOnlyLocked === true,
    hiddenClips: v.hiddenClips === true,
    hiddenClipsLocked: v.hiddenClipsLocked === true,
  };
}

/** A device in the choice of who shows a code: its name, else the start of its id. */
export const shownDeviceName = (device: { id: string; name: string }) => device.name.trim() || device.id.slice(0, 8);

/** Whether a failed join asks which device shows the code. */
export const asksForDevice = (error: string) => error.includes("chooseDevice");

const kJoinErrors: readonly [string, TextKey][] = [
  ["codeInvalid", "sync.codeInvalid"],
  ["sync.alreadyPaired", "sync.alreadyPaired"],
  ["codeNoDevice", "sync.codeNoDevice"],
  ["codeUsed", "sync.codeUsed"],
  ["deviceUnreachable", "sync.codeUnreachable"],
];

export function joinErrorKey(error: string): TextKey {
  return kJoinErrors.find(([part]) => error.includes(part))?.[1] ?? "sync.codeNotAccepted";
}

export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
