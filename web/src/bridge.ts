// The one way a page reaches the desktop program: named commands (`invoke`) and named events
// (`listen`). In the program's windows the messages go through the web view's script message
// handler and come back as script the program runs; in end-to-end tests the same messages go over
// a WebSocket on the loopback address. The same build runs in both.

import type { CommandName } from "./commands";
import { windowRole, type WindowRole } from "./windows/role";

export type Unlisten = () => void;

export interface BackendBridge {
  /** The label of the window this page is shown in. */
  readonly windowLabel: string;
  /** Runs a command; resolves with its answer, rejects with the error text (or `noAnswer` when the
   * program has not answered within `kAnswerWithinMs`). */
  invoke<T = unknown>(command: CommandName, args?: Record<string, unknown>): Promise<T>;
  /** Subscribes to an event sent to this window; resolves once the program has taken the subscription. */
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  /** The view this window shows, fixed for the page's life. */
  windowRole(): WindowRole;
  /** Whether this window is shown. */
  windowVisible(): Promise<boolean>;
  /** Hands the current left-button press to the window manager as a move of the window. */
  startDragging(): Promise<void>;
  /** Reports the maximised state at once and after every resize; a failed query reports nothing. */
  watchMaximized(report: (maximized: boolean) => void): Promise<Unlisten>;
  /** Opens an address in the user's default browser; rejects when it could not be opened. */
  openExternal(address: string): Promise<void>;
  /** Runs Cut, Copy or Paste on the focused field through the window's web view, which reaches the
   * system clipboard as its own Edit menu would (the page's script may not read it there). True
   * once the view took the command; false where the host runs no view of its own. */
  editInView(command: ViewEditCommand): Promise<boolean>;
  /** The program's version from the shell's application information; the build's own version
   * when the host answers without one; rejects when the host cannot be asked. */
  appVersion(): Promise<string>;
}

declare const __QM_BUILD_VERSION__: string;

/** The version this page was built for, from the program's configuration. */
export const kBuildVersion: string = __QM_BUILD_VERSION__;

/** A version answer of the shell, or the build's own version when the answer names none. */
export function versionFrom(answer: unknown): string {
  return typeof answer === "string" && answer.trim() !== "" ? answer.trim() : kBuildVersion;
}

export type Bridge = BackendBridge;

export type ViewEditCommand = "cut" | "copy" | "paste";

/** The view's answer to an editing command: only `true` says it ran it. */
export function viewEdited(answer: Promise<unknown>): Promise<boolean> {
  return answer.then(
    (done) => done === true,
    () => false,
  );
}

/** How messages travel: one text per message out, one parsed message per message in. */
export interface Transport {
  send(text: string): void;
  onReceive(handler: (message: unknown) => void): void;
  onClose(handler: (reason: string) => void): void;
}

export const kNoBackend = "The native Quillmere backend is required outside development.";
export const kConnectionLost = "the connection to Quillmere was lost";
/** How long a call waits for its answer. The longest calls wait for the user (a consent prompt,
 * a pairing on another device) or move a whole library; the bound only keeps a call whose answer
 * was lost from waiting for ever. */
export const kAnswerWithinMs = 10 * 60 * 1000;
/** What a call rejects with when its answer has not come within `kAnswerWithinMs`. */
export function noAnswer(command: string): string {
  return `Quillmere did not answer ${command} within 10 minutes`;
}
/** Sent to a window after every change of its size. */
export const kResizedEvent = "window:resized";

/** What the page finds around it that tells how to reach the program. */
export interface BridgeHost {
  location: { protocol: string; host: string; search: string; hash: string };
  webkit?: { messageHandlers?: { quillmere?: { postMessage(text: string): void } } };
  __quillmere?: { window?: string };
}

export type TransportChoice =
  | { kind: "webkit"; window: string }
  | { kind: "loopback"; window: string; url: string };

/** The program's web view offers its message handler and names the window; a page served by
 * the loopback test server carries the window in its query and the run's token in its fragment. */
