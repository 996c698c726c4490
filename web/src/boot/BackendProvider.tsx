import { createContext, useContext, useEffect, useRef, type ReactNode } from "react";

import type { BackendBridge } from "../bridge";
import { subscribeBackendEvent } from "./backend_subscription";

const BackendContext = createContext<BackendBridge | null>(null);

export function BackendProvider({ bridge, children }: { bridge: BackendBridge; children: ReactNode }) {
  return <BackendContext.Provider value={bridge}>{children}</BackendContext.Provider>;
}

export function useBackend(): BackendBridge {
  const bridge = useContext(BackendContext);
  if (!bridge) throw new Error("useBackend() must be used inside <BackendProvider>");
  return bridge;
}

/** Listens to a program event while the calling view is mounted. The latest handler is the one
 * called; only a new bridge or event name renews the subscription. */
export function useBackendEvent<T>(event: string, handler: (payload: T) => void) {
  const bridge = useBackend();
  const current = useRef({ handler });
  current.current.handler = handler;
  useEffect(() => subscribeBackendEvent<T>(bridge, event, current.current), [bridge, event]);
}
