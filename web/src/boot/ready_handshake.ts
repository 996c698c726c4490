import type { BackendBridge } from "../bridge";
import type { CommandName } from "../commands";

// The pages' ready handshake: listen to an event first, then ask for the current value, and take
// the answer only when no event came in between (the event is newer).

/** Listens to `event`, then invokes `command`; `take` gets each event and the answer unless an
 * event came first. The returned function ends both. */
export function listenThenAsk<T>(
  bridge: Pick<BackendBridge, "listen" | "invoke">,
  event: string,
  command: CommandName,
  take: (value: T) => void,
  args: Record<string, unknown> = {},
): () => void {
  let live = true;
  let heard = false;
  let unlisten: (() => void) | null = null;
  bridge
    .listen<T>(event, (payload) => {
      if (!live) return;
      heard = true;
      take(payload);
    })
    .then(
      (stop) => {
        if (!live) return stop();
        unlisten = stop;
        bridge.invoke<T>(command, args).then(
          (value) => live && !heard && take(value),
          () => undefined,
        );
      },
      () => undefined,
    );
  return () => {
    live = false;
    unlisten?.();
  };
}
