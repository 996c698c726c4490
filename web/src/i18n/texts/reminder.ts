import type { TextPairs } from "./text_pairs";

// The `reminder` texts: [English, German].
export const reminder = {
  heading: ["Quillmere · Reminder · {when}", "Quillmere · Erinnerung · {when}"],
  when: ["{day} {time}", "{day} {time}"],
  for: ["for {place}", "für {place}"],
  untitled: ["Saved clip", "Gespeicherter Clip"],
  more: ["+{count} more", "+{count} weitere"],
  openPopup: ["Open popup", "Popup öffnen"],
  queue: ["Add to queue", "Zur Einfügeliste"],
  close: ["Dismiss for today", "Für heute ausblenden"],
  spoken: ["Quillmere reminder, {when}: {clip} for {place}. {route}", "Quillmere-Erinnerung, {when}: {clip} für {place}. {route}"],
  routeHotkey: ["{hotkey} opens the popup, where the clip is at the top.", "{hotkey} öffnet das Popup, dort steht der Clip ganz oben."],
  routeTray: ["Open the popup from the Quillmere icon in the notification area; the clip is at the top.", "Öffne das Popup über das Quillmere-Symbol im Infobereich; der Clip steht ganz oben."],
} as const satisfies TextPairs;
