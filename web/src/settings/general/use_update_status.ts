import { useEffect, useRef, useState } from "react";

import { useBackend, useBackendEvent } from "../../boot/BackendProvider";

// The update machinery's status, as `update_status` answers it and `update:changed` replaces it.

export type UpdateState = "off" | "idle" | "checking" | "downloading" | "available" | "ready" | "failed";

export interface UpdateStatus {
  state: UpdateState;
  version?: string;
  percent?: number;
  startup?: boolean;
}

const kStates: readonly string[] = ["off", "idle", "checking", "downloading", "available", "ready", "failed"];

export function asUpdateStatus(value: unknown): UpdateStatus | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.state !== "string" || !kStates.includes(v.state)) return null;
  return {
    state: v.state as UpdateState,
    version: typeof v.version === "string" ? v.version : undefined,
    percent: typeof v.percent === "number" ? Math.max(0, Math.min(100, v.percent)) : undefined,
    startup: v.startup === true,
  };
}

/** Null until the first answer; an event that came first wins over the answer. */
export function useUpdateStatus(): UpdateStatus | null {
  const bridge = useBackend();
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const heard = useRef(false);
  useBackendEvent<unknown>("update:changed", (payload) => {
    const next = asUpdateStatus(payload);
    if (!next) return;
    heard.current = true;
    setStatus(next);
  });
  useEffect(() => {
    let live = true;
    bridge.invoke<unknown>("update_status").then(
      (answer) => {
        const first = asUpdateStatus(answer);
        if (live && first && !heard.current) setStatus(first);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);
  return status;
}
