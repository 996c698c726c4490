import { useId, type ReactNode } from "react";

import { Button, Kbd } from "../../components/controls";
import { WarningIcon } from "../../components/icons";
import { SearchHelpLabel } from "../../help/help_elements";
import { useTranslator, type TextKey, type Translator } from "../../i18n/translate";
import { keyName } from "../../keys/key_names";
import { useToasts } from "../../toast/ToastProvider";
import { RemoveButton, ResetButton, RowCard } from "../row_controls";
import type { Warning } from "./chord_text";

// The rows of the shortcuts page: a chord's key chips, the warning mark, and the hotkey row with
// its Change button, live region and reset or remove button.

export function warningText(warnings: readonly Warning[], t: Translator): string {
  return warnings.map((w) => t(`keys.warning.${w.kind}` as TextKey, "char" in w ? { char: w.char } : undefined)).join(" ");
}

export function ChordChips({ parts, names }: { parts: readonly string[]; names?: (part: string) => string }) {
  const t = useTranslator();
  if (parts.length === 0) return <span className="keys-chips keys-chips--none">{t("general.hotkeyNone")}</span>;
  return (
    <span className="keys-chips">
      {parts.map((part, i) => (
        <Kbd key={`${part}:${i}`} variant="chip">
          {names ? names(part) : keyName(part, t)}
        </Kbd>
      ))}
    </span>
  );
}

export interface Failure {
  kind: "taken" | "refused";
  reason: TextKey;
}

export interface WarningMarkProps {
  row: string;
  failure?: Failure | null;
  warnings: readonly Warning[];
  help: string;
}

/** Shown when the row has a failure or warnings; a click says why. */
export function WarningMark({ row, failure, warnings, help }: WarningMarkProps) {
  const t = useTranslator();
  const toasts = useToasts();
  const describedBy = useId();
  if (!failure && warnings.length === 0) return null;
  const name = failure ? t(failure.kind === "taken" ? "keys.takenMark" : "keys.refusedMark") : t("keys.warningMark");
  const text = failure ? t(failure.reason) : warningText(warnings, t);
  return (
    <span className="warning-slot">
      <Button
        variant="icon"
        size={28}
        className={failure ? "warning-mark warning-mark--failed" : "warning-mark"}
        title={name}
        aria-label={`${name}: ${row}`}
        aria-describedby={describedBy}
        onClick={() => (failure ? toasts.showError(failure.reason, undefined, help) : toasts.show(text, { status: "warning", ms: 4000 }))}
      >
        <WarningIcon size={16} />
      </Button>
      <span id={describedBy} className="sr-only">
        {text}
      </span>
    </span>
  );
}

export interface HotkeyRowProps {
  searchId: string;
  title: string;
  icon?: ReactNode;
  info?: string;
  subtitle?: ReactNode;
  parts: readonly string[];
  recording: boolean;
  /** Anything on the page records. */
  busy: boolean;
  changed: boolean;
  required?: boolean;
  disabled?: boolean;
  mark?: ReactNode;
  hint?: string;
  onRecord: () => void;
  onStop: () => void;
  onRemove: () => void;
  onReset: () => void;
}

export function HotkeyRow(props: HotkeyRowProps) {
  const t = useTranslator();
  const { searchId, title, icon, info, subtitle, parts, recording, busy, changed, required = false, disabled = false, mark, hint, onRecord, onStop, onRemove, onReset } = props;
  return (
    <RowCard
      data-search-id={searchId}
      icon={icon}
      className={recording ? "keys-row keys-row--recording" : "keys-row"}
      title={<SearchHelpLabel searchId={searchId}>{title}</SearchHelpLabel>}
      info={info}
      subtitle={subtitle}
      disabled={disabled}
      hint={hint}
      trailing={
        <>
          {!recording && mark}
          {!recording && <ChordChips parts={parts} />}
          <Button
            className={recording ? "keys-change btn--recording" : "keys-change"}
            aria-pressed={recording}
            aria-label={recording ? `${t("general.hotkeyRecording")} ${title}` : `${t("general.hotkeyChange")}: ${title}`}
            disabled={disabled}
            onClick={recording ? onStop : onRecord}
          >
            {recording ? t("general.hotkeyRecording") : t("general.hotkeyChange")}
          </Button>
          <span className="sr-only" role="status" aria-live="polite">
            {recording ? t("keys.recording") : ""}
          </span>
          {recording ? (
            <RemoveButton label={title} held={required ? t("general.hotkeyRequired") : undefined} onRemove={onRemove} />
          ) : (
            <ResetButton label={title} changed={changed} disabled={busy || disabled} onReset={onReset} />
          )}
        </>
      }
    />
  );
}

export interface KeyRowProps {
  searchId: string;
  title: string;
  hint?: string;
  caps: readonly string[];
  subtitle?: ReactNode;
  recording: boolean;
  changed: boolean;
  fixed?: boolean;
  /** Reset is held while other rows record (field keys), or free (popup keys). */
  resetDisabled?: boolean;
  disabled?: boolean;
  lockedHint?: string;
  mark?: ReactNode;
  onRecord: () => void;
  onStop: () => void;
  onReset: () => void;
}

/** A row of the chord recorder: the chips give way to the prompt while it records. */
export function KeyRow(props: KeyRowProps) {
  const t = useTranslator();
  const { searchId, title, hint, caps, subtitle, recording, changed, fixed = false, resetDisabled = false, disabled = false, lockedHint, mark, onRecord, onStop, onReset } = props;
  const held = fixed || disabled;
  return (
    <RowCard
      data-search-id={searchId}
      className={recording ? "keys-row keys-row--recording" : "keys-row"}
      title={title}
      info={hint}
      subtitle={subtitle}
      disabled={held}
      hint={lockedHint}
      trailing={
        <>
          {!recording && mark}
          {recording ? (
            <span className="keys-prompt">{t("keys.recording")}</span>
          ) : (
            <ChordChips parts={caps} names={(part) => part} />
          )}
          <span className="sr-only" role="status" aria-live="polite">
            {recording ? t("keys.recording") : ""}
          </span>
          {(!held || lockedHint) && (
            <Button
              className={recording ? "keys-change btn--recording" : "keys-change"}
              aria-pressed={recording}
              aria-label={`${recording ? t("keys.recordingShort") : t("keys.change")}: ${title}`}
              disabled={held}
              title={lockedHint}
              onClick={recording ? onStop : onRecord}
            >
              {recording ? t("keys.recordingShort") : t("keys.change")}
            </Button>
          )}
          <ResetButton label={title} changed={changed && !fixed} disabled={resetDisabled || held} onReset={onReset} />
        </>
      }
    />
  );
}
