import { describe, expect, it } from "vitest";

import { makeTranslator } from "../../i18n/translate";
import { autostartSubtitle } from "./autostart_text";

describe("autostartSubtitle", () => {
  const t = makeTranslator("en");
  it.each([
    [null, undefined],
    [{ channel: "beta" }, undefined],
    [{ desktopAutostart: "" }, undefined],
    [{ desktopAutostart: 7 }, undefined],
  ])("with %j says nothing", (capabilities, want) => {
    expect(autostartSubtitle(t, capabilities)).toBe(want);
  });

  it("names the entry the switch writes, in either language", () => {
    const file = "/home/u/.config/autostart/quillmere.desktop";
    expect(autostartSubtitle(t, { desktopAutostart: file })).toBe(`Starts at sign-in through the desktop's autostart entry ${file}`);
    expect(autostartSubtitle(makeTranslator("de"), { desktopAutostart: file })).toContain(file);
  });
});
