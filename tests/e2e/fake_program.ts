// A scripted desktop program for the end-to-end tests: it serves a built front end on the
// loopback address under the program's page policy and speaks the loopback shell's wire (invokes
// in, answers and events out, one JSON text per WebSocket message), so a page runs as in the
// program while the test decides every answer, holds answers back and sends events.

import { randomBytes } from "node:crypto";
import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { extname, join, normalize } from "node:path";

import { WebSocketServer, type WebSocket } from "ws";

export const kPagePolicy = "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; font-src 'self' data:";
const kTypes: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };

export type Answer = { value: unknown } | { error: string } | ((args: Record<string, unknown>, window: string) => unknown);

export interface Invoked {
  window: string;
  command: string;
  args: Record<string, unknown>;
}

interface Page {
  window: string;
  socket: WebSocket;
  listening: Set<string>;
}

export class FakeProgram {
  readonly log: Invoked[] = [];
  private readonly answers = new Map<string, Answer>();
  private readonly held = new Map<string, (() => void)[]>();
  private readonly delays = new Map<string, number>();
  private readonly pages = new Set<Page>();
  private readonly token = randomBytes(32).toString("hex");
  private server!: Server;
  private sockets!: WebSocketServer;
  origin = "";

  private constructor(private readonly root: string) {}

  static async start(root: string): Promise<FakeProgram> {
    const program = new FakeProgram(root);
    await program.listen();
    return program;
  }

  /** The address a browser opens for a window's page (a path under the served folder), with
   * more query parameters when a page reads them. */
  pageAddress(window: string, path = "index.html", query: Record<string, string> = {}): string {
    const search = new URLSearchParams({ window, ...query });
    return `${this.origin}/${path}?${search}#token=${this.token}`;
  }

  answer(command: string, answer: Answer): this {
    this.answers.set(command, answer);
    return this;
  }

  hold(command: string): this {
    this.held.set(command, []);
    return this;
  }

  /** Takes each call of a command only `ms` after it came, as a busy program does: until then it
   * is neither logged nor answered. */
  delay(command: string, ms: number): this {
    this.delays.set(command, ms);
    return this;
  }

  /** Answers the oldest held call of a command and keeps holding the rest and later ones. */
  releaseNext(command: string) {
    this.held.get(command)?.shift()?.();
  }

  release(command: string) {
    const waiting = this.held.get(command) ?? [];
    this.held.delete(command);
    waiting.forEach((go) => go());
  }

  /** Sends an event to the pages of one window (or all) that listen to it. */
  emit(window: string | null, event: string, payload: unknown) {
    for (const page of this.pages)
      if ((window === null || page.window === window) && page.listening.has(event))
        page.socket.send(JSON.stringify({ kind: "event", event, payload }));
  }

  listeners(event: string): string[] {
    return [...this.pages].filter((p) => p.listening.has(event)).map((p) => p.window);
  }

  calls(command: string): Invoked[] {
    return this.log.filter((entry) => entry.command === command);
  }

  async close() {
    for (const page of this.pages) page.socket.terminate();
    await new Promise((resolve) => this.sockets.close(resolve));
    await new Promise((resolve) => this.server.close(resolve));
  }

  private async listen() {
    this.server = createServer(async (request, response) => {
      const path = normalize(new URL(request.url ?? "/", "http://x").pathname).replace(/^(\.\.(\/|$))+/, "").replace(/^\/+/, "") || "index.html";
      try {
        const body = await readFile(join(this.root, path));
        response.writeHead(200, { "content-type": kTypes[extname(path)] ?? "application/octet-stream", "content-security-policy": kPagePolicy });
        response.end(body);
      } catch {
        response.writeHead(404).end();
      }
    });
    this.sockets = new WebSocketServer({ noServer: true });
    this.server.on("upgrade", (request, socket, head) => {
      const url = new URL(request.url ?? "/", "http://x");
      const window = url.searchParams.get("window");
      if (url.pathname !== "/bridge" || url.searchParams.get("token") !== this.token || !window || request.headers.origin !== this.origin) {
        socket.destroy();
        return;
      }
      this.sockets.handleUpgrade(request, socket, head, (ws) => this.connect(ws, window));
    });
    await new Promise<void>((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    const address = this.server.address();
    this.origin = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  }

  private connect(socket: WebSocket, window: string) {
    const page: Page = { window, socket, listening: new Set() };
    this.pages.add(page);
    socket.on("close", () => this.pages.delete(page));
    socket.on("message", (data) => {
      let message: { kind?: string; id?: number; command?: string; args?: Record<string, unknown> };
      try {
        message = JSON.parse(String(data));
      } catch {
        return;
      }
      if (message.kind !== "invoke" || typeof message.id !== "number" || typeof message.command !== "string") return;
      const { id, command } = message;
      const args = message.args ?? {};
      const late = this.delays.get(command);
      if (late) setTimeout(() => this.take(page, id, command, args), late);
      else this.take(page, id, command, args);
    });
  }

  private take(page: Page, id: number, command: string, args: Record<string, unknown>) {
    const { window, socket } = page;
    this.log.push({ window, command, args });
    const reply = (ok: boolean, body: unknown) =>
      socket.send(JSON.stringify(ok ? { kind: "answer", id, ok: true, value: body ?? null } : { kind: "answer", id, ok: false, error: body }));
    const run = () => {
      if (command === "plugin:event|listen") {
        page.listening.add(String(args.event));
        return reply(true, null);
      }
      if (command === "plugin:event|unlisten") {
        page.listening.delete(String(args.event));
        return reply(true, null);
      }
      const answer = this.answers.get(command);
      if (!answer) return reply(command.startsWith("plugin:"), command.startsWith("plugin:") ? null : `Command ${command} not found`);
      if ("error" in answer && typeof answer !== "function") return reply(false, answer.error);
      if (typeof answer !== "function") return reply(true, answer.value);
      try {
        return reply(true, answer(args, window));
      } catch (error) {
        return reply(false, String(error instanceof Error ? error.message : error));
      }
    };
    const waiting = this.held.get(command);
    if (waiting) waiting.push(run);
    else run();
  }
}
