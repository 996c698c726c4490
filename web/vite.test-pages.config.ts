import { fileURLToPath } from "node:url";

import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

import { kExternalLinksDefine } from "./vite.config.ts";

// Pages that exist only for the end-to-end tests (sheets of the shared controls, menus and rows). They are
// built beside the product's bundle, never into it, so the program never embeds them.
export default defineConfig({
  plugins: [react()],
  define: kExternalLinksDefine,
  build: {
    outDir: "dist-test",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        controls: fileURLToPath(new URL("./test-pages/controls.html", import.meta.url)),
        menus: fileURLToPath(new URL("./test-pages/menus.html", import.meta.url)),
        mainWindow: fileURLToPath(new URL("./test-pages/main-window.html", import.meta.url)),
        popup_parts: fileURLToPath(new URL("./test-pages/popup_parts.html", import.meta.url)),
        assign: fileURLToPath(new URL("./test-pages/assign.html", import.meta.url)),
      },
    },
  },
});
