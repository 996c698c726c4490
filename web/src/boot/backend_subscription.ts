import type { BackendBridge } from "../bridge";

/** Subscribes to an event and calls whatever handler `current` holds when it arrives. The returned
 * function ends the subscription, also when `listen` has not resolved yet: the unsubscribe
 * function is then called as soon as it arrives. */
export function subscribeBackendEvent<T>(
  bridge: BackendBridge,
  event: string,
  current: { readonly handler: (payload: T) => void },
): () => void {
  let ended = false;
  let unlisten: (() => void) | null = null;
  bridge.listen<T>(event, (payload) => current.handler(payload)).then(
    (stop) => (ended ? stop() : (unlisten = stop)),
    () => undefined,
  );
  return () => {
    ended = true;
    unlisten?.();
  };
}
