// How the update card names a version and finds its place in the release notes.

const kChannelSuffix = /-(?:beta|preview)\.\d+$|-(?:beta|preview)$/i;
const kPreview = /^(\d+)\.(\d+)\.(\d+)-preview(?:\.\d+)?$/i;

/** The version as shown: without a trailing "-beta.N" or "-preview.N" (or the word alone). */
export function shownVersion(version: string): string {
  return version.replace(kChannelSuffix, "");
}

/** The anchor of a version in the release notes: "v" and the version with every run of other
 * characters than a–z and 0–9 made one hyphen; a preview points at its minor release's notes. */
export function releaseNotesAnchor(version: string): string {
  const preview = version.match(kPreview);
  const base = preview ? `${preview[1]}.${preview[2]}.0` : shownVersion(version);
  return `v${base.toLowerCase().replace(/[^a-z0-9]+/g, "-")}`;
}
