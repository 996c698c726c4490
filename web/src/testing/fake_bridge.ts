import { versionFrom, viewEdited, type BackendBridge, type Unlisten, type ViewEditCommand } from "../bridge";
import type { CommandName } from "../commands";
import { windowRole } from "../windows/role";

// A bridge the tests play the program for: every invoke is logged, answers come from a table of
// canned answers (a value, a function of the arguments, or a failure), and events are emitted by
// hand to whoever listens.

export type Canned = { value: unknown } | { error: string } | ((args: Record<string, unknown>) => unknown);

export interface LoggedInvoke {
  command: CommandName;
  args: Record<string, unknown>;
}

export class FakeBridge implements BackendBridge {
  readonly log: LoggedInvoke[] = [];
  private readonly answers = new Map<string, Canned>();
  private readonly handlers = new Map<string, Set<(payload: unknown) => void>>();
  private readonly held = new Map<string, (() => void)[]>();

  constructor(readonly windowLabel = "settings") {}

  /** Sets the answer of a command; commands without one answer null. */
  answer(command: CommandName, canned: Canned): this {
    this.answers.set(command, canned);
    return this;
  }

  /** Holds the answers of a command until `release` is called. */
  hold(command: CommandName): this {
    this.held.set(command, []);
    return this;
  }

  release(command: CommandName) {
    const waiting = this.held.get(command) ?? [];
    this.held.delete(command);
    waiting.forEach((go) => go());
  }

  emit(event: string, payload: unknown) {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }

  listening(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  commands(): string[] {
    return this.log.map((entry) => entry.command);
  }

  invoke<T>(command: CommandName, args: Record<string, unknown> = {}): Promise<T> {
    this.log.push({ command, args });
    const settle = () => {
      const canned = this.answers.get(command) ?? { value: null };
      if (typeof canned === "function") return Promise.resolve(canned(args) as T);
      if ("error" in canned) return Promise.reject(canned.error);
      return Promise.resolve(canned.value as T);
    };
    const waiting = this.held.get(command);
    if (!waiting) return settle();
    return new Promise<T>((resolve, reject) => waiting.push(() => settle().then(resolve as (v: unknown) => void, reject)));
  }

  async listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
    const take = handler as (payload: unknown) => void;
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    set.add(take);
    return () => void set.delete(take);
  }

  windowRole() {
    return windowRole(this.windowLabel);
  }

  windowVisible() {
    return this.invoke<boolean>("plugin:window|is_visible");
  }

  startDragging() {
    return this.invoke<void>("plugin:window|start_dragging");
  }

  async watchMaximized(report: (maximized: boolean) => void): Promise<Unlisten> {
    const query = () => this.invoke<boolean>("plugin:window|is_maximized").then(report, () => undefined);
    void query();
    return this.listen("window:resized", () => void query());
  }

  openExternal(address: string) {
    return this.invoke<void>("plugin:opener|open_url", { url: address });
  }

  editInView(command: ViewEditCommand) {
    return viewEdited(this.invoke("plugin:webview|edit", { command }));
  }

  appVersion() {
    return this.invoke<unknown>("plugin:app|version").then(versionFrom);
  }
}
