import { useCallback, useEffect, useRef, useState } from "react";

import { useBackend } from "../../boot/BackendProvider";

// Windows' own clipboard history as the page sees it: read when the page mounts and whenever the
// window gets the focus (the user may have switched it in Windows meanwhile), only the latest
// answer counting; a switch that Windows did not carry out is a failed write.

export interface WindowsClipboardHistory {
  enabled: boolean;
  managed: boolean;
  cloud: boolean;
}

export interface WindowsClipboardHistoryState {
  state: WindowsClipboardHistory | null;
  readFailed: boolean;
  writeFailed: boolean;
  set(enabled: boolean): void;
}

function readState(value: unknown): WindowsClipboardHistory | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.enabled !== "boolean") return null;
  return { enabled: v.enabled, managed: v.managed === true, cloud: v.cloud !== false };
}

export function useWindowsClipboardHistory(): WindowsClipboardHistoryState {
  const bridge = useBackend();
  const [state, setState] = useState<WindowsClipboardHistory | null>(null);
  const [readFailed, setReadFailed] = useState(false);
  const [writeFailed, setWriteFailed] = useState(false);
  const serial = useRef(0);

  const read = useCallback(
    (afterFailedWrite = false) => {
      const mine = ++serial.current;
      bridge.invoke<unknown>("clipboard_history_state").then(
        (answer) => {
          if (mine !== serial.current) return;
          const next = readState(answer);
          if (!next) {
            setReadFailed(true);
            return;
          }
          setState(next);
          setReadFailed(false);
          if (!afterFailedWrite) setWriteFailed(false);
        },
        () => mine === serial.current && setReadFailed(true),
      );
    },
    [bridge],
  );

  useEffect(() => {
    read();
    const onFocus = () => read();
    window.addEventListener("focus", onFocus);
    return () => {
      window.removeEventListener("focus", onFocus);
      serial.current++;
    };
  }, [read]);

  const set = useCallback(
    (enabled: boolean) => {
      setWriteFailed(false);
      const mine = ++serial.current;
      bridge.invoke<unknown>("clipboard_history_set", { enabled }).then(
        (answer) => {
          const next = readState(answer);
          if (!next) throw new Error("no state");
          if (mine === serial.current) {
            setState(next);
            setReadFailed(false);
          }
          if (next.enabled !== enabled) setWriteFailed(true);
        },
      ).catch(() => {
        setWriteFailed(true);
        read(true);
      });
    },
    [bridge, read],
  );

  return { state, readFailed, writeFailed, set };
}
