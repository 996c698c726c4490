// The real program for the end-to-end tests: the e2e host (QM_E2E_HOST) started on a data folder
// and a desktop of the test's own, which prints one line naming its port, the run's token, the
// page policy and each window's page, then a line for each thing the test should know (the program
// asking to exit: {"exit": code}; what it had opened: {"opened": …}; a save dialog shown:
// {"saveDialog": …}), takes lines of the test's ({"saveAs": path}), and ends when its standard
// input closes.

import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

import type { Page } from "playwright-core";

/** The program's data folder under LOCALAPPDATA. */
export const kDataFolder = "Quillmere";

/** A fresh folder for one host's profile (LOCALAPPDATA under "local") and desktop (under "os"),
 * removed by the test; `settings`, when given, is written as the profile's settings file. */
export function seedDataFolder(prefix: string, settings?: Record<string, unknown>): string {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  if (settings) {
    mkdirSync(join(folder, "local", kDataFolder), { recursive: true });
    writeFileSync(join(folder, "local", kDataFolder, "settings.json"), JSON.stringify(settings));
  }
  return folder;
}

export interface Hello {
  port: number;
  token: string;
  policy: string;
  pages: Record<string, string>;
}

export class ProgramHost {
  private constructor(
    private readonly child: ChildProcess,
    readonly hello: Hello,
    /** What the host printed after its hello, in order; it grows while the host runs. */
    readonly lines: unknown[],
  ) {}

  /** Starts the host with these arguments and environment; `file`, when given, is the host's file
   * to start instead of QM_E2E_HOST (a link to it under another name). */
  static async start(args: string[], env: NodeJS.ProcessEnv, file?: string): Promise<ProgramHost> {
    const path = file ?? process.env.QM_E2E_HOST;
    if (!path) throw new Error("QM_E2E_HOST names the built quillmere-e2e-host");
    const child = spawn(path, args, { stdio: ["pipe", "pipe", "inherit"], env });
    const lines: unknown[] = [];
    const hello = await new Promise<Hello>((resolve, reject) => {
      child.once("exit", (code) => reject(new Error(`the e2e host ended early (${code})`)));
      let first = true;
      createInterface({ input: child.stdout! }).on("line", (line) => {
        if (first) resolve(JSON.parse(line));
        else lines.push(JSON.parse(line));
        first = false;
      });
    });
    return new ProgramHost(child, hello, lines);
  }

  /** The environment of a host on a folder from `seedDataFolder`. */
  static environmentOf(folder: string): NodeJS.ProcessEnv {
    return { ...process.env, LOCALAPPDATA: join(folder, "local"), QUILLMERE_OS_ROOT: join(folder, "os") };
  }

  /** Starts the host with these arguments on a folder from `seedDataFolder`; `file` as start's. */
  static startIn(folder: string, args: string[], file?: string): Promise<ProgramHost> {
    return ProgramHost.start(args, ProgramHost.environmentOf(folder), file);
  }

  /** Tells the host one line, as the test's side of its input. */
  send(line: unknown) {
    this.child.stdin!.write(`${JSON.stringify(line)}\n`);
  }

  /** The lines printed so far that hold this key, their values in order. */
  said<T = unknown>(key: string): T[] {
    return this.lines.flatMap((line) => (line !== null && typeof line === "object" && key in line ? [(line as Record<string, T>)[key]] : []));
  }

  /** Closes its input and waits for it to end; after 5 s it is ended. */
  async stop() {
    if (this.child.exitCode !== null) return;
    const ended = new Promise((resolve) => this.child.once("exit", resolve));
    this.child.stdin!.end();
    const timer = setTimeout(() => this.child.kill("SIGTERM"), 5000);
    await ended;
    clearTimeout(timer);
  }
}

/** Answers the page's calls of these commands in the browser and sends every other call to the
 * program: for what the test host's program does not answer (the welcome, the window's state).
 * The calls `late` names reach the program that many milliseconds late, in their order, as they
 * would from a loaded machine: for a test that must not read a figure before the page has it. */
export async function answerInBrowser(page: Page, answers: Record<string, unknown>, late: Record<string, number> = {}) {
  await page.routeWebSocket(/\/bridge/, (socket) => {
    const program = socket.connectToServer();
    socket.onMessage((message) => {
      const call = JSON.parse(String(message)) as { kind?: string; id?: number; command?: string };
      const local = call.kind === "invoke" ? answers[call.command ?? ""] : undefined;
      const delay = call.kind === "invoke" ? late[call.command ?? ""] : undefined;
      if (local !== undefined) socket.send(JSON.stringify({ kind: "answer", id: call.id, ok: true, value: local }));
      else if (delay !== undefined) setTimeout(() => program.send(message), delay);
      else program.send(message);
    });
  });
}
