import { expect, it } from "vitest";

import { windowRole } from "./role";

it.each([
  ["settings", "settings"],
  ["notice", "notice"],
  ["queue", "queue"],
  ["popup", "popup"],
  ["main", "popup"],
  ["Settings", "popup"],
  ["", "popup"],
])("the window %j shows the %s view", (label, role) => {
  expect(windowRole(label)).toBe(role);
});
