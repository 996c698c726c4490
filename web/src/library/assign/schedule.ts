import { pageTranslator, type Translator } from "../../i18n/translate";
import { kWeekdays, type Schedule, type Weekday } from "../../clips/clip_item";

// When an assignment applies: the draft the schedule editor changes, the times as the user types
// them, and the words the library shows for a schedule.

/** Minutes after midnight of "H:MM" or "HH:MM", or null. */
export function parseTime(text: string): number | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours >= 24 || minutes >= 60) return null;
  return hours * 60 + minutes;
}

const two = (n: number) => String(n).padStart(2, "0");

/** "08:05": the text a time field shows. */
export function timeText(minutes: number): string {
  return `${two(Math.floor(minutes / 60) % 24)}:${two(minutes % 60)}`;
}

/** "8:05": the time in the reminder's label. */
export function remindTimeText(minutes: number): string {
  return `${Math.floor(minutes / 60)}:${two(minutes % 60)}`;
}

/** "8", "8:30", and "24" for the end of the day: a time in a schedule's text. */
export function scheduleTimeText(minutes: number): string {
  const hour = Math.floor(minutes / 60);
  return minutes % 60 === 0 ? String(hour) : `${hour}:${two(minutes % 60)}`;
}

export interface ScheduleDraft {
  /** Null: no day limit. */
  days: Weekday[] | null;
  /** Null: no time limit. */
  hours: { from: string; until: string } | null;
  remind: boolean;
}

export interface DraftCheck {
  daysEmpty: boolean;
  hoursInvalid: boolean;
  invalid: boolean;
}

export function draftFromSchedule(schedule: Schedule | null | undefined): ScheduleDraft {
  if (!schedule) return { days: null, hours: null, remind: false };
  const hours = schedule.hours ? { from: timeText(schedule.hours.from), until: timeText(schedule.hours.until) } : null;
  return { days: inWeekOrder(schedule.days), hours, remind: hours !== null && schedule.remind === true };
}

const inWeekOrder = (days: readonly Weekday[]) => kWeekdays.filter((day) => days.includes(day));

/** The end of a time window: 00:00 there means midnight at the end of the day. */
const untilMinutes = (text: string) => {
  const minutes = parseTime(text);
  return minutes === 0 ? 1440 : minutes;
};

export function checkDraft(draft: ScheduleDraft): DraftCheck {
  const daysEmpty = draft.days !== null && draft.days.length === 0;
  let hoursInvalid = false;
  if (draft.hours) {
    const from = parseTime(draft.hours.from);
    const until = untilMinutes(draft.hours.until);
    hoursInvalid = from === null || until === null || until <= from;
  }
  return { daysEmpty, hoursInvalid, invalid: daysEmpty || hoursInvalid };
}

export function draftSchedule(draft: ScheduleDraft): Schedule | null {
  if (draft.days === null) return null;
  const from = draft.hours ? parseTime(draft.hours.from) : null;
  const until = draft.hours ? untilMinutes(draft.hours.until) : null;
  const hours = from !== null && until !== null ? { from, until } : null;
  const schedule: Schedule = { days: inWeekOrder(draft.days), hours };
  if (hours && draft.remind) schedule.remind = true;
  return schedule;
}

const kWorkdays: readonly Weekday[] = ["Mon", "Tue", "Wed", "Thu", "Fri"];

/** The editor's steps: switching days on picks Monday to Friday; switching them or the hours
 * off drops what hangs on them. */
export const draftSteps = {
  days: (draft: ScheduleDraft, on: boolean): ScheduleDraft => (on ? { ...draft, days: [...kWorkdays] } : { days: null, hours: null, remind: false }),
  toggleDay: (draft: ScheduleDraft, day: Weekday): ScheduleDraft => {
    const days = draft.days ?? [];
    return { ...draft, days: days.includes(day) ? days.filter((d) => d !== day) : inWeekOrder([...days, day]) };
  },
  hours: (draft: ScheduleDraft, on: boolean): ScheduleDraft => (on ? { ...draft, hours: { from: "08:00", until: "12:00" } } : { ...draft, hours: null, remind: false }),
  time: (draft: ScheduleDraft, end: "from" | "until", text: string): ScheduleDraft => (draft.hours ? { ...draft, hours: { ...draft.hours, [end]: text } } : draft),
  remind: (draft: ScheduleDraft, on: boolean): ScheduleDraft => ({ ...draft, remind: on && draft.hours !== null }),
};

const sameDays = (days: readonly Weekday[], wanted: readonly Weekday[]) => days.length === wanted.length && wanted.every((day) => days.includes(day));

/** "weekdays, 8–12:30, with a reminder". */
export function scheduleText(schedule: Schedule | null | undefined, t: Translator = pageTranslator): string {
  if (!schedule || schedule.days.length === 0) return t("library.schedule.always");
  const days = inWeekOrder(schedule.days);
  let text: string;
  if (days.length === 7) text = t("library.schedule.daily");
  else if (sameDays(days, kWorkdays)) text = t("library.schedule.workdays");
  else if (sameDays(days, ["Sat", "Sun"])) text = t("library.schedule.weekends");
  else if (days.length === 1) text = t(`library.schedule.on.${days[0]}`);
  else text = days.map((day) => t(`library.schedule.short.${day}`)).join(", ");
  if (schedule.hours) text += `, ${t("library.schedule.hours", { from: scheduleTimeText(schedule.hours.from), until: scheduleTimeText(schedule.hours.until) })}`;
  if (schedule.remind) text += `, ${t("library.schedule.remind")}`;
  return text;
}
