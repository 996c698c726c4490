// The addresses the pages open (help site, release notes, manual downloads) are settings of the
// build, kept once in the program's configuration (app/configuration/external_links.cpp), which
// also decides what the pages may open. The front-end build reads them from there.

export interface PerLanguage {
  de: string;
  en: string;
}

export interface ExternalLinks {
  helpBase: PerLanguage;
  changelogBase: PerLanguage;
  manualDownload: { stable: string; beta: string };
}

function member(source: string, name: string, keys: readonly string[]): Record<string, string> {
  const block = source.match(new RegExp(`\\.${name}\\s*=\\s*\\{([^}]*)\\}`));
  if (!block) throw new Error(`the configuration names no ${name}`);
  const out: Record<string, string> = {};
  for (const key of keys) {
    const value = block[1].match(new RegExp(`\\.${key}\\s*=\\s*"([^"]*)"`));
    if (!value || !value[1].startsWith("https://")) throw new Error(`the configuration's ${name} has no https address for ${key}`);
    out[key] = value[1];
  }
  return out;
}

/** Reads the links from the source text of the configuration; throws when one is missing. */
export function parseExternalLinks(source: string): ExternalLinks {
  return {
    helpBase: member(source, "help_base", ["de", "en"]) as unknown as PerLanguage,
    changelogBase: member(source, "changelog_base", ["de", "en"]) as unknown as PerLanguage,
    manualDownload: member(source, "manual_download", ["stable", "beta"]) as unknown as ExternalLinks["manualDownload"],
  };
}
