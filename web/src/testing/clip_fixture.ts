import type { ClipListItem } from "../clips/clip_item";

/** A plain text clip, with the fields a test cares about laid over it. */
export function clipItem(fields: Partial<ClipListItem> = {}): ClipListItem {
  return {
    id: "0".repeat(32),
    kind: "text",
    preview: "preview",
    isCode: false,
    sourceApp: "",
    sourceIconId: null,
    sourceSite: null,
    unassignedSource: null,
    createdAt: "2025-01-01T00:00:00Z",
    pinned: false,
    fileCount: 0,
    imageLabel: null,
    imageSize: null,
    text: null,
    resolved: null,
    textTruncated: false,
    placeholders: [],
    unfilled: [],
    masked: false,
    maskedBy: null,
    saved: false,
    title: null,
    collections: [],
    written: false,
    windowsHistory: false,
    edited: false,
    lastPastedAt: null,
    trigger: null,
    triggerIgnoresCase: false,
    assignments: [],
    quickTransform: null,
    ...fields,
  };
}
