// Names every end-to-end test that passed only on its retry: the retry keeps a loaded run green,
// but each such test is a defect to mend, so the run lists them at its end and, when
// QM_RETRIED_FILE names a file, writes them there (one a line) for the test command's summary.

import { appendFileSync } from "node:fs";
import { relative } from "node:path";
import { fileURLToPath } from "node:url";

import type { Reporter, TestCase, TestModule } from "vitest/node";

const kRoot = fileURLToPath(new URL("../..", import.meta.url));

export default class RetriedReporter implements Reporter {
  onTestRunEnd(modules: ReadonlyArray<TestModule>) {
    const retried: string[] = [];
    for (const module of modules) {
      for (const test of module.children.allTests()) {
        if (passedOnRetry(test)) retried.push(`${relative(kRoot, module.moduleId)} > ${test.fullName}`);
      }
    }
    if (retried.length === 0) return;
    console.log(`\nPassed only on a retry (${retried.length}):\n${retried.map((name) => `  ${name}`).join("\n")}`);
    const file = process.env.QM_RETRIED_FILE;
    if (file) appendFileSync(file, retried.map((name) => `${name}\n`).join(""));
  }
}

function passedOnRetry(test: TestCase): boolean {
  return test.result().state === "passed" && (test.diagnostic()?.retryCount ?? 0) > 0;
}
