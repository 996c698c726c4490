import { useCallback, useEffect, useRef, useState } from "react";

import { useBackend } from "../../boot/BackendProvider";

// How many entries Windows' own clipboard history holds: asked when the view mounts and whenever
// the window gets the focus (the user may have copied elsewhere meanwhile), the latest request
// winning; null while unknown or when the history cannot be read.

export interface WindowsHistoryStatus {
  count: number;
}

export function useWindowsHistoryStatus(): { status: WindowsHistoryStatus | null; refresh: () => void } {
  const bridge = useBackend();
  const [status, setStatus] = useState<WindowsHistoryStatus | null>(null);
  const serial = useRef(0);
  const refresh = useCallback(() => {
    const mine = ++serial.current;
    bridge.invoke<unknown>("windows_history_status").then(
      (answer) => {
        if (mine !== serial.current) return;
        const count = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>).count : undefined;
        setStatus(typeof count === "number" ? { count } : null);
      },
      () => mine === serial.current && setStatus(null),
    );
  }, [bridge]);
  useEffect(() => {
    refresh();
    window.addEventListener("focus", refresh);
    return () => {
      window.removeEventListener("focus", refresh);
      serial.current++;
    };
  }, [refresh]);
  return { status, refresh };
}
