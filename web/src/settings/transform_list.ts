import { useEffect, useState } from "react";

import type { BackendBridge } from "../bridge";
import { useBackend } from "../boot/BackendProvider";
import { isTextKey, pageTranslator, type Translator } from "../i18n/translate";

// The transform catalogue does not change while the program runs: the first answer is kept for
// the page's life; a failed call is not kept, so the next one tries again.

export interface TransformEntry {
  id: string;
  category: string;
  i18nKey: string;
  input: string;
  editsText: boolean;
}

const kLoaded = new WeakMap<object, TransformEntry[]>();
const kLoading = new WeakMap<object, Promise<TransformEntry[]>>();

export function cachedTransformList(bridge: object): TransformEntry[] | undefined {
  return kLoaded.get(bridge);
}

export function loadTransformList(bridge: Pick<BackendBridge, "invoke">): Promise<TransformEntry[]> {
  const kept = kLoaded.get(bridge);
  if (kept) return Promise.resolve(kept);
  const running = kLoading.get(bridge);
  if (running) return running;
  const call = bridge.invoke<TransformEntry[]>("transform_list").then(
    (list) => {
      kLoading.delete(bridge);
      const entries = Array.isArray(list) ? list : [];
      kLoaded.set(bridge, entries);
      return entries;
    },
    (error: unknown) => {
      kLoading.delete(bridge);
      throw error;
    },
  );
  kLoading.set(bridge, call);
  return call;
}

// What the library and the popup pick from the catalogue for a clip.

export type TransformInput = "text" | "image" | "files" | "nothing";

type Named = Pick<TransformEntry, "id" | "i18nKey">;

/** The translation key of a transform's example ("Test → TEST"). */
export function transformExampleKey(id: string): string {
  return `transform.example.${id}`;
}

/** A transform's example ("Test → TEST"), or undefined when the table has none. */
export function transformExample(id: string, t: Translator = pageTranslator): string | undefined {
  const key = transformExampleKey(id);
  return isTextKey(key) ? t(key) : undefined;
}

/** A transform's translated name; the key itself when the table has no text for it. */
export function transformName(entry: Named, t: Translator = pageTranslator): string {
  return isTextKey(entry.i18nKey) ? t(entry.i18nKey) : entry.i18nKey;
}

/** The name of a transform id: its translated name, or the id itself when the list does not know it. */
export function transformNameOf(id: string, list: readonly TransformEntry[], t: Translator = pageTranslator): string {
  const entry = list.find((e) => e.id === id);
  return entry ? transformName(entry, t) : id;
}

/** The transforms whose translated name or id contains the trimmed, lower-cased text; all of them
 * when it is blank. */
export function filterTransforms<T extends Named>(list: readonly T[], text: string, t: Translator = pageTranslator): T[] {
  const query = text.trim().toLowerCase();
  if (query === "") return [...list];
  return list.filter((e) => e.id.toLowerCase().includes(query) || transformName(e, t).toLowerCase().includes(query));
}

/** The transforms a clip of that kind can take: its own kind's and the generators. */
export function transformsForKind<T extends Pick<TransformEntry, "input">>(list: readonly T[], kind: string): T[] {
  return list.filter((e) => e.input === kind || e.input === "nothing");
}

/** The choices of the plain-text quick transform: the text transforms but `plainText`, and the generators. */
export function plainTextChoices<T extends Pick<TransformEntry, "id" | "input">>(list: readonly T[]): T[] {
  return list.filter((e) => (e.input === "text" && e.id !== "plainText") || e.input === "nothing");
}

/** The transforms that read the given kind of input. */
export function transformsWithInput<T extends Pick<TransformEntry, "input">>(list: readonly T[], input: string): T[] {
  return list.filter((e) => e.input === input);
}

/** The picture or file transforms of a clip kind; none for text. */
export function contentTransforms<T extends Pick<TransformEntry, "input">>(list: readonly T[], kind: string): T[] {
  return kind === "image" || kind === "files" ? transformsWithInput(list, kind) : [];
}

/** The cached catalogue, loaded once when the cache is empty; a failed load leaves the list empty. */
export function useTransformList(): TransformEntry[] {
  const bridge = useBackend();
  const [list, setList] = useState<TransformEntry[]>(() => cachedTransformList(bridge) ?? []);
  useEffect(() => {
    if (cachedTransformList(bridge)) {
      setList(cachedTransformList(bridge)!);
      return;
    }
    let live = true;
    loadTransformList(bridge).then(
      (loaded) => live && setList(loaded),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);
  return list;
}
