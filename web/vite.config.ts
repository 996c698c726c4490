import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

import { parseExternalLinks } from "./src/help/external_links_source.ts";

// The help, release-notes and download addresses come from the program's configuration, the
// same list that decides which addresses the pages may open.
const kLinksSource = fileURLToPath(new URL("../app/configuration/external_links.cpp", import.meta.url));
// The program's version, from the same configuration the program is built with.
const kConfigurationHeader = fileURLToPath(new URL("../app/configuration/app_configuration.h", import.meta.url));
const kVersion = readFileSync(kConfigurationHeader, "utf8").match(/kVersionText\s*=\s*"([^"]+)"/)?.[1];
if (!kVersion) throw new Error("app_configuration.h names no kVersionText");
export const kExternalLinksDefine = {
  __QM_EXTERNAL_LINKS__: JSON.stringify(parseExternalLinks(readFileSync(kLinksSource, "utf8"))),
  __QM_BUILD_VERSION__: JSON.stringify(kVersion),
};

export default defineConfig({
  plugins: [react()],
  define: kExternalLinksDefine,
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Every file comes from the program's own origin; nothing is inlined into the page shell.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // The program's page shell, and the self-test page that only the test hosts load.
    rollupOptions: { input: { index: "index.html", "self-test": "self-test.html" } },
  },
  server: { port: 1420, strictPort: true },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
