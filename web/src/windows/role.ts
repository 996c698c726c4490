export type WindowRole = "popup" | "settings" | "notice" | "queue";

/** The view a window shows, from its label: "settings", "notice" and "queue" are their own
 * roles; every other label is the popup. */
export function windowRole(label: string): WindowRole {
  return label === "settings" || label === "notice" || label === "queue" ? label : "popup";
}
