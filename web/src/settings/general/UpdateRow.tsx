import { useEffect, useRef, useState } from "react";

import { useBackend } from "../../boot/BackendProvider";
import { Button } from "../../components/controls";
import { ResetIcon } from "../../components/icons";
import { SearchHelpLabel } from "../../help/help_elements";
import { useTranslator } from "../../i18n/translate";
import { useCapabilities } from "../capabilities";
import { ErrorLine, ManagedHint, RowCard, ToggleSwitch } from "../row_controls";
import { useSettingsView } from "../SettingsProvider";
import { asUpdateStatus, type UpdateStatus } from "./use_update_status";

// The row for automatic update checks: the switch (always on in the beta, held where the
// organisation or the installer decides), "Check now" with its spinning icon, and what the last
// check found.

const kSpinFallbackMs = 500;

export function UpdateRow({ status }: { status: UpdateStatus | null }) {
  const t = useTranslator();
  const bridge = useBackend();
  const { view, update, isManaged } = useSettingsView();
  const capabilities = useCapabilities();
  const [asked, setAsked] = useState(false);
  const [failed, setFailed] = useState(false);
  const [spinning, setSpinning] = useState(false);
  const icon = useRef<HTMLSpanElement>(null);

  const managed = isManaged("disableAutoUpdate") || isManaged("updateMode");
  const state = status?.state;
  const off = managed || state === "off";
  const beta = capabilities?.channel === "beta";
  const busy = state === "checking" || state === "downloading";
  const on = !off && (beta || view?.settings.autoUpdateCheck !== false);
  const held = off || beta;
  const switchHint = beta && !off ? t("general.updatesBeta") : managed ? t("general.managed") : off ? t("general.updatesInstaller") : undefined;

  useEffect(() => {
    if (state === "checking") setFailed(false);
  }, [state, status]);

  // The icon spins while a check or a download runs, and ends its turn when they are over.
  useEffect(() => {
    if (busy) {
      setSpinning(true);
      return;
    }
    if (!spinning) return;
    const element = icon.current;
    const stop = () => setSpinning(false);
    element?.addEventListener("animationiteration", stop, { once: true });
    const timer = setTimeout(stop, kSpinFallbackMs);
    return () => {
      element?.removeEventListener("animationiteration", stop);
      clearTimeout(timer);
    };
  }, [busy, spinning]);

  const check = () => {
    setAsked(true);
    setFailed(false);
    setSpinning(true);
    bridge.invoke<unknown>("update_check").then(
      (answer) => asUpdateStatus(answer)?.state === "failed" && setFailed(true),
      () => setFailed(true),
    );
  };

  const title = t("general.updates");
  let subtitle = null;
  if (state === "failed" || failed) subtitle = <ErrorLine role="alert" message={t("general.updatesFailed")} help="updates" />;
  else if (state === "available" || state === "downloading" || state === "ready") subtitle = t("general.updatesFound", { version: status?.version ?? "" });
  else if (state === "checking") subtitle = t("general.updatesChecking");
  else if (state === "idle" && asked) subtitle = t("general.updatesCurrent");

  const checkHint = off ? (managed ? t("general.managed") : t("general.updatesInstaller")) : t("general.updatesCheck");
  return (
    <>
      <RowCard
        data-search-id="general.updates"
        title={<SearchHelpLabel searchId="general.updates">{title}</SearchHelpLabel>}
        subtitle={subtitle === null ? undefined : <span role={subtitle && typeof subtitle === "string" ? "status" : undefined}>{subtitle}</span>}
        trailing={
          <>
            <span ref={icon} className={spinning ? "update-check update-check--busy" : "update-check"}>
              <Button variant="icon" title={checkHint} aria-label={t("general.updatesCheck")} disabled={off || busy} onClick={check}>
                <ResetIcon size={16} />
              </Button>
            </span>
            <span className="toggle-state" aria-hidden="true">
              {on ? t("common.on") : t("common.off")}
            </span>
            <ToggleSwitch
              checked={on}
              aria-label={title}
              title={switchHint}
              aria-disabled={held || !view ? true : undefined}
              onChange={(checked) => void update({ autoUpdateCheck: checked })}
            />
          </>
        }
      />
      {managed && <ManagedHint>{t("general.updatesManaged")}</ManagedHint>}
    </>
  );
}
