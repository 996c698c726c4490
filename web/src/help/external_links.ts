import type { ExternalLinks } from "./external_links_source";

declare const __QM_EXTERNAL_LINKS__: ExternalLinks;

/** The configuration's links, put into the bundle by the build. */
export const kExternalLinks: ExternalLinks = __QM_EXTERNAL_LINKS__;
