import { availableParallelism } from "node:os";
import { fileURLToPath } from "node:url";

import { defineConfig } from "vitest/config";

// Files side by side: one per two of QM_JOBS (else of the cores), never fewer than two. Each file
// drives a browser of several processes beside its host, and one file per core kept a machine so
// loaded that pages missed the frames their tests wait for.
const jobs = Math.max(2, Math.floor((Number(process.env.QM_JOBS) || availableParallelism()) / 2));

// The end-to-end tests live with the program's other whole-program tests (tests/e2e) and drive
// the built front end through the loopback host; their packages come from this folder.
export default defineConfig({
  resolve: {
    alias: {
      "playwright-core": fileURLToPath(new URL("./node_modules/playwright-core", import.meta.url)),
      "@axe-core/playwright": fileURLToPath(new URL("./node_modules/@axe-core/playwright", import.meta.url)),
      ws: fileURLToPath(new URL("./node_modules/ws", import.meta.url)),
    },
  },
  // The last run's file durations (which start the longest files first) stay with the build, so
  // the packages' folder is only read.
  cacheDir: fileURLToPath(new URL("../build/e2e-cache", import.meta.url)),
  test: {
    dir: fileURLToPath(new URL("../tests/e2e", import.meta.url)),
    include: ["**/*.e2e.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // The files run side by side, each in a process of its own with its own browser, hosts,
    // data folders and scripted programs: they share only the built pages. QM_E2E_SHUFFLE=1
    // runs them in a random order (QM_E2E_SEED picks it) to show none leans on another.
    pool: "forks",
    fileParallelism: true,
    maxWorkers: jobs,
    sequence: {
      shuffle: { files: process.env.QM_E2E_SHUFFLE === "1", tests: false },
      ...(process.env.QM_E2E_SEED ? { seed: Number(process.env.QM_E2E_SEED) } : {}),
    },
    // A page test that fails is run once more before the run fails: a browser under full load
    // can miss a frame the test waits for; the failed run's report stays in the output.
    retry: 1,
    reporters: ["default", fileURLToPath(new URL("../tests/e2e/retried_reporter.ts", import.meta.url))],
  },
});
