// A browser for the end-to-end tests that starts the real browser host program as a Chromium
// browser starts it for the extension: the host's file with the extension's origin as its
// argument, its standard input and output the browser's pipes, frames of a 4-byte little-endian
// length and a JSON body on both. The "browser" is a shell under the name "chrome", so the host
// finds its parent as a browser whose key is "chrome.exe"; the test speaks the extension's side.
//
// The host reaches only a server named "quillmere" in its own folder, and the server lets in only
// the host beside its own file: `layOutProgram` puts the e2e host there under that name, linked
// (or copied where no link can be made), beside the host program.

import { spawn, type ChildProcess } from "node:child_process";
import { copyFileSync, linkSync, mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";

/** The extension's origin the browser starts the host with. */
export const kExtensionOrigin = "chrome-extension://bbmjaallngaglfedipjbmckdebfahggc/";

function placeFile(from: string, to: string) {
  try {
    linkSync(from, to);
  } catch {
    copyFileSync(from, to);
  }
}

/** The built host program: QM_BROWSER_HOST, else the one the build puts beside the program. */
export function hostProgramPath(): string {
  const named = process.env.QM_BROWSER_HOST;
  if (named) return named;
  const e2eHost = process.env.QM_E2E_HOST;
  if (!e2eHost) throw new Error("QM_E2E_HOST names the built quillmere-e2e-host");
  return resolve(dirname(e2eHost), "../../app/startup/quillmere-browser-host");
}

/** The folder `folder`/program holding the e2e host as "quillmere" beside the host program; the
 * path of the "quillmere" file. */
export function layOutProgram(folder: string): string {
  const e2eHost = process.env.QM_E2E_HOST;
  if (!e2eHost) throw new Error("QM_E2E_HOST names the built quillmere-e2e-host");
  const program = join(folder, "program");
  mkdirSync(program, { recursive: true });
  placeFile(e2eHost, join(program, "quillmere"));
  placeFile(hostProgramPath(), join(program, "quillmere-browser-host"));
  return join(program, "quillmere");
}

export type Frame = Record<string, unknown>;

export class TestBrowser {
  /** Every frame the host passed on from the program, in order; it grows while the host runs. */
  readonly frames: Frame[] = [];
  private pending = Buffer.alloc(0);
  private readonly ended: Promise<number | null>;

  private constructor(private readonly child: ChildProcess) {
    child.stdout!.on("data", (chunk: Buffer) => {
      this.pending = Buffer.concat([this.pending, chunk]);
      while (this.pending.length >= 4) {
        const length = this.pending.readUInt32LE(0);
        if (this.pending.length < 4 + length) break;
        this.frames.push(JSON.parse(this.pending.subarray(4, 4 + length).toString("utf8")) as Frame);
        this.pending = this.pending.subarray(4 + length);
      }
    });
    this.ended = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
  }

  /** Starts the browser in `folder`/browser, which starts the host program of `folder`/program
   * with the extension's origin, on the desktop of `environment` (its QUILLMERE_OS_ROOT). */
  static start(folder: string, environment: NodeJS.ProcessEnv): TestBrowser {
    const browserFolder = join(folder, "browser");
    mkdirSync(browserFolder, { recursive: true });
    const browserFile = join(browserFolder, "chrome");
    copyFileSync("/bin/sh", browserFile);
    // The shell stays the host's parent: the command after it keeps it from replacing itself.
    const child = spawn(browserFile, ["-c", '"$0" "$1"; exit $?', join(folder, "program", "quillmere-browser-host"), kExtensionOrigin], {
      stdio: ["pipe", "pipe", "inherit"],
      env: environment,
    });
    return new TestBrowser(child);
  }

  /** Sends one of the extension's messages as a frame. */
  send(message: Frame) {
    const body = Buffer.from(JSON.stringify(message), "utf8");
    const head = Buffer.alloc(4);
    head.writeUInt32LE(body.length, 0);
    this.child.stdin!.write(Buffer.concat([head, body]));
  }

  /** The frames of this type received so far. */
  framesOf(type: string): Frame[] {
    return this.frames.filter((frame) => frame.type === type);
  }

  /** Ends the browser's side (the host sees its input end and exits); after 5 s the shell and the
   * host are ended by the shell's id. The host's exit code. */
  async stop(): Promise<number | null> {
    if (this.child.exitCode === null) {
      this.child.stdin!.end();
      const timer = setTimeout(() => this.child.kill("SIGTERM"), 5000);
      const code = await this.ended;
      clearTimeout(timer);
      return code;
    }
    return this.child.exitCode;
  }
}
