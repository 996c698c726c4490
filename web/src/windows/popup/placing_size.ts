// The popup's size while it is placed: the arrow keys' steps, added up and sent once a frame,
// never below the smallest popup.

export interface PopupSize {
  width: number;
  height: number;
}

export const kMinPopupSize: PopupSize = { width: 400, height: 220 };

/** The step to send for the added-up presses, each dimension reduced so the popup stays at least
 * the smallest size; null when nothing is left to send. */
export function nextResizeStep(size: PopupSize, by: PopupSize): { widthBy: number; heightBy: number } | null {
  const widthBy = Math.max(by.width, Math.min(0, kMinPopupSize.width - size.width));
  const heightBy = Math.max(by.height, Math.min(0, kMinPopupSize.height - size.height));
  return widthBy === 0 && heightBy === 0 ? null : { widthBy, heightBy };
}
