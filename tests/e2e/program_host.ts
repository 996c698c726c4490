// The real program for the end-to-end tests: the e2e host (QM_E2E_HOST) started on a data folder
// and a desktop of the test's own, which prints one line naming its port, the run's token, the
// page policy and each window's page, then a line for each thing the test should know (the program
// asking to exit: {"exit": code}), and ends when its standard input closes.

import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";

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

  /** Starts the host with these arguments and environment. */
  static async start(args: string[], env: NodeJS.ProcessEnv): Promise<ProgramHost> {
    const path = process.env.QM_E2E_HOST;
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
