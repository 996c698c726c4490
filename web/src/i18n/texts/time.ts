import type { TextPairs } from "./text_pairs";

// The `time` texts: [English, German].
export const time = {
  justNow: ["just now", "gerade eben"],
  minutesAgo: ["{n} min ago", "vor {n} Min."],
  hoursAgo: ["{n} h ago", "vor {n} Std."],
  daysAgo: ["{n} days ago", "vor {n} Tagen"],
  dayAgo: ["1 day ago", "vor 1 Tag"],
} as const satisfies TextPairs;
