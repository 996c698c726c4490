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
    above: ["Above", "Darüber"],
    below: ["Below", "Darunter"],
    leftTop: ["Left, top aligned", "Links, oben bündig"],
    leftBottom: ["Left, bottom aligned", "Links, unten bündig"],
    rightTop: ["Right, top aligned", "Rechts, oben bündig"],
    rightBottom: ["Right, bottom aligned", "Rechts, unten bündig"],
  },
} as const satisfies TextPairs;
