import type { Translator } from "../../i18n/translate";
import type { Capabilities } from "../capabilities";

/** On a Linux desktop the autostart switch writes the desktop's autostart entry: the row names it. */
export function autostartSubtitle(t: Translator, capabilities: Capabilities | null): string | undefined {
  const file = capabilities?.desktopAutostart;
  return typeof file === "string" && file !== "" ? t("general.autostartDesktop", { file }) : undefined;
}
