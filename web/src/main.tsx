import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { getBridge, type BackendBridge } from "./bridge";
import { AppRoot } from "./boot/AppRoot";
import { boot } from "./boot/boot";
import "./theme/styles.css";

function mount(bridge: BackendBridge) {
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <AppRoot bridge={bridge} />
    </StrictMode>,
  );
}

boot({ getBridge, mount }).catch((error: unknown) => console.error(error));
