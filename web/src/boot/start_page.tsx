import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { getBridge, type BackendBridge } from "../bridge";
import { AppRoot, type WindowPages } from "./AppRoot";
import { boot } from "./boot";
import "../theme/styles.css";

/** Boots the document and mounts every window's root with the given pages (the program's own
 * unless a test host names others). */
export function startPage(pages?: WindowPages) {
  const mount = (bridge: BackendBridge) =>
    createRoot(document.getElementById("root")!).render(
      <StrictMode>
        <AppRoot bridge={bridge} pages={pages} />
      </StrictMode>,
    );
  boot({ getBridge, mount }).catch((error: unknown) => console.error(error));
}
