import { fileURLToPath } from "node:url";

import { defineConfig } from "vitest/config";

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
  test: {
    dir: fileURLToPath(new URL("../tests/e2e", import.meta.url)),
    include: ["**/*.e2e.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // A page test that fails is run once more before the run fails: a browser under full load
    // can miss a frame the test waits for; the failed run's report stays in the output.
    retry: 1,
  },
});
