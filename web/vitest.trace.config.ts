import { fileURLToPath } from "node:url";

import { defineConfig } from "vitest/config";

import e2e from "./vitest.e2e.config";

// The browser traces of bench/web: figures, not tests; run by hand (see each file's head).
export default defineConfig({
  resolve: e2e.resolve,
  test: {
    dir: fileURLToPath(new URL("../bench/web", import.meta.url)),
    include: ["**/*.trace.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
