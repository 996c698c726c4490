import type { TextPairs } from "./text_pairs";

// The `queue` texts: [English, German].
export const queue = {
  title: ["Paste queue ({count})", "Einfügeliste ({count})"],
  titlePinned: ["Paste queue ({count}), pinned", "Einfügeliste ({count}), angeheftet"],
  next: ["Up next", "Als Nächstes"],
  pasteNow: ["Paste now", "Jetzt einfügen"],
  moveUp: ["Move up", "Nach oben"],
  moveDown: ["Move down", "Nach unten"],
  empty: ["Nothing yet – add clips with +.", "Noch leer – füge Clips mit + hinzu."],
  more: ["+{count} more", "+{count} weitere"],
  pin: ["Pin", "Anheften"],
  resetPosition: ["Reset position", "Position zurücksetzen"],
  clearAll: ["Remove all", "Alle entfernen"],
  clearConfirm: ["Remove all?", "Alle entfernen?"],
  moveToEnd: ["Move to the end", "Ans Ende verschieben"],
  choosePosition: ["Choose position", "Position wählen"],
  alignToPopup: ["Align to the popup", "Am Popup ausrichten"],
  back: ["Back", "Zurück"],
  popupPicture: ["Popup", "Popup"],
  place: {
    above: ["Above the popup", "Über dem Popup"],
    below: ["Below the popup", "Unter dem Popup"],
    leftTop: ["Left, at the top", "Links, oben"],
    leftBottom: ["Left, at the bottom", "Links, unten"],
    rightTop: ["Right, at the top", "Rechts, oben"],
    rightBottom: ["Right, at the bottom", "Rechts, unten"],
  },
} as const satisfies TextPairs;
