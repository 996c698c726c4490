import { useId } from "react";

import { kWeekdays } from "../../clips/clip_item";
import { HelpLabel } from "../../help/help_elements";
import { useTranslator } from "../../i18n/translate";
import { ErrorLine, TextField, ToggleSwitch } from "../../settings/row_controls";
import { parseTime, remindTimeText } from "./schedule";
import type { ScheduleDraftState } from "./use_schedule_draft";

// The days and hours an assignment applies, and the reminder at their start.

export function SwitchRow({ label, checked, onChange, help }: { label: string; checked: boolean; onChange: (on: boolean) => void; help?: string }) {
  const id = useId();
  return (
    <div className="assign-switch">
      <span id={id}>{help ? <HelpLabel mark={help}>{label}</HelpLabel> : label}</span>
      <ToggleSwitch checked={checked} aria-labelledby={id} onChange={onChange} />
    </div>
  );
}

export function ScheduleEditor({ draft: state, remindersOff }: { draft: ScheduleDraftState; remindersOff: boolean }) {
  const t = useTranslator();
  const hoursError = useId();
  const { draft } = state;
  const from = draft.hours ? parseTime(draft.hours.from) : null;
  return (
    <div className="assign-schedule">
      <SwitchRow label={t("library.assignDialog.days")} checked={draft.days !== null} onChange={state.setDays} />
      {draft.days !== null && (
        <>
          <div className="assign-days" role="group" aria-label={t("library.assignDialog.daysLabel")}>
            {kWeekdays.map((day) => {
              const long = t(`library.schedule.long.${day}`);
              return (
                <button key={day} type="button" className="assign-day" aria-pressed={draft.days!.includes(day)} title={long} onClick={() => state.toggleDay(day)}>
                  <span aria-hidden="true">{t(`library.schedule.short.${day}`)}</span>
                  <span className="sr-only">{long}</span>
                </button>
              );
            })}
          </div>
          {state.daysEmpty && <ErrorLine block role="alert" message={t("library.assignDialog.daysEmpty")} help="app-assignments" />}
          <SwitchRow label={t("library.assignDialog.hours")} checked={draft.hours !== null} onChange={state.setHours} />
          {draft.hours && (
            <>
              <div className="assign-hours">
                <label className="assign-hours__field">
                  <span>{t("library.assignDialog.from")}</span>
                  <TextField
                    inputMode="numeric"
                    invalid={state.hoursInvalid}
                    aria-describedby={state.hoursInvalid ? hoursError : undefined}
                    value={draft.hours.from}
                    onChange={(e) => state.setTime("from", e.target.value)}
                  />
                </label>
                <label className="assign-hours__field">
                  <span>{t("library.assignDialog.until")}</span>
                  <TextField
                    inputMode="numeric"
                    invalid={state.hoursInvalid}
                    aria-describedby={state.hoursInvalid ? hoursError : undefined}
                    value={draft.hours.until}
                    onChange={(e) => state.setTime("until", e.target.value)}
                  />
                </label>
              </div>
              {state.hoursInvalid && <ErrorLine block role="alert" id={hoursError} message={t("library.assignDialog.hoursInvalid")} help="app-assignments" />}
              <SwitchRow
                label={from === null ? t("library.assignDialog.remindNoTime") : t("library.assignDialog.remind", { time: remindTimeText(from) })}
                checked={draft.remind}
                onChange={state.setRemind}
                help="clip-reminders"
              />
              <div className="assign-hint" role="status" aria-live="polite">
                {draft.remind && remindersOff ? t("library.assignDialog.remindOff") : ""}
              </div>
            </>
          )}
        </>
      )}
    </div>
  );
}
