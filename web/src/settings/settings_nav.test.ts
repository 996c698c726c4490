import { expect, it } from "vitest";

import { helpPageAddress } from "../help/help_marks";
import { feedbackAddress } from "./SettingsNav";

it.each([
  [{ version: "0.2.3", os: "Windows 11" }, "?v=0.2.3&os=Windows+11"],
  [null, ""],
  [{ version: "0.2.3" }, ""],
])("the feedback page for %j", (details, query) => {
  expect(feedbackAddress("en", details)).toBe(helpPageAddress("en", "feedback") + query);
});
