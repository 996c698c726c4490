// The last five picks of the settings search, newest first, kept in the web view's local storage
// across restarts. Anything stored that is not a list of texts reads as none; a storage that
// refuses is ignored.

export const kRecentKey = "quillmere.settingsSearch.recent";
export const kRecentLimit = 5;

type Store = Pick<Storage, "getItem" | "setItem">;

function pageStorage(): Store | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readRecentPicks(storage: Store | null = pageStorage()): string[] {
  try {
    const value: unknown = JSON.parse(storage?.getItem(kRecentKey) ?? "[]");
    return Array.isArray(value) && value.every((id) => typeof id === "string") ? value.slice(0, kRecentLimit) : [];
  } catch {
    return [];
  }
}

/** Puts a pick at the front (an older copy goes) and keeps five. */
export function rememberPick(id: string, storage: Store | null = pageStorage()): string[] {
  const picks = [id, ...readRecentPicks(storage).filter((other) => other !== id)].slice(0, kRecentLimit);
  try {
    storage?.setItem(kRecentKey, JSON.stringify(picks));
  } catch {
    // a full or refused storage keeps the old list
  }
  return picks;
}