export function pickTransport(host: BridgeHost): TransportChoice | null {
  const label = host.__quillmere?.window;
  if (host.webkit?.messageHandlers?.quillmere && typeof label === "string") return { kind: "webkit", window: label };
  const token = new URLSearchParams(host.location.hash.replace(/^#/, "")).get("token");
  const window = new URLSearchParams(host.location.search).get("window");
  if (host.location.protocol !== "http:" || !token || !window) return null;
  const query = new URLSearchParams({ window, token });
  return { kind: "loopback", window, url: `ws://${host.location.host}/bridge?${query}` };
}

type Message =
  | { kind: "answer"; id: number; ok: true; value: unknown }
  | { kind: "answer"; id: number; ok: false; error: string }
  | { kind: "event"; event: string; payload: unknown };

function isMessage(m: unknown): m is Message {
  if (typeof m !== "object" || m === null) return false;
  const k = (m as { kind?: unknown }).kind;
  return k === "answer" || k === "event";
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: unknown): void;
  timer: ReturnType<typeof setTimeout>;
}

interface Subscription {
  handlers: Set<(payload: unknown) => void>;
  ready: Promise<void>;
}

export function createBridge(transport: Transport, windowLabel: string): Bridge {
  const pending = new Map<number, Pending>();
  const subscriptions = new Map<string, Subscription>();
  let nextId = 1;
  let closed: string | null = null;

  transport.onReceive((message) => {
    if (!isMessage(message)) return;
    if (message.kind === "event") {
      for (const handler of [...(subscriptions.get(message.event)?.handlers ?? [])]) {
        try {
          handler(message.payload);
        } catch (error) {
          // One failing handler must not keep the event from the others.
          queueMicrotask(() => {
            throw error;
          });
        }
      }
      return;
    }
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    clearTimeout(call.timer);
    if (message.ok) call.resolve(message.value);
    else call.reject(message.error);
  });

  transport.onClose((reason) => {
    closed = reason;
    for (const call of pending.values()) {
      clearTimeout(call.timer);
      call.reject(reason);
    }
    pending.clear();
  });

  function invoke<T>(command: CommandName, args: Record<string, unknown> = {}): Promise<T> {
    if (closed !== null) return Promise.reject(closed);
    const id = nextId++;
    return new Promise<T>((resolve, reject) => {
      const timer = setTimeout(() => {
        // A late answer finds no call and is dropped.
        if (pending.delete(id)) reject(noAnswer(command));
      }, kAnswerWithinMs);
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject, timer });
      transport.send(JSON.stringify({ kind: "invoke", id, command, args }));
    });
  }

  async function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
    const take = handler as (payload: unknown) => void;
    let sub = subscriptions.get(event);
    if (!sub) {
      const created: Subscription = {
        handlers: new Set(),
        ready: invoke("plugin:event|listen", { event }).then(() => undefined),
      };
      created.ready.catch(() => {
        if (subscriptions.get(event) === created) subscriptions.delete(event);
      });
      subscriptions.set(event, created);
      sub = created;
    }
    const current = sub;
    current.handlers.add(take);
    try {
      await current.ready;
    } catch (error) {
      current.handlers.delete(take);
      throw error;
    }
    let done = false;
    return () => {
      if (done) return;
      done = true;
      current.handlers.delete(take);
      if (current.handlers.size > 0 || subscriptions.get(event) !== current) return;
      subscriptions.delete(event);
      invoke("plugin:event|unlisten", { event }).catch(() => undefined);
    };
  }

  return { windowLabel, invoke, listen, ...windowOperations(windowLabel, invoke, listen) };
}

type Invoke = BackendBridge["invoke"];
type Listen = BackendBridge["listen"];

/** The window and link operations, as shell calls on this page's own window. */
function windowOperations(windowLabel: string, invoke: Invoke, listen: Listen) {
  const role = windowRole(windowLabel);
  return {
    windowRole: () => role,
    windowVisible: () => invoke<unknown>("plugin:window|is_visible").then((shown) => shown === true),
    startDragging: () => invoke("plugin:window|start_dragging").then(() => undefined),
    openExternal: (address: string) => invoke("plugin:opener|open_url", { url: address }).then(() => undefined),
    editInView: (command: ViewEditCommand) => viewEdited(invoke("plugin:webview|edit", { command })),
    appVersion: () => invoke<unknown>("plugin:app|version").then(versionFrom),
    async watchMaximized(report: (maximized: boolean) => void): Promise<Unlisten> {
      let live = true;
      const query = () =>
        invoke<unknown>("plugin:window|is_maximized").then(
          (maximized) => live && typeof maximized === "boolean" && report(maximized),
          () => undefined,
        );
      void query();
      const unlisten = await listen(kResizedEvent, () => void query());
      return () => {
        live = false;
        unlisten();
      };
    },
  };
}

/** The program's web view: the page posts texts to the handler; the program answers by calling
 * the receiver this installs. */
function webkitTransport(host: BridgeHost & Record<string, unknown>): Transport {
  let receive: (message: unknown) => void = () => undefined;
  host.__quillmereReceive = (message: unknown) => receive(message);
  return {
    send: (text) => host.webkit!.messageHandlers!.quillmere!.postMessage(text),
    onReceive: (handler) => (receive = handler),
    onClose: () => undefined,
  };
}

/** The loopback test server; messages sent before the socket opens wait for it. */
function socketTransport(url: string): Transport {
  const socket = new WebSocket(url);
  const queued: string[] = [];
  let receive: (message: unknown) => void = () => undefined;
  let close: (reason: string) => void = () => undefined;
  socket.addEventListener("open", () => queued.splice(0).forEach((text) => socket.send(text)));
  socket.addEventListener("message", (e) => {
    try {
      receive(JSON.parse(String(e.data)));
    } catch {
      // not a message of the program
    }
  });
  socket.addEventListener("close", () => close(kConnectionLost));
  return {
    send: (text) => (socket.readyState === WebSocket.OPEN ? socket.send(text) : queued.push(text)),
    onReceive: (handler) => (receive = handler),
    onClose: (handler) => (close = handler),
  };
}

let cached: Promise<Bridge> | null = null;

/** The page's bridge, made on first use; rejects with `kNoBackend` outside the program. */
export function getBridge(): Promise<Bridge> {
  if (cached) return cached;
  const host = globalThis as unknown as BridgeHost & Record<string, unknown>;
  const choice = pickTransport(host);
  if (!choice) return (cached = Promise.reject(new Error(kNoBackend)));
  const transport = choice.kind === "webkit" ? webkitTransport(host) : socketTransport(choice.url);
  return (cached = Promise.resolve(createBridge(transport, choice.window)));
}
