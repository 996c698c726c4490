import { describe, expect, it } from "vitest";

import { releaseNotesAnchor, shownVersion } from "./update_versions";

describe("version texts", () => {
  it.each([
    ["2.1.5-preview.2", "2.1.5", "v2-1-0"],
    ["2.1.5-beta", "2.1.5", "v2-1-5"],
    ["2.1.5-beta.3", "2.1.5", "v2-1-5"],
    ["1.4.2", "1.4.2", "v1-4-2"],
    ["0.2.3-BETA.1", "0.2.3", "v0-2-3"],
    ["3.0.0-rc.1", "3.0.0-rc.1", "v3-0-0-rc-1"],
    ["2.1.5-preview", "2.1.5", "v2-1-0"],
  ])("%s reads %s with the anchor %s", (version, shown, anchor) => {
    expect(shownVersion(version)).toBe(shown);
    expect(releaseNotesAnchor(version)).toBe(anchor);
  });
});
