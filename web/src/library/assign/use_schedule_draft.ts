import { useMemo, useState } from "react";

import type { Schedule, Weekday } from "../../clips/clip_item";
import { checkDraft, draftFromSchedule, draftSchedule, draftSteps, type DraftCheck, type ScheduleDraft } from "./schedule";

export interface ScheduleDraftState extends DraftCheck {
  draft: ScheduleDraft;
  /** What the draft gives as it stands: none without a day limit. */
  schedule: Schedule | null;
  setDays(on: boolean): void;
  toggleDay(day: Weekday): void;
  setHours(on: boolean): void;
  setTime(end: "from" | "until", text: string): void;
  setRemind(on: boolean): void;
}

/** The schedule editor's state, started from the edited schedule. */
export function useScheduleDraft(initial: Schedule | null | undefined): ScheduleDraftState {
  const [draft, setDraft] = useState(() => draftFromSchedule(initial));
  return useMemo(
    () => ({
      draft,
      ...checkDraft(draft),
      schedule: draftSchedule(draft),
      setDays: (on) => setDraft((d) => draftSteps.days(d, on)),
      toggleDay: (day) => setDraft((d) => draftSteps.toggleDay(d, day)),
      setHours: (on) => setDraft((d) => draftSteps.hours(d, on)),
      setTime: (end, text) => setDraft((d) => draftSteps.time(d, end, text)),
      setRemind: (on) => setDraft((d) => draftSteps.remind(d, on)),
    }),
    [draft],
  );
}
