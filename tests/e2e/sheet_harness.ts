// What the tests of the sheets share: Debian's Chromium, headless with a fresh profile; a scripted
// program answering the settings every window keeps; screenshots to look at; the accessibility
// check.

import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import AxeBuilder from "@axe-core/playwright";
import { chromium, type Browser, type Page } from "playwright-core";
import { expect } from "vitest";

import { FakeProgram } from "./fake_program";

const kChromium = process.env.QM_CHROMIUM ?? "/usr/bin/chromium";
const kArgs = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
export const kTestPages = fileURLToPath(new URL("../../web/dist-test/", import.meta.url));
export const kDist = fileURLToPath(new URL("../../web/dist/", import.meta.url));
export const kShots = process.env.QM_SHOTS ?? join(tmpdir(), "quillmere-shots");

/** Each launch runs in a fresh profile of its own, which goes with the browser. */
export function launchSheetBrowser(): Promise<Browser> {
  mkdirSync(kShots, { recursive: true });
  return chromium.launch({ executablePath: kChromium, headless: true, args: kArgs });
}

export const settingsView = (settings: Record<string, unknown>, applied = true) => ({ applied, settings: { ...settings }, managed: [] });

/** The settings answers every window asks for; saves take only the keys they name. */
export function scriptSettings(program: FakeProgram, language: string): Record<string, unknown> {
  const stored: Record<string, unknown> = { theme: "system", language, accent: "quillmere", savedAccents: ["#38d070"], hotkey: "Win+V" };
  program
    .answer("get_settings", () => settingsView(stored))
    .answer("save_settings", (args) => {
      const sent = args.settings as Record<string, unknown>;
      for (const key of args.changed as string[]) stored[key] = sent[key];
      const answer = settingsView(stored);
      program.emit(null, "settings:changed", answer);
      return answer;
    })
    .answer("app_capabilities", { value: { channel: "beta", sync: false } })
    .answer("feedback_details", { value: { version: "0.2.3", os: "Windows 11" } });
  return stored;
}

export const shot = (page: Page, name: string) => page.screenshot({ path: join(kShots, `${name}.png`), fullPage: true, animations: "disabled" });

export async function axe(page: Page, name: string) {
  const result = await new AxeBuilder({ page }).analyze();
  const findings = result.violations.map((v) => `${name}: ${v.id} (${v.impact}) ${v.nodes.map((n) => n.target.join(" ") + (process.env.QM_AXE_HTML ? n.html : "")).join(", ")}`);
  expect(findings).toEqual([]);
}
