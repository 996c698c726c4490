import type { BackendBridge } from "../bridge";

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
