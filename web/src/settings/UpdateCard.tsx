import { useId, useState } from "react";

import { useBackend } from "../boot/BackendProvider";
import { buttonClass } from "../components/controls";
import { ExternalIcon } from "../components/icons";
import { kExternalLinks } from "../help/external_links";
import { changelogAddress, helpAreaAttributes } from "../help/help_marks";
import { ErrorHelpButton } from "../help/help_elements";
import { useTranslator } from "../i18n/translate";
import { useCapabilities } from "./capabilities";
import { useUpdateStatus } from "./general/use_update_status";
import { releaseNotesAnchor, shownVersion } from "./update_versions";

// The card at the foot of the settings navigation while an update is being looked for at start,
// or is available, downloading or ready: download, restart to install, release notes, and the
// browser's way when the automatic one fails.

type CardError = "download" | "install" | "manual" | "notes";

const kErrorKeys = {
  download: "library.update.downloadError",
  install: "library.update.installError",
  manual: "library.update.manualError",
  notes: "library.update.notesError",
} as const;

export function UpdateCard() {
  const t = useTranslator();
  const bridge = useBackend();
  const status = useUpdateStatus();
  const capabilities = useCapabilities();
  const [error, setError] = useState<CardError | null>(null);
  const titleId = useId();

  if (!status) return null;
  const { state } = status;
  if (state === "checking" && status.startup)
    return (
      <section className="update-card" aria-labelledby={titleId} {...helpAreaAttributes("updates")}>
        <h2 className="update-card__title" id={titleId} role="status">
          {t("library.update.searching")}
        </h2>
      </section>
    );
  if (state !== "available" && state !== "downloading" && state !== "ready") return null;

  const version = status.version ?? "";
  const percent = Math.round(status.percent ?? 0);
  const failedWay = error === "download" || error === "install" || error === "manual";
  const channel = capabilities?.channel;
  const manualAddress = channel && Object.hasOwn(kExternalLinks.manualDownload, channel) ? kExternalLinks.manualDownload[channel as keyof typeof kExternalLinks.manualDownload] : null;

  const run = (command: "update_download" | "update_restart", failure: CardError) => {
    setError(null);
    bridge.invoke(command).catch(() => setError(failure));
  };
  const openPage = (address: string, failure: CardError) => {
    setError(null);
    bridge.openExternal(address).catch(() => setError(failure));
  };
  const primary = () => {
    if (error === "manual" && manualAddress) openPage(manualAddress, "manual");
    else if (state === "ready") run("update_restart", "install");
    else run("update_download", "download");
  };

  return (
    <section className="update-card" aria-labelledby={titleId} {...helpAreaAttributes("updates")}>
      <h2 className="update-card__title" id={titleId}>
        {t("library.update.title", { version: shownVersion(version) })}
      </h2>
      {state === "downloading" && (
        <>
          <div className="update-card__line" aria-live="polite">
            {t("library.update.percent", { percent })}
          </div>
          <div className="update-card__bar" role="progressbar" aria-label={t("library.update.downloading")} aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
            <span style={{ width: `${percent}%` }} />
          </div>
        </>
      )}
      {state === "ready" && !failedWay && <div className="update-card__line">{t("library.update.readySub")}</div>}
      {error && (
        <div className={failedWay ? "update-card__error update-card__error--failed" : "update-card__error"} role="alert">
          {t(kErrorKeys[error])}
          <ErrorHelpButton mark="updates" />
        </div>
      )}
      {state !== "downloading" && (
        <div className="update-card__actions">
          <button type="button" className={buttonClass("primary", 28, false)} onClick={primary}>
            {failedWay ? t("library.update.retry") : state === "ready" ? t("library.update.restart") : t("library.update.download")}
          </button>
          {failedWay && manualAddress ? (
            <button type="button" className="link-button" aria-label={t("library.update.manualOf")} onClick={() => openPage(manualAddress, "manual")}>
              {t("library.update.manual")}
              <ExternalIcon size={12} />
            </button>
          ) : (
            <button type="button" className="link-button" onClick={() => openPage(changelogAddress(t.lang, releaseNotesAnchor(version)), "notes")}>
              {t("library.update.whatsNew")}
            </button>
          )}
        </div>
      )}
    </section>
  );
}
