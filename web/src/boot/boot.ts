import type { BackendBridge } from "../bridge";
import { platformLanguage, setLanguage } from "../i18n/translate";
import { installContextMenuKeyGuard, installKeyGate, installPressState } from "./input_state";
import { installPageErrorReporting } from "./page_errors";

// What every window's page does before anything is shown, in this order.

export interface BootSteps {
  getBridge(): Promise<BackendBridge>;
  mount(bridge: BackendBridge): void;
}

/** Light or dark from the platform until the program's theme arrives; no backdrop yet. */
export function prepareDocument(root: HTMLElement = document.documentElement, dark = matchMedia("(prefers-color-scheme: dark)").matches) {
  if (!root.hasAttribute("data-theme")) root.setAttribute("data-theme", dark ? "dark" : "light");
  if (!root.hasAttribute("data-backdrop")) root.setAttribute("data-backdrop", "none");
}

/** Resolves once the page is mounted; rejects (and mounts nothing) outside the program. */
export async function boot(steps: BootSteps): Promise<void> {
  prepareDocument();
  setLanguage(platformLanguage());
  installPressState();
  installKeyGate();
  installContextMenuKeyGuard();
  const bridge = await steps.getBridge();
  installPageErrorReporting(bridge);
  steps.mount(bridge);
}
