// A clip as every list answer of the program carries it, and the places a clip is assigned to.

export type ClipKind = "text" | "image" | "files";

export type MaskedBy =
  | { by: "markedPrivate" }
  | { by: "user" }
  | { by: "rule"; note?: string | null }
  | { by: "template"; id: string };

export interface AppTarget {
  kind: "app";
  name: string;
  process?: string;
  exe?: string;
  iconId?: string | null;
}

export interface SiteTarget {
  kind: "site";
  domain: string;
}

export interface FieldTarget {
  kind: "field";
  key: string;
  control?: "edit" | "comboBox" | "document";
  label?: string;
  name?: string;
  app?: string;
  domain?: string | null;
  previewImmediately?: boolean;
}

export type AssignmentTarget = AppTarget | SiteTarget | FieldTarget;

export const kWeekdays = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"] as const;
export type Weekday = (typeof kWeekdays)[number];

/** When an assignment applies: on these days (in week order), within these minutes of the day
 * (`until` 1440 is midnight at the day's end), with a reminder at the start (only with hours). */
export interface Schedule {
  days: Weekday[];
  hours: { from: number; until: number } | null;
  remind?: boolean;
}

export interface ClipAssignment {
  id: string;
  target: AssignmentTarget;
  schedule: Schedule | null;
  quickTransform?: string;
}

export interface ClipListItem {
  id: string;
  kind: ClipKind;
  preview: string;
  isCode: boolean;
  sourceApp: string;
  sourceIconId: string | null;
  sourceSite: string | null;
  unassignedSource: unknown;
  createdAt: string;
  pinned: boolean;
  fileCount: number;
  imageLabel: string | null;
  imageSize: unknown;
  text: string | null;
  resolved: string | null;
  textTruncated: boolean;
  placeholders: string[];
  unfilled: string[];
  masked: boolean;
  maskedBy: MaskedBy | null;
  saved: boolean;
  title: string | null;
  collections: string[];
  written: boolean;
  windowsHistory: boolean;
  edited: boolean;
  lastPastedAt: string | null;
  trigger: string | null;
  triggerIgnoresCase: boolean;
  assignments: ClipAssignment[];
  quickTransform: string | null;
}
