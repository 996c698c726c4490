import { useEffect, useId, useRef, useState } from "react";

import { useBackend } from "../../boot/BackendProvider";
import { Button } from "../../components/controls";
import { Dialog } from "../../components/Dialog";
import { useTranslator } from "../../i18n/translate";
import { ErrorLine, TextField } from "../row_controls";
import { asksForDevice, errorText, joinErrorKey, readSyncView, shownDeviceName, type SyncView } from "./sync_model";

// Adding a device: this computer's code (and its QR image) for the other device, or the other
// device's code typed here. Closing cancels this computer's pairing while it is active.

export interface PairingDialogProps {
  view: SyncView;
  onView: (view: SyncView) => void;
  onClose: () => void;
}

export function PairingDialog({ view, onView, onClose }: PairingDialogProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const [beginFailed, setBeginFailed] = useState(false);
  const [code, setCode] = useState("");
  const [joining, setJoining] = useState(false);
  const [joinError, setJoinError] = useState<string | null>(null);
  const [choice, setChoice] = useState<{ id: string; name: string }[] | null>(null);
  const labelId = useId();
  const live = useRef(true);
  const pairingNow = useRef(view.pairing !== null);
  pairingNow.current = view.pairing !== null;

  const accept = (answer: unknown) => {
    const next = readSyncView(answer);
    // The page outlives the dialog: a late answer still becomes its view.
    if (next) onView(next);
    return next;
  };

  const begin = () => {
    setBeginFailed(false);
    bridge.invoke<unknown>("sync_begin_pairing").then(accept, () => live.current && setBeginFailed(true));
  };
  useEffect(() => {
    live.current = true;
    begin();
    return () => void (live.current = false);
    // Each opening begins once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The pairing ended (the other device finished it, or it ended elsewhere): the dialog goes.
  const had = useRef(false);
  useEffect(() => {
    if (view.pairing) had.current = true;
    else if (had.current) onClose();
  }, [view.pairing, onClose]);

  const close = () => {
    if (pairingNow.current) bridge.invoke<unknown>("sync_cancel_pairing").then(accept, () => undefined);
    onClose();
  };

  const join = (device?: string) => {
    if (joining || code.trim() === "") return;
    setJoining(true);
    setJoinError(null);
    bridge.invoke<unknown>("sync_join_pairing", device ? { code, device } : { code }).then(
      async (answer) => {
        const next = readSyncView(answer);
        if (next?.pairing) await bridge.invoke<unknown>("sync_cancel_pairing").then(accept, () => undefined);
        else if (next) accept(next);
        if (!live.current) return;
        setJoining(false);
        onClose();
      },
      (error: unknown) => {
        if (!live.current) return;
        setJoining(false);
        const text = errorText(error);
        if (!asksForDevice(text)) {
          setJoinError(t(joinErrorKey(text)));
          return;
        }
        bridge.invoke<unknown>("sync_view").then(
          (answer) => {
            const next = accept(answer);
            if (next && live.current) setChoice(next.showingCode);
          },
          () => live.current && setJoinError(t("sync.codeNotAccepted")),
        );
      },
    );
  };

  const pairing = view.pairing;
  const state = pairing?.codeState ?? null;
  const usable = pairing !== null && pairing.code !== "";
  return (
    <Dialog
      title={t("sync.pair")}
      help="sync-pairing"
      onDismiss={close}
      footer={
        <>
          <Button variant="primary" disabled={joining || choice !== null || code.trim() === ""} onClick={() => join()}>
            {t("sync.join")}
          </Button>
          <Button onClick={close}>{t("library.dialog.cancel")}</Button>
        </>
      }
    >
      <div className="pairing-card">
        {usable && state !== "expired" && pairing.qr && <img className="pairing-card__qr" src={pairing.qr} width={120} height={120} alt="" />}
        <div className="pairing-card__text">
          {usable && state !== "finished" && state !== "expired" && (
            <>
              <p className="pairing-card__sub">{t("sync.pairingSub")}</p>
              <div className="pairing-card__digits" role="img" aria-label={pairing.code}>
                {[...pairing.code].map((digit, index) => (
                  <span key={index} className="pairing-card__digit" aria-hidden="true">
                    {digit}
                  </span>
                ))}
              </div>
            </>
          )}
          {state === "expired" && (
            <>
              <p className="pairing-card__status" role="status">
                {t("sync.codeExpired")}
              </p>
              {!beginFailed && <Button onClick={begin}>{t("sync.newCode")}</Button>}
            </>
          )}
          {state === "replaced" && (
            <p className="pairing-card__status pairing-card__status--replaced" role="status">
              {t("sync.codeReplaced")}
            </p>
          )}
          {state === "finished" && (
            <p className="pairing-card__status" role="status">
              {t("sync.codeFinished")}
            </p>
          )}
          {beginFailed && !usable && (
            <>
              <ErrorLine block role="alert" message={t("sync.pairingFailed")} help="sync-pairing" />
              <Button onClick={begin}>{t("settings.startupRetry")}</Button>
            </>
          )}
        </div>
      </div>
      <div className="pairing-join">
        <label id={labelId} className="pairing-join__label">
          {t("sync.joinLabel")}
        </label>
        <TextField
          mono
          aria-labelledby={labelId}
          inputMode="numeric"
          maxLength={7}
          placeholder="123 456"
          autoComplete="off"
          spellCheck={false}
          invalid={joinError !== null}
          value={code}
          onChange={(e) => {
            setCode(e.target.value);
            setJoinError(null);
            setChoice(null);
          }}
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            e.preventDefault();
            if (choice === null) join();
          }}
        />
        {joinError && <ErrorLine block role="alert" message={joinError} help="sync-pairing" />}
        {choice !== null && (
          <div className="pairing-choice" role="group" aria-label={t("sync.chooseDevice")}>
            <p>{t("sync.chooseDevice")}</p>
            {choice.map((device) => (
              <Button key={device.id} onClick={() => join(device.id)}>
                {shownDeviceName(device)}
              </Button>
            ))}
          </div>
        )}
      </div>
    </Dialog>
  );
}
